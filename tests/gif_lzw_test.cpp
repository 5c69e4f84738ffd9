#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/gif/lzw.h"
#include "gif_decoder.h"

namespace {

using console::gif::encodeImageData;
using console::gif::LzwEncoder;
using Symbols = std::vector<std::uint8_t>;

// A fixed pseudo-random sequence: the same on every run and platform.
Symbols noise(std::size_t length, unsigned alphabet, std::uint32_t seed = 1) {
  Symbols out(length);
  for (auto& symbol : out) {
    seed = seed * 1664525u + 1013904223u;
    symbol = static_cast<std::uint8_t>((seed >> 16) % alphabet);
  }
  return out;
}

Symbols run(std::size_t length, std::uint8_t value) { return Symbols(length, value); }

Symbols alternating(std::size_t length) {
  Symbols out(length);
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(i % 2 + 5);
  return out;
}

Symbols ascending(unsigned count, unsigned repeats = 1) {
  Symbols out;
  for (unsigned r = 0; r < repeats; ++r)
    for (unsigned i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

struct Trip {
  Symbols decoded;
  gif_test::LzwStats stats;
  std::size_t largestBlock = 0;
  std::size_t payload = 0;  // the code bytes, without lengths and terminator
};

Trip roundTrip(const Symbols& symbols, int minCodeSize) {
  Trip trip;
  const auto data = encodeImageData(symbols, minCodeSize);
  trip.decoded = gif_test::decodeImageData(data, symbols.size(), &trip.stats, &trip.largestBlock);
  gif_test::Reader reader(data);
  reader.byte();
  trip.payload = reader.subBlocks().size();
  return trip;
}

TEST(GifLzw, RoundTripsTrickyInputs) {
  struct Case {
    const char* name;
    Symbols symbols;
    int minCodeSize;
    int kwkwk;   // at least this many codes that name the entry being made
    int clears;  // at least this many clears, the first included
    int filled;  // at least this many times the table was filled
  };
  const Case cases[] = {
      {"empty", {}, 4, 0, 1, 0},
      {"one pixel", {0}, 4, 0, 1, 0},
      {"one pixel, the highest index", {15}, 4, 0, 1, 0},
      {"two alike", {7, 7}, 4, 0, 1, 0},
      {"all 16 values", ascending(16), 4, 0, 1, 0},
      {"all 16 values, many times", ascending(16, 300), 4, 0, 1, 0},
      // a, aa, aaa...: every string after the first is the one being defined.
      {"KwKwK in a short run", run(6, 3), 4, 2, 1, 0},
      {"KwKwK in a run past 12-bit codes", run(3'000'000, 9), 4, 2000, 1, 0},
      {"KwKwK after other strings", {1, 2, 1, 2, 1, 2, 1, 2, 1}, 4, 1, 1, 0},
      {"two values alternating", alternating(10000), 4, 1, 1, 0},
      {"noise fills the table again and again", noise(60000, 16), 4, 0, 4, 3},
      {"two-colour noise at the smallest code size", noise(40000, 2), 2, 0, 2, 1},
      {"four colours at code size 2", noise(20000, 4), 2, 0, 2, 1},
      {"256 values at code size 8", noise(50000, 256), 8, 0, 2, 1},
      {"the highest symbol of code size 8", run(1000, 255), 8, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Trip trip = roundTrip(c.symbols, c.minCodeSize);
    EXPECT_EQ(trip.decoded, c.symbols);
    EXPECT_GE(trip.stats.kwkwk, c.kwkwk);
    EXPECT_GE(trip.stats.clears, c.clears);
    EXPECT_GE(trip.stats.filled, c.filled);
    EXPECT_LE(trip.largestBlock, 255u);
  }
}

// The lengths at which an image ends at each code width change, at a full
// table, just before and after a clear, and on a sub-block's edge: every
// length up to 600, then every one near each point where the widest code or
// the number of clears grows, found by bisection.
TEST(GifLzw, RoundTripsEveryLengthNearEachBoundary) {
  const Symbols all = noise(30000, 16, 7);
  auto prefix = [&](std::size_t length) {
    return Symbols(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
  };
  auto firstLengthWhere = [&](auto reached) {
    std::size_t low = 0, high = all.size();
    while (low < high) {
      const std::size_t middle = (low + high) / 2;
      if (reached(roundTrip(prefix(middle), 4).stats)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  };
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 600; ++length) lengths.push_back(length);
  std::vector<std::size_t> boundaries;
  for (int bits = 6; bits <= 12; ++bits)
    boundaries.push_back(firstLengthWhere([bits](const gif_test::LzwStats& s) { return s.widest >= bits; }));
  for (int clears = 2; clears <= 3; ++clears)
    boundaries.push_back(firstLengthWhere([clears](const gif_test::LzwStats& s) { return s.clears >= clears; }));
  for (const std::size_t boundary : boundaries) {
    ASSERT_LT(boundary, all.size());
    for (std::size_t length = boundary - 40; length <= boundary + 40; ++length) lengths.push_back(length);
  }
  bool endedOnBlockEdge = false, endedWithFullTable = false;
  for (const std::size_t length : lengths) {
    const Symbols symbols = prefix(length);
    const Trip trip = roundTrip(symbols, 4);
    ASSERT_EQ(trip.decoded, symbols) << length;
    endedOnBlockEdge |= trip.payload > 0 && trip.payload % 255 == 0;
    // The last code filled the table, and no clear had to follow.
    endedWithFullTable |= trip.stats.filled == trip.stats.clears;
  }
  EXPECT_TRUE(endedOnBlockEdge);
  EXPECT_TRUE(endedWithFullTable);
}

// The table's own state must not leak from one image into the next.
TEST(GifLzw, OneEncoderWritesImageAfterImageAsFreshOnes) {
  const Symbols images[] = {noise(30000, 16, 3), ascending(16, 2), run(500, 1), noise(9000, 4, 5), noise(7, 16, 9)};
  const int codeSizes[] = {4, 4, 4, 2, 4};
  LzwEncoder encoder;
  for (std::size_t i = 0; i < std::size(images); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::uint8_t> out = {0xAB};  // what was written before stays
    encoder.begin(out, codeSizes[i]);
    // In pieces, as the writer gives rows.
    for (std::size_t at = 0; at < images[i].size(); at += 333)
      encoder.add(std::span(images[i]).subspan(at, std::min<std::size_t>(333, images[i].size() - at)));
    encoder.finish();
    ASSERT_EQ(out.front(), 0xAB);
    out.erase(out.begin());
    EXPECT_EQ(out, encodeImageData(images[i], codeSizes[i]));
  }
}

TEST(GifLzw, RefusesWhatGifCannotHold) {
  EXPECT_THROW(encodeImageData({}, 1), std::invalid_argument);
  EXPECT_THROW(encodeImageData({}, 9), std::invalid_argument);
  const Symbols tooHigh[] = {{16}, {0, 1, 16}, {4}};
  const int codeSizes[] = {4, 4, 2};
  for (std::size_t i = 0; i < std::size(tooHigh); ++i)
    EXPECT_THROW(encodeImageData(tooHigh[i], codeSizes[i]), std::invalid_argument) << i;
}

}  // namespace
