// The card recorded as a GIF, read back with the test decoder: its format,
// its timing, and its pictures against the raster painter's paint of the
// screens the card shows, as a platform of another kind sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "card/card.h"
#include "card/card_gif.h"
#include "card/typed_replies.h"
#include "console/palette.h"
#include "console/raster/painter.h"
#include "console/run_time_error.h"
#include "fake_platform.h"
#include "gif_decoder.h"

namespace {

using console::TextScreen;
using console::raster::Painter;
using testing_support::trimmedRow;
using testing_support::typed;

struct Seen {
  TextScreen screen;
  double ms;
};

struct Recorded {
  std::vector<std::uint8_t> bytes;
  gif_test::Gif gif;
  std::vector<Seen> seen;  // every frame recorded, with its screen
};

Recorded recordRomeoAndJuliet() {
  Recorded out;
  const card::CardGif made = card::recordCardGif(
      "ROMEO", "JULIET", [&](const TextScreen& screen, double ms) { out.seen.push_back({screen, ms}); });
  out.bytes = made.bytes;
  out.gif = gif_test::decodeGif(out.bytes);
  return out;
}

// A screen as the painter paints it, as palette indices.
std::vector<std::uint8_t> painted(const TextScreen& screen, double ms) {
  Painter painter;
  painter.paint(screen, console::raster::phaseAt(ms));
  std::vector<std::uint8_t> indices;
  for (int y = 0; y < Painter::kHeight; ++y) {
    for (int x = 0; x < Painter::kWidth; ++x) {
      int index = 0;
      while (index < 16 && console::paletteColour(index) != painter.pixel(x, y)) ++index;
      indices.push_back(static_cast<std::uint8_t>(index));
    }
  }
  return indices;
}

// Where the frames start, in centiseconds from the first.
std::vector<int> startsCs(const gif_test::Gif& gif) {
  std::vector<int> starts;
  int at = 0;
  for (const auto& frame : gif.frames) {
    starts.push_back(at);
    at += frame.delayCs;
  }
  return starts;
}

// The colour of the first caption's glyphs in a frame (row 24), or -1 when
// the row is blank.
int captionColour(const gif_test::Gif& gif, const gif_test::Frame& frame) {
  const int top = Painter::kBorder + 23 * Painter::kCellHeight;
  for (int y = top; y < top + Painter::kCellHeight; ++y) {
    for (int x = Painter::kBorder; x < Painter::kBorder + Painter::kGridWidth; ++x) {
      const int index = frame.canvas[static_cast<std::size_t>(y) * gif.width + x];
      if (index != 0) return index;
    }
  }
  return -1;
}

// The card on a platform of another kind: the replies typed at once, the
// screen kept at the first wait for a key and at every finished picture
// (each caption pass), a key after `passes` of them.
class Passes final : public console::Platform {
 public:
  explicit Passes(int passes) : passes_(passes) {
    console::startProgram({}, this, card::program());
  }
  std::vector<TextScreen> atPass;
  std::optional<TextScreen> atFirstQuestion;

  int systemVersion() override { return 3; }
  console::DisplayStart takeOver(console::Keyboard&) override { return {80, false}; }
  void handBack(const console::ProgramEnd&) override {}
  void refuse(std::string_view) override {}
  void screenChanged(const TextScreen& screen) override { screen_ = &screen; }
  void bell() override {}
  void fetchKeys(console::Keyboard& keyboard, console::Fetch how) override {
    if (how == console::Fetch::kPictureFinished) {
      atPass.push_back(*screen_);
      if (static_cast<int>(atPass.size()) == passes_) keyboard.push({'q', 0});
    } else if (how == console::Fetch::kKey) {
      if (typed_) throw console::SessionEnded();
      atFirstQuestion = *screen_;
      for (auto key : typed("ROMEO\rJULIET\r")) keyboard.push(key);
      typed_ = true;
    }
  }

 private:
  int passes_;
  bool typed_ = false;
  const TextScreen* screen_ = nullptr;
};

std::vector<int> withoutRepeats(const std::vector<int>& colours) {
  std::vector<int> out;
  for (int colour : colours) {
    if (out.empty() || out.back() != colour) out.push_back(colour);
  }
  return out;
}

class CardGif : public testing::Test {
 protected:
  static void SetUpTestSuite() { recorded_ = new Recorded(recordRomeoAndJuliet()); }
  static void TearDownTestSuite() {
    delete recorded_;
    recorded_ = nullptr;
  }
  static const Recorded& recorded() { return *recorded_; }

 private:
  static Recorded* recorded_;
};
Recorded* CardGif::recorded_ = nullptr;

TEST_F(CardGif, IsThePagesCanvasInThePCsSixteenColoursLoopingForEver) {
  const gif_test::Gif& gif = recorded().gif;
  EXPECT_EQ(gif.width, 672);
  EXPECT_EQ(gif.height, 432);
  ASSERT_EQ(gif.globalTable.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const console::Rgb rgb = console::paletteColour(i);
    EXPECT_EQ(gif.globalTable[static_cast<std::size_t>(i)], (gif_test::Colour{rgb.r, rgb.g, rgb.b})) << i;
  }
  EXPECT_EQ(gif.loopCount, 0);
  // Typing, the heart and the captions make many frames; none shorter than
  // a browser shows.
  EXPECT_GT(gif.frames.size(), 40u);
  for (std::size_t i = 0; i < gif.frames.size(); ++i) EXPECT_GE(gif.frames[i].delayCs, 2) << i;
  EXPECT_LE(recorded().bytes.size(), 32u * 1024);
}

// The captions change colour at most three times a second, in the
// generator's order, both captions in one colour, for at least six seconds,
// and the last frame is a caption pass.
TEST_F(CardGif, TheCaptionsFlashSlowlyInTheGeneratorsOwnOrder) {
  const gif_test::Gif& gif = recorded().gif;
  const std::vector<int> starts = startsCs(gif);
  std::vector<int> colours;
  int firstCaption = -1;
  for (std::size_t i = 0; i < gif.frames.size(); ++i) {
    const int colour = captionColour(gif, gif.frames[i]);
    if (colour < 0) continue;
    if (firstCaption < 0) firstCaption = static_cast<int>(i);
    if (!colours.empty() && colour != colours.back()) {
      // The colour before held for 34 cs at least.
      int held = 0;
      for (int j = static_cast<int>(i) - 1; j >= 0 && captionColour(gif, gif.frames[j]) == colours.back(); --j) {
        held += gif.frames[j].delayCs;
      }
      EXPECT_GE(held, 34) << "frame " << i;
    }
    colours.push_back(colour);
  }
  ASSERT_GE(firstCaption, 0);
  EXPECT_GE(gif.totalDelayCs() - starts[firstCaption], 600);
  EXPECT_GE(gif.frames.back().delayCs, 34);
  EXPECT_EQ(captionColour(gif, gif.frames.back()), colours.back());
  // The generator's order as another platform polls it.
  const Passes other(40);
  std::vector<int> polled;
  for (const TextScreen& screen : other.atPass) polled.push_back(screen.cell(24, 5).attribute.foreground());
  const std::vector<int> shown = withoutRepeats(colours);
  const std::vector<int> expected = withoutRepeats(polled);
  ASSERT_GE(expected.size(), shown.size());
  EXPECT_EQ(shown, std::vector<int>(expected.begin(), expected.begin() + static_cast<long>(shown.size())));
  EXPECT_GE(shown.size(), 15u);
}

// The first frame is the title screen with the first question, as another
// platform has it when the card first waits for a key; the last, the heart
// and the captions as that platform has them at the same pass: every cell
// the glyph and colour the painter paints.
TEST_F(CardGif, TheTitleAndTheLastFrameAreTheScreensTheCardShows) {
  const gif_test::Gif& gif = recorded().gif;
  const Passes title(1);
  ASSERT_TRUE(title.atFirstQuestion);
  ASSERT_EQ(trimmedRow(*title.atFirstQuestion, 2), "    \x03 COMPUTER VALENTINE'S CARD \x03");
  EXPECT_EQ(gif.frames.front().canvas, painted(*title.atFirstQuestion, recorded().seen.front().ms));

  // The pass whose colour is the last shown: the number of colour changes
  // the GIF shows, counted on the other platform's polls.
  const int lastColour = captionColour(gif, gif.frames.back());
  std::vector<int> changes;
  for (const auto& frame : gif.frames) {
    const int colour = captionColour(gif, frame);
    if (colour >= 0) changes.push_back(colour);
  }
  const std::size_t count = withoutRepeats(changes).size();
  const Passes probe(60);
  std::vector<int> polled;
  const TextScreen* last = nullptr;
  for (const TextScreen& screen : probe.atPass) {
    polled.push_back(screen.cell(24, 5).attribute.foreground());
    if (withoutRepeats(polled).size() == count) {
      last = &screen;
      break;
    }
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->cell(24, 5).attribute.foreground(), lastColour);
  EXPECT_EQ(trimmedRow(*last, 25), "             LOVE, JULIET");
  EXPECT_EQ(gif.frames.back().canvas, painted(*last, 0));
}

// The heart is drawn over a few frames, in the order the program paints
// it: the first frame with any of it is the painter's paint of the screen
// recorded then, and the drawing takes about a second and a half.
TEST_F(CardGif, TheHeartIsDrawnOverAboutASecondAndAHalf) {
  const Recorded& r = recorded();
  const auto hasHeart = [](const TextScreen& screen) {
    for (int row = 1; row <= 22; ++row) {
      for (int column = 1; column <= screen.width(); ++column) {
        const std::uint8_t code = screen.cell(row, column).code;
        if (code == 178 || code == 219 || code == 197) return true;
      }
    }
    return false;
  };
  const auto first = std::find_if(r.seen.begin(), r.seen.end(), [&](const Seen& s) { return hasHeart(s.screen); });
  ASSERT_NE(first, r.seen.end());
  const auto captions = std::find_if(first, r.seen.end(), [](const Seen& s) {
    return trimmedRow(s.screen, 25).find("LOVE, JULIET") != std::string::npos;
  });
  ASSERT_NE(captions, r.seen.end());
  EXPECT_NEAR(captions->ms - first->ms, 1500, 250);
  EXPECT_GE(captions - first, 8);
  // Its frame in the GIF starts when it was recorded.
  const std::vector<int> starts = startsCs(r.gif);
  const int cs = static_cast<int>(std::lround((first->ms - r.seen.front().ms) / 10));
  const auto frame = std::find(starts.begin(), starts.end(), cs);
  ASSERT_NE(frame, starts.end()) << cs;
  EXPECT_EQ(r.gif.frames[static_cast<std::size_t>(frame - starts.begin())].canvas, painted(first->screen, first->ms));
}

// The replies are typed as --to and --from type them, through the line
// editor: what it drops is dropped, and a name too long is refused, with
// no file.
TEST(CardGifNames, NamesGoThroughTheEditorAndALongOneIsRefused) {
  EXPECT_EQ(card::recordCardGif("ROMEO", "JULIET").bytes, card::recordCardGif("RO\xe2\x99\xaaMEO", "JULIET").bytes);
  struct Case {
    std::string to;
    std::string from;
    std::optional<card::Question> refused;
  };
  for (const Case& c : {Case{"ABCDEFGHIJKL", "JULIET", std::nullopt}, Case{"ABCDEFGHIJKLM", "JULIET", card::Question::kTo},
                        Case{"ROMEO", std::string(33, 'J'), std::nullopt},
                        Case{"ROMEO", std::string(34, 'J'), card::Question::kFrom}}) {
    SCOPED_TRACE(c.to + " / " + c.from);
    const card::CardGif gif = card::recordCardGif(c.to, c.from);
    EXPECT_EQ(gif.refused, c.refused);
    EXPECT_EQ(gif.bytes.empty(), c.refused.has_value());
  }
}

}  // namespace
