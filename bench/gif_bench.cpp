// The GIF writer on a sequence shaped like the card's: the title and the
// questions typed at a person's pace under a blinking cursor, a big heart
// in four colours over twelve frames, then two caption rows changing colour
// every third of a second for six seconds. The glyphs are made up; the
// sizes and the rhythm are the card's.
//
//   gif_bench                      the benchmark (CPU time, bytes)
//   gif_bench --gif FILE           writes the animation
//   gif_bench --frames FOLDER      writes each frame as FOLDER/NNNN.ppm and
//                                  FOLDER/delays (one delay in cs a line),
//                                  for other encoders to compare with
//   gif_bench --card-gif FILE      the same for the real card, recorded for
//   gif_bench --card-frames FOLDER ROMEO and JULIET as card --gif records it
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_gif.h"
#include "console/gif/animation.h"
#include "console/raster/painter.h"
#include "console/palette.h"

namespace {

using console::gif::AnimationFormat;
using console::gif::AnimationWriter;
using std::chrono::milliseconds;

constexpr int kWidth = 672, kHeight = 432, kBorder = 16, kCell = 16;

struct Frame {
  std::vector<std::uint8_t> pixels;
  milliseconds time;
};

struct Synthetic {
  std::vector<Frame> frames;
  milliseconds end{0};
};

class Screen {
 public:
  Screen() : pixels_(static_cast<std::size_t>(kWidth) * kHeight, 0) {}
  // A made-up 8x16 glyph, doubled across, in a 40-column cell.
  void glyph(int column, int row, char c, std::uint8_t colour) {
    for (int y = 0; y < kCell; ++y) {
      const unsigned bits = c == ' ' || y < 3 || y > 12 ? 0 : glyphRow(c, y);
      for (int x = 0; x < kCell; ++x) at(column, row, x, y) = (bits >> (7 - x / 2)) & 1 ? colour : 0;
    }
  }
  void text(int column, int row, std::string_view s, std::uint8_t colour) {
    for (char c : s) glyph(column++, row, c, colour);
  }
  // A block character: full, or one of three shades.
  void block(int column, int row, int shade, std::uint8_t colour) {
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        const int px = x / 2;
        const bool on = shade == 0 || (shade == 1 && (px + y) % 4 != 0) || (shade == 2 && (px + y) % 2 == 0) ||
                        (shade == 3 && px % 2 == 0 && y % 4 == 0);
        at(column, row, x, y) = on ? colour : 0;
      }
  }
  void cursor(int column, int row, bool on, std::uint8_t colour) {
    for (int y = 14; y < 16; ++y)
      for (int x = 0; x < kCell; ++x) at(column, row, x, y) = on ? colour : 0;
  }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  static unsigned glyphRow(char c, int y) {
    std::uint32_t h = static_cast<std::uint8_t>(c) * 2654435761u + static_cast<unsigned>(y) * 40503u;
    h ^= h >> 13;
    return (h * 2246822519u >> 24) & 0x7E;
  }
  std::uint8_t& at(int column, int row, int x, int y) {
    return pixels_[static_cast<std::size_t>(kBorder + row * kCell + y) * kWidth + kBorder + column * kCell + x];
  }
  std::vector<std::uint8_t> pixels_;
};

Synthetic syntheticCard() {
  Synthetic out;
  Screen screen;
  int ms = 0;
  auto shot = [&](int after) {
    out.frames.push_back({screen.pixels(), milliseconds(ms)});
    ms += after;
  };
  screen.text(2, 1, "\x03 HAPPY VALENTINE'S DAY \x03", 12);
  screen.text(2, 4, "WHO IS THIS CARD FOR?", 15);
  // A reply typed at eight letters a second, the cursor blinking meanwhile.
  auto type = [&](int column, int row, std::string_view name) {
    bool on = true;
    for (int i = 0; i < 4; ++i, on = !on) {
      screen.cursor(column, row, on, 7);
      shot(114);
    }
    for (char c : name) {
      screen.glyph(column, row, c, 14);
      ++column;
      screen.cursor(column, row, true, 7);
      shot(125);
    }
    screen.cursor(column, row, false, 7);
  };
  type(24, 4, "ROMEO");
  screen.text(2, 6, "WHO IS IT FROM?", 15);
  type(18, 6, "JULIET");

  // The heart, rows 8-21 of the grid, four layers from the outside in, each
  // painted in three frames.
  const std::uint8_t layerColour[] = {12, 4, 13, 5};
  std::vector<std::pair<int, int>> layers[4];
  for (int row = 8; row <= 21; ++row)
    for (int column = 6; column <= 33; ++column) {
      const double x = (column - 19.5) / 11.5, y = 1.25 - (row - 8) * 2.3 / 13;
      const double f = (x * x + y * y - 1) * (x * x + y * y - 1) * (x * x + y * y - 1) - x * x * y * y * y;
      if (f > 0) continue;
      const int layer = f > -0.1 ? 0 : f > -0.3 ? 1 : f > -0.6 ? 2 : 3;
      layers[layer].emplace_back(column, row);
    }
  for (int layer = 0; layer < 4; ++layer) {
    const auto& cells = layers[layer];
    for (int part = 0; part < 3; ++part) {
      for (std::size_t i = cells.size() * part / 3; i < cells.size() * (part + 1) / 3; ++i)
        screen.block(cells[i].first, cells[i].second, layer, layerColour[layer]);
      shot(125);
    }
  }

  // The captions, in the generator's kind of order, for six seconds.
  const std::uint8_t colours[] = {15, 10, 12, 9, 15, 9, 12, 15, 11, 14, 10, 13, 9, 12, 11, 15, 14, 10};
  for (const auto colour : colours) {
    screen.text(6, 23, "ROMEO, YOU ARE MY VALENTINE", colour);
    screen.text(10, 24, "WITH LOVE, JULIET", colour);
    shot(1000 / 3 + 1);
  }
  out.end = milliseconds(ms);
  return out;
}

AnimationFormat cardFormat() {
  AnimationFormat format;
  format.width = kWidth;
  format.height = kHeight;
  for (int i = 0; i < 16; ++i) {
    const auto rgb = console::paletteColour(i);
    format.palette.push_back({rgb.r, rgb.g, rgb.b});
  }
  return format;
}

std::vector<std::uint8_t> encode(const Synthetic& card, std::size_t* written = nullptr) {
  AnimationWriter writer(cardFormat());
  for (const auto& frame : card.frames) writer.addFrame(frame.pixels, frame.time);
  auto bytes = writer.finish(card.end);
  if (written) *written = writer.framesWritten();
  return bytes;
}

void EncodeSyntheticCard(benchmark::State& state) {
  const Synthetic card = syntheticCard();
  std::size_t bytes = 0, written = 0;
  for (auto _ : state) {
    const auto gif = encode(card, &written);
    bytes = gif.size();
    benchmark::DoNotOptimize(gif.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["frames_in"] = static_cast<double>(card.frames.size());
  state.counters["frames_written"] = static_cast<double>(written);
}
BENCHMARK(EncodeSyntheticCard)->Unit(benchmark::kMillisecond);

// The real card, as card --gif makes it: the run, the painting and the
// writing together.
void RecordRealCard(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto gif = card::recordCardGif("ROMEO", "JULIET");
    bytes = gif.bytes.size();
    benchmark::DoNotOptimize(gif.bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(RecordRealCard)->Unit(benchmark::kMillisecond);

// The real card's frames, each the painter's picture of the screen
// recorded, with its time; the end is the recording's (the last frame
// held for a polling frame of 340 ms).
Synthetic realCard() {
  Synthetic out;
  double first = -1, last = 0;
  card::recordCardGif("ROMEO", "JULIET", [&](const console::TextScreen& screen, double ms) {
    if (first < 0) first = ms;
    console::raster::Painter painter;
    painter.paint(screen, console::raster::phaseAt(ms));
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        int index = 0;
        while (index < 15 && console::paletteColour(index) != painter.pixel(x, y)) ++index;
        pixels.push_back(static_cast<std::uint8_t>(index));
      }
    out.frames.push_back({std::move(pixels), milliseconds(std::lround(ms - first))});
    last = ms;
  });
  out.end = milliseconds(std::lround(last - first + 340));
  return out;
}

bool writeFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(file.flush());
}

int writeFrames(const std::string& folder, const Synthetic& card) {
  std::ofstream delays(folder + "/delays");
  auto cs = [](milliseconds t) { return (t.count() + 5) / 10; };
  for (std::size_t i = 0; i < card.frames.size(); ++i) {
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (const auto index : card.frames[i].pixels) {
      const auto rgb = console::paletteColour(index);
      ppm += static_cast<char>(rgb.r);
      ppm += static_cast<char>(rgb.g);
      ppm += static_cast<char>(rgb.b);
    }
    char name[32];
    std::snprintf(name, sizeof name, "/%04zu.ppm", i);
    if (!writeFile(folder + name, ppm.data(), ppm.size())) return 1;
    const milliseconds next = i + 1 < card.frames.size() ? card.frames[i + 1].time : card.end;
    delays << cs(next) - cs(card.frames[i].time) << '\n';
  }
  return delays.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode == "--gif") {
    const auto gif = encode(syntheticCard());
    return writeFile(argv[2], gif.data(), gif.size()) ? 0 : 1;
  }
  if (mode == "--frames") return writeFrames(argv[2], syntheticCard());
  if (mode == "--card-gif") {
    const auto gif = card::recordCardGif("ROMEO", "JULIET").bytes;
    return writeFile(argv[2], gif.data(), gif.size()) ? 0 : 1;
  }
  if (mode == "--card-frames") return writeFrames(argv[2], realCard());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
