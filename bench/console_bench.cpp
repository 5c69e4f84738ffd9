// The card's hot paths headless: one caption pass of the model, the whole
// picture, and what the terminal writer makes of a caption pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "card/caption_loop.h"
#include "card/card.h"
#include "card/heart_picture.h"
#include "card/literals.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/screen_writer.h"

namespace {

using console::Console;

std::unique_ptr<Console> cardScreen() {
  auto console = console::makeConsole(card::program());
  console->screen.setWidth(40);
  console->screen.setColor(12, 0, 0);
  console->screen.clearScreen();
  return console;
}

struct Captions {
  explicit Captions(Console& c)
      : first(console::concatText(c.strings, c.strings.make("ROMEO"), c.literals[card::kCaptionTail])),
        second(console::concatText(c.strings, c.literals[card::kCaptionHead], c.strings.make("JULIET"))) {}
  console::StringValue first;
  console::StringValue second;
};

// One pass of the caption loop: a key typed ahead ends it after one pass.
void CaptionPass(benchmark::State& state) {
  auto console = cardScreen();
  card::drawHeartPicture(*console);
  Captions captions(*console);
  for (auto _ : state) {
    console->keyboard.push({' ', 57});
    card::runCaptionLoop(*console, captions.first, captions.second);
  }
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CaptionPass);

void HeartPicture(benchmark::State& state) {
  for (auto _ : state) {
    auto console = cardScreen();
    card::drawHeartPicture(*console);
    benchmark::DoNotOptimize(console->screen.revision());
  }
}
BENCHMARK(HeartPicture);

// Bytes the writer sends for one caption pass after the previous one.
void RenderCaptionPass(benchmark::State& state) {
  const auto depth = static_cast<console::terminal::ColourDepth>(state.range(0));
  const console::terminal::TerminalSize size{static_cast<int>(state.range(1)), 25};
  auto console = cardScreen();
  card::drawHeartPicture(*console);
  Captions captions(*console);
  console::terminal::ScreenWriter writer(console::terminal::TerminalProfile{depth, true, false});
  std::string out;
  writer.render(console->screen, size, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    console->keyboard.push({' ', 57});
    card::runCaptionLoop(*console, captions.first, captions.second);
    out.clear();
    writer.render(console->screen, size, out);
    bytes += out.size();
  }
  state.counters["bytes/pass"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(RenderCaptionPass)
    ->ArgsProduct({{static_cast<int>(console::terminal::ColourDepth::Sixteen),
                    static_cast<int>(console::terminal::ColourDepth::TrueColour)},
                   {40, 80}});

// A full repaint of the finished card: the least any writer must send.
// A full repaint of the finished card: columns, narrow glyphs (no column
// move after a glyph outside ASCII), and 16 colours instead of true colour.
void RenderWholeCard(benchmark::State& state) {
  auto console = cardScreen();
  card::drawHeartPicture(*console);
  Captions captions(*console);
  console->keyboard.push({' ', 57});
  card::runCaptionLoop(*console, captions.first, captions.second);
  const auto depth = state.range(2) != 0 ? console::terminal::ColourDepth::Sixteen
                                         : console::terminal::ColourDepth::TrueColour;
  console::terminal::ScreenWriter writer(console::terminal::TerminalProfile{depth, true, false});
  writer.setGlyphsNarrow(state.range(1) != 0);
  std::string out;
  for (auto _ : state) {
    writer.invalidate();
    out.clear();
    writer.render(console->screen, {static_cast<int>(state.range(0)), 25}, out);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(RenderWholeCard)->ArgsProduct({{40, 80}, {0, 1}, {0, 1}});

void DecodeTypedKeys(benchmark::State& state) {
  const std::string input = "ROMEO\x1b[D\x1b[A\x1bOP\x7f\xc3\xa9\r";
  std::vector<console::KeyStroke> keys;
  for (auto _ : state) {
    console::terminal::KeyDecoder decoder;
    keys.clear();
    decoder.feed(input, console::terminal::KeyDecoder::Millis{0}, keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(DecodeTypedKeys);

}  // namespace
