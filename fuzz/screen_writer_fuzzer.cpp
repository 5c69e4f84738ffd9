// The terminal writer from any model state through any change: whatever the
// screen holds (every code, every attribute, any cursor, either width) and
// whatever the window's size, the bytes it sends hold no raw control byte
// (an ESC only ever starts a complete CSI sequence) and are valid UTF-8 in
// well-formed sequences, with no C1 control among them.
//
// Input: byte 0 picks the colour depth (bits 0-1), narrow glyphs (bit 2),
// clipping (bit 3), a terminal without back-colour erase (bit 4) and
// synchronized updates (bit 5); then operations, each an opcode byte and
// its arguments: render, write bytes, colours, locate, width, clear,
// cursor, input cursor, resize, invalidate, park the cursor.
//
// One writer, one screen and one output buffer serve every input, each
// made afresh in place: building them anew, and growing a buffer from
// nothing, cost more than most inputs do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "console/pc_keys.h"
#include "console/run_time_error.h"
#include "console/terminal/screen_writer.h"
#include "console/text_screen.h"

using console::TextScreen;
using console::terminal::ColourDepth;
using console::terminal::ScreenWriter;
using console::terminal::TerminalProfile;
using console::terminal::TerminalSize;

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

void checkBytes(std::string_view bytes) {
  console::pc::Utf8Decoder utf8;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B && !utf8.pending()) {
      i = skipControlSequence(bytes, i);
      continue;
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

// Reads the operations' arguments, zero once the input runs out.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool more() const { return at < size; }
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Input in{data, size};
  const std::uint8_t setup = in.next();
  TerminalProfile profile;
  profile.depth = static_cast<ColourDepth>(setup & 3);
  profile.monochrome = profile.depth == ColourDepth::Monochrome;
  profile.backColourErase = (setup & 16) == 0;
  profile.synchronizedOutput = (setup & 32) != 0;

  static_assert(std::is_trivially_destructible_v<ScreenWriter> &&
                std::is_trivially_destructible_v<TextScreen>);
  alignas(ScreenWriter) static unsigned char writerPlace[sizeof(ScreenWriter)];
  alignas(TextScreen) static unsigned char screenPlace[sizeof(TextScreen)];
  static std::string out;
  ScreenWriter& writer = *new (writerPlace) ScreenWriter(profile);
  TextScreen& screen = *new (screenPlace) TextScreen(profile.monochrome ? 80 : 40);
  writer.setGlyphsNarrow((setup & 4) != 0);
  writer.setClipping((setup & 8) != 0);

  TerminalSize window{80, 25};
  const auto render = [&] {
    out.clear();
    writer.render(screen, window, out);
    checkBytes(out);
  };

  while (in.more()) {
    try {
      switch (in.next() % 11) {
        case 0: render(); break;
        case 1: {
          std::string bytes;
          for (int n = in.next() % 64; n > 0; --n) bytes += static_cast<char>(in.next());
          screen.writeChars(bytes);
          break;
        }
        case 2: screen.setColor(in.next() % 32, in.next() % 16, in.next() % 16); break;
        case 3: screen.locate(static_cast<std::int16_t>(in.next() % 25 + 1),
                              static_cast<std::int16_t>(in.next() % screen.width() + 1));
          break;
        case 4: screen.setWidth((in.next() & 1) != 0 ? 80 : 40); break;
        case 5: screen.clearScreen(); break;
        case 6: screen.setCursorVisible(in.next() & 1); break;
        case 7: screen.showCursorForInput((in.next() & 1) != 0); break;
        case 8: window = {in.next() % 200 + 1, in.next() % 60 + 1}; break;
        case 9: writer.invalidate(); break;
        case 10:
          out.clear();
          writer.parkCursor(screen, out);
          checkBytes(out);
          break;
      }
    } catch (const console::RunTimeError&) {
      // 40 columns on a monochrome screen: refused, nothing changed.
    }
  }
  render();
  return 0;
}
