/*
 * Feeds frames of palette indices with start times to an AnimationWriter, then reads the bytes
 * back with the strict decoder in gif_decoder.h and compares the result with the input. The small
 * helpers build formats and index frames; write() runs one writer from construction to finish(),
 * and delays() pulls out the timing. Frames are added in time order and finish() supplies the end
 * of the last one, so the delays can be checked against the clock. The decoded canvas of each
 * frame is the main evidence that cropping, transparency and disposal still give the picture that
 * went in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/gif/animation.h"
#include "console/palette.h"
#include "gif_decoder.h"

namespace {

using console::gif::AnimationFormat;
using console::gif::AnimationWriter;
using console::gif::Colour;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using Pixels = std::vector<std::uint8_t>;

constexpr int kWidth = 24, kHeight = 10;

std::vector<Colour> pcPalette() {
  std::vector<Colour> palette;
  for (int i = 0; i < 16; ++i) {
    const auto rgb = console::paletteColour(i);
    palette.push_back({rgb.r, rgb.g, rgb.b});
  }
  return palette;
}

// The default minimum of 2 cs makes the writer drop shorter frames; tests that need delays of 1 cs
// pass 0.
AnimationFormat pcFormat(int minimumDelayCs = 2) {
  AnimationFormat format;
  format.width = kWidth;
  format.height = kHeight;
  format.palette = pcPalette();
  format.minimumDelayCs = minimumDelayCs;
  return format;
}

Pixels filled(std::uint8_t colour) { return Pixels(kWidth * kHeight, colour); }

// Returns its argument so that calls can be nested to set several pixels. The index is unchecked,
// so x must stay below kWidth and y below kHeight.
Pixels& set(Pixels& pixels, int x, int y, std::uint8_t colour) {
  pixels[static_cast<std::size_t>(y) * kWidth + x] = colour;
  return pixels;
}

// Unsigned arithmetic wraps at 32 bits, so a seed gives the same frame on any platform. `colours`
// must not be 0, and the indices run from 0 to colours - 1.
Pixels noiseFrame(std::uint32_t seed, unsigned colours) {
  Pixels pixels(kWidth * kHeight);
  for (auto& p : pixels) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of this kind of generator repeat after short periods, so the index is taken
    // from the upper half.
    p = static_cast<std::uint8_t>((seed >> 16) % colours);
  }
  return pixels;
}

// `ms` is when the frame starts, not how long it lasts; the next frame or the end time given to
// write() settles that.
struct Timed {
  Pixels pixels;
  int ms;
};

// A file that breaks the format makes decodeGif throw, which fails the calling test without an
// explicit check.
gif_test::Gif write(AnimationFormat format, const std::vector<Timed>& frames, int endMs) {
  AnimationWriter writer(std::move(format));
  for (const auto& frame : frames) writer.addFrame(frame.pixels, milliseconds(frame.ms));
  return gif_test::decodeGif(writer.finish(milliseconds(endMs)));
}

std::vector<int> delays(const gif_test::Gif& gif) {
  std::vector<int> out;
  for (const auto& frame : gif.frames) out.push_back(frame.delayCs);
  return out;
}

TEST(GifAnimation, ScreenPaletteAndLoopCount) {
  const auto gif = write(pcFormat(), {{filled(1), 0}}, 100);
  EXPECT_EQ(gif.width, kWidth);
  EXPECT_EQ(gif.height, kHeight);
  EXPECT_EQ(gif.colourResolution, 4);
  EXPECT_EQ(gif.globalTable.size(), 16u);
  const auto palette = pcPalette();
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(gif.globalTable[i].r, palette[i].r) << i;
    EXPECT_EQ(gif.globalTable[i].g, palette[i].g) << i;
    EXPECT_EQ(gif.globalTable[i].b, palette[i].b) << i;
  }
  // loopCount is an optional that stays empty when the file has no NETSCAPE2.0 block, and an empty
  // optional does not equal 0. This therefore also proves that the block was written.
  EXPECT_EQ(gif.loopCount, 0);

  AnimationFormat thrice = pcFormat();
  thrice.loopCount = 3;
  EXPECT_EQ(write(thrice, {{filled(1), 0}}, 100).loopCount, 3);
}

// A table is always a power of two in size; the spare entries are black,
// and a spare entry is a transparent index no pixel can need.
TEST(GifAnimation, PadsAPaletteToAPowerOfTwo) {
  struct Case {
    std::size_t colours, tableSize;
  };
  // The smallest table the header can state has 2 entries, so one colour gives 2; five colours
  // need 8, and 256 fill the largest table exactly.
  for (const Case c : {Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{17, 32}, Case{256, 256}}) {
    SCOPED_TRACE(c.colours);
    AnimationFormat format = pcFormat();
    // The entries are all the same colour, which does not matter to the canvas check below because
    // it compares indices.
    format.palette.assign(c.colours, Colour{9, 8, 7});
    Pixels second = filled(0);
    for (int x = 0; x < kWidth; ++x) set(second, x, 3, static_cast<std::uint8_t>(x % c.colours));
    const auto gif = write(format, {{filled(0), 0}, {second, 100}}, 200);
    ASSERT_EQ(gif.globalTable.size(), c.tableSize);
    for (std::size_t i = 0; i < c.tableSize; ++i) {
      const Colour expected = i < c.colours ? Colour{9, 8, 7} : Colour{0, 0, 0};
      EXPECT_TRUE((gif.globalTable[i] == gif_test::Colour{expected.r, expected.g, expected.b})) << i;
    }
    // With one colour the second frame equals the first and is merged into it, so the last frame
    // may also be the only one.
    EXPECT_EQ(gif.frames.back().canvas, second);
  }
}

TEST(GifAnimation, TheFirstFrameIsWholeAndOpaque) {
  // Noise instead of a flat fill: the decoder's canvas starts as all zeros, so a lost or shifted
  // pixel would not show in a frame of zeros.
  const Pixels first = noiseFrame(5, 16);
  const auto gif = write(pcFormat(), {{first, 0}}, 100);
  ASSERT_EQ(gif.frames.size(), 1u);
  const auto& frame = gif.frames[0];
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  EXPECT_EQ(frame.width, kWidth);
  EXPECT_EQ(frame.height, kHeight);
  EXPECT_FALSE(frame.transparent);
  // Disposal 1 leaves the image in place for the next frame to draw over.
  EXPECT_EQ(frame.disposal, 1);
  EXPECT_EQ(frame.canvas, first);
}

// Each later frame is the bounding rectangle of what changed.
TEST(GifAnimation, WritesTheRectangleThatChanged) {
  struct Point {
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<Point> changes;
    int left, top, width, height;
  };
  // Width and height count both edges. In the diagonal case x runs from 5 to 12 and y from 2 to 8,
  // which gives 8 by 7.
  const Case cases[] = {
      {"top-left pixel", {{0, 0}}, 0, 0, 1, 1},
      {"bottom-right pixel", {{kWidth - 1, kHeight - 1}}, kWidth - 1, kHeight - 1, 1, 1},
      {"two corners", {{0, kHeight - 1}, {kWidth - 1, 0}}, 0, 0, kWidth, kHeight},
      // The left edge comes from a later row, the right from an earlier one,
      // with unchanged rows between.
      {"a diagonal", {{9, 2}, {12, 2}, {5, 6}, {7, 8}}, 5, 2, 8, 7},
      {"one column, apart", {{4, 1}, {4, 8}}, 4, 1, 1, 8},
      {"a whole row", {{0, 5}, {kWidth - 1, 5}}, 0, 5, kWidth, 1},
  };
  // The base uses only indices 0 to 7, so setting a pixel to 15 is sure to change it.
  const Pixels base = noiseFrame(11, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pixels next = base;
    for (const auto p : c.changes) set(next, p.x, p.y, 15);
    const auto gif = write(pcFormat(), {{base, 0}, {next, 100}}, 200);
    ASSERT_EQ(gif.frames.size(), 2u);
    const auto& frame = gif.frames[1];
    EXPECT_EQ(frame.left, c.left);
    EXPECT_EQ(frame.top, c.top);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_EQ(frame.disposal, 1);
    EXPECT_EQ(frame.canvas, next);
  }
}

// Sparse pixels of `base` set to `colours` in turn, each one a pixel that
// had another colour, so each is a change.
Pixels sparseChange(const Pixels& base, const std::vector<std::uint8_t>& colours) {
  Pixels out = base;
  // The changes lie at least 13 pixels apart, leaving mostly unchanged pixels between them.
  // Sixteen colours reach 7 + 15 * 13 = 202 before any extra steps, within the 240 pixels; at()
  // throws if the search runs off the end.
  std::size_t at = 7;
  for (const auto colour : colours) {
    while (base.at(at) == colour) ++at;
    out[at] = colour;
    at += 13;
  }
  return out;
}

TEST(GifAnimation, MarksUnchangedPixelsTransparentWhereThatIsSmaller) {
  // Over a busy background the unchanged pixels cost more than one
  // transparent index does.
  const Pixels busy = noiseFrame(3, 16);
  std::vector<std::uint8_t> everyColour;
  for (std::uint8_t i = 0; i < 16; ++i) everyColour.push_back(i);
  // The block's indices come out as 7 to 15, never the background's 0, so its 6 by 4 rectangle has
  // no unchanged pixel for transparency to mark.
  Pixels block = filled(0);
  for (int y = 2; y < 6; ++y)
    for (int x = 4; x < 10; ++x) set(block, x, y, static_cast<std::uint8_t>(1 + (x + y) % 15));
  struct Case {
    const char* name;
    Pixels before, after;
    std::optional<int> transparent;
  };
  // The transparent index must not be one that a changed pixel needs. Changes to 15 leave 0 free,
  // changes to 0 and 1 leave 2 as the lowest, and changes to all 16 colours use up the whole
  // table.
  const Case cases[] = {
      {"one colour over a busy background", busy, sparseChange(busy, {15, 15, 15, 15, 15, 15, 15, 15}), 0},
      {"the lowest index no changed pixel needs", busy, sparseChange(busy, {0, 1, 0, 1, 0, 1, 0, 1}), 2},
      {"every index needed by a changed pixel", busy, sparseChange(busy, everyColour), std::nullopt},
      // Transparency would mark the same pixels as colour 0 does: a tie, and
      // a tie stays opaque.
      {"two pixels over one colour", filled(0), sparseChange(filled(0), {12, 12}), std::nullopt},
      {"every pixel of the rectangle changed", filled(0), block, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gif = write(pcFormat(), {{c.before, 0}, {c.after, 100}}, 200);
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.frames[1].transparent, c.transparent);
    EXPECT_EQ(gif.frames[1].canvas, c.after);
  }
}

// A frame's codes are as wide as its own indices need, no wider.
TEST(GifAnimation, CodesAreAsWideAsTheFrameNeeds) {
  struct Case {
    std::uint8_t highest;
    int codeSize;
  };
  // GIF allows no code size below 2, so a highest index of 1 still gives 2. Index 4 is the first
  // to need three bits and 8 the first to need four.
  for (const Case c : {Case{1, 2}, Case{3, 2}, Case{4, 3}, Case{7, 3}, Case{8, 4}, Case{15, 4}}) {
    SCOPED_TRACE(int{c.highest});
    // The second frame also puts (3, 3) back to 0, so its rectangle runs from there to (9, 4) and
    // still contains `highest`.
    Pixels first = filled(0), second = filled(0);
    set(first, 3, 3, c.highest);
    set(second, 9, 4, c.highest);
    const auto gif = write(pcFormat(), {{first, 0}, {second, 100}}, 200);
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.frames[0].minCodeSize, c.codeSize);
    EXPECT_EQ(gif.frames[1].minCodeSize, c.codeSize);
    EXPECT_EQ(gif.frames[1].canvas, second);
  }
}

// A frame followed by a return to the one before it (a blink) undoes itself
// ("restore to previous"), and the return is a frame that changes nothing.
TEST(GifAnimation, AFrameThatIsTakenBackRestoresWhatItCovered) {
  const Pixels a = noiseFrame(8, 16);
  // c differs from a only at (20, 1). Flipping the lowest bit is certain to change the index and
  // keeps it below 16.
  Pixels b = a, c = a;
  for (int x = 4; x < 12; ++x) set(set(b, x, 6, 15), x, 7, 15);
  set(c, 20, 1, static_cast<std::uint8_t>(a[kWidth + 20] ^ 1));
  struct Case {
    const char* name;
    std::vector<Timed> frames;
    std::vector<Pixels> shown;
    std::vector<int> disposals;
    std::vector<bool> changesNothing;
    std::vector<int> delays;
  };
  // Disposal 3 on b lets the decoder bring a back by itself, so the returning frame has nothing to
  // draw. In the last case a returns at 20 cs and c starts at 205 ms, which rounds to 21. The
  // return would last 1 cs, below the minimum of 2, so b is held for 11 cs and c gets the 29 up to
  // 50.
  const Case cases[] = {
      {"a blink", {{a, 0}, {b, 100}, {a, 200}, {b, 300}, {a, 400}}, {a, b, a, b, a}, {1, 3, 1, 3, 1},
       {false, false, true, false, true}, {10, 10, 10, 10, 10}},
      {"a blink, then something else", {{a, 0}, {b, 100}, {a, 200}, {c, 300}}, {a, b, a, c}, {1, 3, 1, 1},
       {false, false, true, false}, {10, 10, 10, 20}},
      // The return is too short to show: b stays until c, drawn over a.
      {"a return too short to show", {{a, 0}, {b, 100}, {a, 200}, {c, 205}}, {a, b, c}, {1, 3, 1},
       {false, false, false}, {10, 11, 29}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gif = write(pcFormat(), c.frames, 500);
    ASSERT_EQ(gif.frames.size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& frame = gif.frames[i];
      EXPECT_EQ(frame.canvas, c.shown[i]);
      EXPECT_EQ(frame.disposal, c.disposals[i]);
      // An image cannot be empty, so a frame that changes nothing is a single pixel whose index is
      // the transparent one. If the frame has no transparent index, the comparison is false.
      EXPECT_EQ(frame.width == 1 && frame.height == 1 && frame.transparent == frame.indices[0], c.changesNothing[i]);
    }
    EXPECT_EQ(delays(gif), c.delays);
  }
}

TEST(GifAnimation, DelaysCarryTheRemainder) {
  struct Case {
    const char* name;
    std::vector<int> ms;
    int endMs;
    int minimumDelayCs;
    std::vector<int> delays;
  };
  // Each delay is the difference between two rounded times, not a rounded difference. Times 0,
  // 333, 667, 1000 and 1333 ms become 0, 33, 67, 100 and 133 cs, hence 33, 34, 33, 33. The delay
  // field has 16 bits, so the hold of 70000 cs is split into 65535 and 4465, which adds a frame.
  const Case cases[] = {
      {"thirds of a second", {0, 333, 667, 1000}, 1333, 2, {33, 34, 33, 33}},
      {"the last frame held until the end", {0, 100}, 2000, 2, {10, 190}},
      {"halves round up, the error never grows", {0, 15, 30, 45, 60}, 75, 0, {2, 1, 2, 1, 2}},
      {"a first frame late in the clock", {5000, 5333, 5667}, 6000, 2, {33, 34, 33}},
      {"a hold longer than one delay can say", {0, 1000}, 701000, 2, {100, 65535, 4465}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Timed> frames;
    // Neighbouring frames alternate between two colours, because equal ones would be merged and
    // their delays added together.
    for (std::size_t i = 0; i < c.ms.size(); ++i) frames.push_back({filled(static_cast<std::uint8_t>(i % 2 + 1)), c.ms[i]});
    const auto gif = write(pcFormat(c.minimumDelayCs), frames, c.endMs);
    EXPECT_EQ(delays(gif), c.delays);
  }
}

// Over a long run of thirds of a second (in microseconds, so no time is a
// whole centisecond), the delays up to each frame add up to its time.
TEST(GifAnimation, DelaysNeverDriftFromTheClock) {
  AnimationWriter writer(pcFormat());
  constexpr int kFrames = 300;
  // Multiplying before dividing keeps the truncation under one microsecond at each frame instead
  // of letting it add up.
  auto timeOf = [](int i) { return microseconds(std::int64_t{i} * 1'000'000 / 3); };
  for (int i = 0; i < kFrames; ++i) writer.addFrame(filled(static_cast<std::uint8_t>(i % 2 + 9)), timeOf(i));
  const auto gif = gif_test::decodeGif(writer.finish(timeOf(kFrames)));
  ASSERT_EQ(gif.frames.size(), static_cast<std::size_t>(kFrames));
  std::int64_t sum = 0;
  for (int i = 0; i < kFrames; ++i) {
    sum += gif.frames[static_cast<std::size_t>(i)].delayCs;
    // The sum so far is the end of frame i, rounded with halves up: 333333 us gives 33 cs and
    // 666666 us gives 67.
    EXPECT_EQ(sum, (timeOf(i + 1).count() + 5000) / 10000) << i;
  }
}

// Frames that add nothing are left out and their time goes to the frame
// shown meanwhile.
TEST(GifAnimation, MergesFramesThatShowNothingNew) {
  const Pixels a = filled(1), b = filled(2), c = filled(3);
  Pixels aDot = a;
  set(aDot, 5, 5, 4);
  struct Case {
    const char* name;
    std::vector<Timed> frames;
    int endMs;
    int minimumDelayCs;
    std::vector<Pixels> shown;
    std::vector<int> delays;
  };
  // In the second case c starts at 105 ms, which rounds to 11 cs, so b would last 1 cs and is
  // dropped; a then runs 11 cs and c the 9 up to 20. A short first frame has no earlier frame to
  // take its time, so its successor starts at 0. In the last case 995 ms rounds to 100 cs, the
  // same as the end, and the final frame is kept with a delay of 0.
  const Case cases[] = {
      {"a frame equal to the one before", {{a, 0}, {a, 50}, {b, 100}, {b, 150}}, 300, 2, {a, b}, {10, 20}},
      // b lasts 5 ms, and its time goes to a, before it.
      {"a frame too short to be shown", {{a, 0}, {b, 100}, {c, 105}, {a, 200}}, 300, 2, {a, c, a}, {11, 9, 10}},
      {"...kept when no minimum is asked for", {{a, 0}, {b, 100}, {c, 105}, {a, 200}}, 300, 0, {a, b, c, a}, {10, 1, 9, 10}},
      {"a short frame between two equal ones", {{a, 0}, {b, 100}, {a, 105}}, 200, 2, {a}, {20}},
      {"a short first frame: the next starts at once", {{a, 0}, {b, 10}}, 100, 2, {b}, {10}},
      {"...and is written whole", {{a, 0}, {aDot, 10}}, 100, 2, {aDot}, {10}},
      {"a short last frame is still the last", {{a, 0}, {b, 995}}, 1000, 2, {a, b}, {100, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gif = write(pcFormat(c.minimumDelayCs), c.frames, c.endMs);
    // Compared before the ASSERT below, which leaves the test when the counts differ, so the
    // delays are reported in that case too.
    EXPECT_EQ(delays(gif), c.delays);
    ASSERT_EQ(gif.frames.size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(gif.frames[i].canvas, c.shown[i]) << i;
  }
}

// A long pseudo-random sequence: rectangles of any colours, repeats, times
// at any millisecond. Every frame shown is an input frame, in order, at its
// time; and the same input gives the same bytes.
TEST(GifAnimation, ComposedFramesAreTheInputFrames) {
  std::uint32_t seed = 42;
  auto next = [&seed](unsigned below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 16) % below;
  };
  std::vector<Timed> frames;
  Pixels pixels = noiseFrame(1, 16);
  int ms = 0;
  for (int i = 0; i < 150; ++i) {
    frames.push_back({pixels, ms});
    // Each frame lasts at least 20 ms, which stays at least 2 cs after rounding, so none is
    // dropped as too short and only repeats are merged.
    ms += 20 + static_cast<int>(next(400));
    if (next(6) == 0) continue;  // the same again
    const int left = static_cast<int>(next(kWidth)), top = static_cast<int>(next(kHeight));
    // left is at most kWidth - 1, so the argument to next() is at least 1 and right stays inside
    // the canvas; the same holds for bottom.
    const int right = left + static_cast<int>(next(kWidth - left)), bottom = top + static_cast<int>(next(kHeight - top));
    const unsigned colours = 1 + next(16);
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        if (next(3) != 0) set(pixels, x, y, static_cast<std::uint8_t>(next(colours)));
  }
  // Each call builds a new writer, since a finished one accepts nothing more.
  auto encode = [&] {
    AnimationWriter writer(pcFormat());
    for (const auto& frame : frames) writer.addFrame(frame.pixels, milliseconds(frame.ms));
    return writer.finish(milliseconds(ms));
  };
  const auto bytes = encode();
  EXPECT_EQ(bytes, encode());
  const auto gif = gif_test::decodeGif(bytes);

  std::vector<Timed> expected;
  // Equality is tested on the pixels instead of counting the skipped rounds, because a random
  // rectangle can also happen to change nothing. The first frame of an equal run is kept, and with
  // it the run's start time.
  for (const auto& frame : frames)
    if (expected.empty() || frame.pixels != expected.back().pixels) expected.push_back(frame);
  ASSERT_EQ(gif.frames.size(), expected.size());
  int sum = 0;
  bool anyTransparent = false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // Checked before this frame's delay is added, so the sum is the time at which frame i appears.
    EXPECT_EQ(sum, (expected[i].ms + 5) / 10);
    EXPECT_EQ(gif.frames[i].canvas, expected[i].pixels);
    sum += gif.frames[i].delayCs;
    anyTransparent |= gif.frames[i].transparent.has_value();
  }
  EXPECT_EQ(sum, (ms + 5) / 10);
  // Makes sure the sequence did reach the transparent path, without which the canvas checks would
  // say nothing about it.
  EXPECT_TRUE(anyTransparent);
}

TEST(GifAnimation, RefusesWhatItCannotWrite) {
  // Starts from a valid format and changes one field, so a refusal can only be due to that field.
  auto withFormat = [](auto change) {
    AnimationFormat format = pcFormat();
    change(format);
    return format;
  };
  // The size and loop count are 16-bit fields in the file, so 65536 is the first value that does
  // not fit, and a colour table holds at most 256 entries.
  const AnimationFormat badFormats[] = {
      withFormat([](AnimationFormat& f) { f.width = 0; }),
      withFormat([](AnimationFormat& f) { f.height = 65536; }),
      withFormat([](AnimationFormat& f) { f.palette.clear(); }),
      withFormat([](AnimationFormat& f) { f.palette.resize(257); }),
      withFormat([](AnimationFormat& f) { f.loopCount = -1; }),
      withFormat([](AnimationFormat& f) { f.loopCount = 65536; }),
      withFormat([](AnimationFormat& f) { f.minimumDelayCs = -1; }),
  };
  for (const auto& format : badFormats) EXPECT_THROW(AnimationWriter{format}, std::invalid_argument);

  // One writer goes through all the refused calls below and is then used normally, which shows
  // that a refusal leaves its state alone.
  AnimationWriter writer(pcFormat());
  EXPECT_THROW(writer.finish(milliseconds(0)), std::logic_error);  // no frame yet
  EXPECT_THROW(writer.addFrame(Pixels(kWidth * kHeight - 1), milliseconds(0)), std::invalid_argument);
  // The palette has 16 entries, so 16 is the first index outside it.
  Pixels outside = filled(0);
  set(outside, 7, 7, 16);
  EXPECT_THROW(writer.addFrame(outside, milliseconds(0)), std::invalid_argument);
  writer.addFrame(filled(0), milliseconds(100));
  // An index outside the palette is refused in a later frame too.
  EXPECT_THROW(writer.addFrame(outside, milliseconds(200)), std::invalid_argument);
  // The last accepted frame starts at 100 ms, so neither a new frame nor the end may come before
  // that.
  EXPECT_THROW(writer.addFrame(filled(1), milliseconds(99)), std::invalid_argument);
  EXPECT_THROW(writer.finish(milliseconds(99)), std::invalid_argument);
  const auto gif = gif_test::decodeGif(writer.finish(milliseconds(300)));
  // A single frame from 100 to 300 ms is left: none of the refused frames was kept, and the
  // refused finish() did not close the writer.
  EXPECT_EQ(delays(gif), std::vector<int>{20});
  // After a successful finish() both calls are refused, even with valid pixels and a later time.
  EXPECT_THROW(writer.addFrame(filled(1), milliseconds(400)), std::logic_error);
  EXPECT_THROW(writer.finish(milliseconds(400)), std::logic_error);
}

}  // namespace
