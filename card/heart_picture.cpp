/*
 * Paints a picture from one flat run of numbers that describes itself: a layer count, then for
 * each layer a header of four numbers and a pair of rows per column. Nothing indexes the table;
 * the nested loops read it in sequence from console.data, so the loop bounds and the table must
 * agree. Each statement sets console.location before it computes and ends with
 * endOfStatementCheck, so that an error is reported against the right step. Later layers paint
 * over earlier ones.
 */
#include "card/heart_picture.h"

#include <array>
#include <cstdint>

#include "card/locations.h"
#include "console/numbers.h"

namespace card {
namespace {

using console::Console;
using console::CountingLoop;
using console::endOfStatementCheck;
using console::roundToInt;
using console::storeSingle;

// The layer count; then per layer its colour, glyph code, first and last
// column; then per column its first and last row.
constexpr std::array<std::string_view, 189> kHeartTable = {
    "4",
    "15", "178", "3", "35",
    "6", "9", "5", "10", "4", "11", "3", "12", "3", "13", "2", "14", "2", "14",
    "1", "15", "1", "16", "1", "17", "1", "17", "2", "18", "2", "19", "3", "19",
    "3", "20", "4", "21", "5", "22", "4", "21", "3", "20", "3", "19", "2", "19",
    "2", "18", "1", "17", "1", "17", "1", "16", "1", "15", "2", "14", "2", "14",
    "3", "13", "3", "12", "4", "11", "5", "10", "6", "9",
    "4", "219", "7", "31",
    "7", "9", "6", "10", "5", "11", "4", "12", "4", "13", "4", "14", "4", "15",
    "5", "16", "5", "17", "6", "18", "6", "18", "7", "19", "8", "20", "7", "19",
    "6", "18", "6", "18", "5", "17", "5", "16", "4", "15", "4", "14", "4", "13",
    "4", "12", "5", "11", "6", "10", "7", "9",
    "13", "197", "12", "26",
    "8", "10", "7", "11", "7", "12", "7", "13", "7", "14", "8", "15", "9", "16",
    "10", "17", "9", "16", "8", "15", "7", "14", "7", "13", "7", "12", "7", "11",
    "8", "10",
    "12", "3", "13", "25",
    "9", "9", "8", "10", "8", "11", "9", "12", "10", "13", "10", "14", "11", "15",
    "10", "14", "10", "13", "9", "12", "8", "11", "8", "10", "9", "9",
};

// One number from the data list into a single-precision variable.
float readValue(Console& console) { return storeSingle(console.data.readNumber(), console.faults); }

// A counting loop from `start` to `limit` by 1. The statement is checked
// after the set-up and in every test, as the loop statement itself computes.
template <typename Body>
void countLoop(Console& console, std::uint32_t location, float start, float limit, Body body) {
  console.location = location;
  CountingLoop loop(start, limit);
  for (;;) {
    // The body leaves the location at its own last statement, so it is set back here before the
    // check and again before the advance; without that, a fault in the loop would be reported
    // against the body.
    console.location = location;
    endOfStatementCheck(console);
    if (!loop.test()) break;
    body(loop.counter());
    console.location = location;
    loop.advance(console.faults);
  }
}

}  // namespace

std::span<const std::string_view> heartTable() { return kHeartTable; }

// The data list must stand at the layer count on entry. A full run takes all 189 numbers, so a
// second one needs the list set back first.
void drawHeartPicture(Console& console) {
  console::TextScreen& screen = console.screen;
  console::NumericFaults& faults = console.faults;

  console.location = location::kReadLayerCount;
  const float layerCount = readValue(console);
  endOfStatementCheck(console);

  countLoop(console, location::kLayerLoop, 1.0f, layerCount, [&](float) {
    console.location = location::kReadLayer;
    const float colour = readValue(console);
    const float glyphCode = readValue(console);
    const float firstColumn = readValue(console);
    const float lastColumn = readValue(console);
    endOfStatementCheck(console);

    // The first layer's header gives columns 3 to 35, so this loop runs 33 times and takes 66
    // numbers; its first pair, 6 and 9, paints rows 6 to 9 of column 3.
    countLoop(console, location::kColumnLoop, firstColumn, lastColumn, [&](float column) {
      console.location = location::kReadSpan;
      const float firstRow = readValue(console);
      const float lastRow = readValue(console);
      endOfStatementCheck(console);

      countLoop(console, location::kRowLoop, firstRow, lastRow, [&](float row) {
        console.location = location::kCellColour;
        screen.setColor(roundToInt(colour, faults), 0);
        endOfStatementCheck(console);

        console.location = location::kCellPlace;
        // The row is passed first, although the column is the outer loop.
        screen.locate(roundToInt(row, faults), roundToInt(column, faults));
        screen.setCursorVisible(0);
        endOfStatementCheck(console);

        console.location = location::kCellGlyph;
        screen.printText(console::charString(console.strings, roundToInt(glyphCode, faults)).bytes());
        endOfStatementCheck(console);
      });
    });
  });
}

}  // namespace card
