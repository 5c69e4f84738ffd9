// The terminal writer from any model state through any change: whatever the
// screen holds (every code, every attribute, any cursor, either width) and
// whatever the window's size, the bytes it sends hold no raw control byte
// (an ESC only ever starts a complete CSI sequence) and are valid UTF-8 in
// well-formed sequences, with no C1 control among them.
//
// Input: byte 0 picks the colour depth (bits 0-1), narrow glyphs (bit 2),
// clipping (bit 3), a terminal without back-colour erase (bit 4),
// synchronized updates (bit 5) and a terminal without an alternate screen,
// whose own text stays until the program writes over it (bit 6); then
// operations, each an opcode byte and its arguments: render, write bytes,
// colours, locate, width, clear, cursor, input cursor, resize, invalidate,
// park the cursor. The opcode is taken modulo 32, and the operations that
// make the next frame a full repaint (clear, width, resize, invalidate)
// have one value each, the small edits several: most frames are small
// changes, as in the program.
// Only the first two of those four in an input are done; the rest are read
// and skipped. Two are enough to meet every pair of geometries and repaint
// kinds, and without a bound the corpus fills with inputs that repaint
// over and over, since each repeat counts as new coverage.
//
// Each input starts where the program's first frame leaves the writer: a
// blank screen drawn in an 80x25 window, or nothing drawn over the
// terminal's own text. That frame is drawn and checked
// once for each setup, with the first input, and each input starts from a
// copy of it; a full repaint from a writer that knows nothing is an
// invalidate and a render away. Repainting every cell of every input cost
// more than all the rest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/run_time_error.h"
#include "console/terminal/screen_writer.h"
#include "console/text_screen.h"
#include "fuzz/output_check.h"

using console::TextScreen;
using console::terminal::ColourDepth;
using console::terminal::ScreenWriter;
using console::terminal::TerminalProfile;
using console::terminal::TerminalSize;

using fuzz::checkBytes;

namespace {

// Reads the operations' arguments, zero once the input runs out.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool more() const { return at < size; }
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

enum class Op : std::uint8_t {
  kRender, kWrite, kColours, kLocate, kWidth, kClear, kCursor, kInputCursor, kResize,
  kInvalidate, kPark
};

constexpr std::array<Op, 32> kOps = {
    Op::kRender,  Op::kRender,      Op::kRender,      Op::kRender,      Op::kRender,
    Op::kRender,  Op::kWrite,       Op::kWrite,       Op::kWrite,       Op::kWrite,
    Op::kWrite,   Op::kWrite,       Op::kWrite,       Op::kWrite,       Op::kColours,
    Op::kColours, Op::kColours,     Op::kColours,     Op::kLocate,      Op::kLocate,
    Op::kLocate,  Op::kLocate,      Op::kCursor,      Op::kCursor,      Op::kInputCursor,
    Op::kInputCursor, Op::kPark,    Op::kPark,        Op::kClear,       Op::kWidth,
    Op::kResize,  Op::kInvalidate};

constexpr TerminalSize kFirstWindow{80, 25};

// The writer and the screen after the first frame, for each setup byte
// (its low seven bits).
struct Start {
  ScreenWriter writer;
  TextScreen screen;
};
std::array<std::optional<Start>, 128> starts;

// The one screen every input draws: the writer remembers which screen it
// drew, so each start is made with this one and copied back into it.
TextScreen screen;
std::optional<ScreenWriter> writer;
std::string out;

TerminalProfile profileOf(std::uint8_t setup) {
  TerminalProfile profile;
  profile.depth = static_cast<ColourDepth>(setup & 3);
  profile.monochrome = profile.depth == ColourDepth::Monochrome;
  profile.backColourErase = (setup & 16) == 0;
  profile.synchronizedOutput = (setup & 32) != 0;
  return profile;
}

// Made with the first input, as the writer's tables are, so that the edges
// of making them count as before.
void makeStarts() {
  for (std::uint8_t setup = 0; setup < starts.size(); ++setup) {
    const TerminalProfile profile = profileOf(setup);
    screen = TextScreen(profile.monochrome ? 80 : 40);
    writer.emplace(profile);
    writer->setGlyphsNarrow((setup & 4) != 0);
    writer->setClipping((setup & 8) != 0);
    if ((setup & 64) != 0) writer->keepShownScreen(screen.width());
    out.clear();
    writer->render(screen, kFirstWindow, out);
    checkBytes(out);
    starts[setup].emplace(Start{*writer, screen});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const bool made = (makeStarts(), true);
  (void)made;
  Input in{data, size};
  const Start& start = *starts[in.next() & 127];
  writer = start.writer;
  screen = start.screen;

  TerminalSize window = kFirstWindow;
  // Full repaints asked for; past the second they are skipped.
  int repaints = 0;
  const auto repaintAllowed = [&] { return ++repaints <= 2; };
  const auto render = [&] {
    out.clear();
    writer->render(screen, window, out);
    checkBytes(out);
  };

  while (in.more()) {
    try {
      switch (kOps[in.next() % kOps.size()]) {
        case Op::kRender: render(); break;
        case Op::kWrite: {
          std::array<char, 64> bytes;
          const int n = in.next() % 64;
          for (int i = 0; i < n; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(in.next());
          screen.writeChars(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
          break;
        }
        case Op::kColours: screen.setColor(in.next() % 32, in.next() % 16, in.next() % 16); break;
        case Op::kLocate: screen.locate(static_cast<std::int16_t>(in.next() % 25 + 1),
                                        static_cast<std::int16_t>(in.next() % screen.width() + 1));
          break;
        case Op::kWidth: {
          const bool wide = (in.next() & 1) != 0;
          if (repaintAllowed()) screen.setWidth(wide ? 80 : 40);
          break;
        }
        case Op::kClear:
          if (repaintAllowed()) screen.clearScreen();
          break;
        case Op::kCursor: screen.setCursorVisible(in.next() & 1); break;
        case Op::kInputCursor: screen.showCursorForInput((in.next() & 1) != 0); break;
        case Op::kResize: {
          const TerminalSize size{in.next() % 200 + 1, in.next() % 60 + 1};
          if (repaintAllowed()) window = size;
          break;
        }
        case Op::kInvalidate:
          if (repaintAllowed()) writer->invalidate();
          break;
        case Op::kPark:
          out.clear();
          writer->parkCursor(screen, out);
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
