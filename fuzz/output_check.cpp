// The screen writer fuzzer's check of what the writer sends. Built without
// comparison tracing: its comparisons are on the writer's output, which the
// mutator cannot aim at, and tracing them cost a tenth of the run.
#include "fuzz/output_check.h"

#include <cstddef>
#include <cstdlib>

#include "console/pc_keys.h"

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

}  // namespace

void checkBytes(std::string_view bytes) {
  console::pc::Utf8Decoder utf8;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!utf8.pending()) {
      if (b == 0x1B) {
        i = skipControlSequence(bytes, i);
        continue;
      }
      // Printable ASCII, most of every frame, is a character by itself.
      if (b >= 0x20 && b < 0x7F) {
        ++i;
        continue;
      }
    }
    // Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF,
    // and no control character, C1 included.
    const console::pc::Utf8Decoder::Step step = utf8.feed(b);
    check(step == console::pc::Utf8Decoder::Step::kMore || step == console::pc::Utf8Decoder::Step::kCharacter);
    if (step == console::pc::Utf8Decoder::Step::kCharacter) {
      const char32_t c = utf8.character();
      check(c >= 0x20 && !(c >= 0x7F && c < 0xA0));
    }
    ++i;
  }
  check(!utf8.pending());
}


}  // namespace fuzz
