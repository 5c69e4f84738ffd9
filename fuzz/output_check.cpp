// The screen writer fuzzer's check of what the writer sends. Built without
// comparison tracing: its comparisons are on the writer's output, which the
// mutator cannot aim at, and tracing them cost a tenth of the run.
#include "fuzz/output_check.h"

#include <cstddef>
#include <cstdlib>

namespace fuzz {
namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// A CSI sequence from `at` (its ESC): ESC [, parameters, intermediates, a
// final byte. Gives the index after it.
std::size_t skipControlSequence(std::string_view bytes, std::size_t at) {
  check(at + 1 < bytes.size() && bytes[at + 1] == '[');
  std::size_t i = at + 2;
  const auto in = [&](unsigned char low, unsigned char high) {
    return i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= low &&
           static_cast<unsigned char>(bytes[i]) <= high;
  };
  while (in(0x30, 0x3F)) ++i;
  while (in(0x20, 0x2F)) ++i;
  check(in(0x40, 0x7E));
  return i + 1;
}

// A UTF-8 character from `at` (its lead byte, not ASCII). Strict: no
// overlong form, no surrogate, nothing past U+10FFFF, and no C1 control.
// Gives the index after it. Written here, not taken from the program, so
// that the check does not share the writer's view of UTF-8.
std::size_t skipCharacter(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    least = 0x800;
  } else {
    check(lead >= 0xF0 && lead <= 0xF4);
    length = 4;
    c = lead & 0x07;
    least = 0x10000;
  }
  check(at + length <= bytes.size());
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[at + k]);
    check((next & 0xC0) == 0x80);
    c = (c << 6) | (next & 0x3F);
  }
  check(c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
  check(c >= 0xA0);  // C1 controls are U+0080-U+009F
  return at + length;
}

}  // namespace

void checkBytes(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Printable ASCII, most of every frame, is a character by itself.
    if (b >= 0x20 && b < 0x7F) {
      ++i;
    } else if (b == 0x1B) {
      i = skipControlSequence(bytes, i);
    } else {
      check(b >= 0x80);  // C0 controls and DEL never
      i = skipCharacter(bytes, i);
    }
  }
}

}  // namespace fuzz
