#include "card/caption_loop.h"

#include <algorithm>

#include "card/literals.h"
#include "card/locations.h"
#include "console/line_input.h"
#include "console/numbers.h"

namespace card {
namespace {

constexpr std::int16_t kCentringWidth = 40;
constexpr double kColourBase = 9;
constexpr double kColourRange = 7;

// The start column that centres a caption, ties to even. A 39-character
// caption would come out at column 0, which the screen refuses although the
// card accepted the reply; it is shown from column 1 instead.
std::int16_t centredColumn(const console::StringValue& caption, console::NumericFaults& faults) {
  const auto spare = static_cast<std::int16_t>(kCentringWidth - console::textLength(caption));
  const std::int16_t column = console::roundToInt(spare / 2.0, faults);
  return std::max<std::int16_t>(column, 1);
}

}  // namespace

void runCaptionLoop(console::Console& console, const console::StringValue& firstCaption,
                    const console::StringValue& secondCaption) {
  console::TextScreen& screen = console.screen;
  console::NumericFaults& faults = console.faults;
  const console::StringValue& empty = console.literals[kEmpty];

  for (;;) {
    // The random value is used at full precision: as a single it could round
    // up to 1 and give colour 16.
    console.location = location::kCaptionColour;
    const double random = console.random.randomUnit(1);
    screen.setColor(console::roundToInt(kColourBase + console::floorValue(kColourRange * random), faults), 0);
    console::endOfStatementCheck(console);

    console.location = location::kFirstCaptionPlace;
    screen.locate(24, centredColumn(firstCaption, faults));
    console::endOfStatementCheck(console);
    console.location = location::kFirstCaptionText;
    screen.printText(firstCaption.bytes());

    console.location = location::kSecondCaptionPlace;
    screen.locate(25, centredColumn(secondCaption, faults));
    console::endOfStatementCheck(console);
    console.location = location::kSecondCaptionText;
    screen.printText(secondCaption.bytes());

    console.location = location::kPollKey;
    const console::StringValue key = console::pollKey(console);
    console.location = location::kLoopTest;
    if (console::compareText(key, empty) != 0) return;
  }
}

}  // namespace card
