#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_screen.h"
#include "console/raster/text_mirror.h"

namespace {

using console::TextScreen;
using console::raster::TextMirror;
using Lines = std::vector<std::string>;

void writeAt(TextScreen& screen, int row, int column, std::string_view text) {
  screen.locate(row, column);
  screen.writeChars(text);
}

TEST(TextMirror, NewRowsAreAnnouncedTrimmedAndMirroredInUtf8) {
  TextScreen screen(40);
  TextMirror mirror;
  writeAt(screen, 2, 5, "\x03 TITLE \x03");
  writeAt(screen, 7, 1, "WHO? ");
  ASSERT_TRUE(mirror.update(screen, false));
  EXPECT_EQ(mirror.announcement(), (Lines{"\xe2\x99\xa5 TITLE \xe2\x99\xa5", "WHO?"}));
  EXPECT_EQ(mirror.rows()[1], "    \xe2\x99\xa5 TITLE \xe2\x99\xa5");
  EXPECT_EQ(mirror.rows()[6], "WHO?");
  EXPECT_EQ(mirror.rows()[0], "");
  // Nothing new: nothing to tell.
  EXPECT_FALSE(mirror.update(screen, false));
  EXPECT_TRUE(mirror.announcement().empty());
}

TEST(TextMirror, AColourChangeAloneIsNoChange) {
  TextScreen screen(40);
  TextMirror mirror;
  writeAt(screen, 24, 7, "ROMEO,WILL YOU");
  mirror.update(screen, false);
  screen.setColor(10);
  writeAt(screen, 24, 7, "ROMEO,WILL YOU");
  EXPECT_FALSE(mirror.update(screen, false));
}

TEST(TextMirror, PicturesAndBlankRowsAreNotAnnounced) {
  TextScreen screen(40);
  TextMirror mirror;
  writeAt(screen, 3, 10, "\xb2\xb2\xdb\xdb\xc5\x03\xdb\xb2");
  writeAt(screen, 24, 7, "LOVE, JULIET");
  mirror.update(screen, false);
  EXPECT_EQ(mirror.announcement(), (Lines{"LOVE, JULIET"}));
  EXPECT_EQ(mirror.rows()[2], "");
  EXPECT_EQ(mirror.rows()[23], "      LOVE, JULIET");
}

// What the reader types is their own: its echo is not read back to them,
// but what the program writes after it is.
TEST(TextMirror, EchoOnTheCursorsRowIsNotAnnounced) {
  TextScreen screen(40);
  TextMirror mirror;
  writeAt(screen, 7, 1, "WHO IS THE CARD TO? ");
  mirror.update(screen, false);
  screen.writeChars("ROM");
  EXPECT_TRUE(mirror.update(screen, true));
  EXPECT_TRUE(mirror.announcement().empty());
  EXPECT_EQ(mirror.rows()[6], "WHO IS THE CARD TO? ROM");
  // Enter: the next question, on another row.
  writeAt(screen, 9, 1, "WHO IS CARD FROM? ");
  mirror.update(screen, true);
  EXPECT_EQ(mirror.announcement(), (Lines{"WHO IS CARD FROM?"}));
  // The same change with nothing typed is the program's own output.
  writeAt(screen, 9, 19, "X");
  mirror.update(screen, false);
  EXPECT_EQ(mirror.announcement(), (Lines{"WHO IS CARD FROM? X"}));
}

// A scroll moves every row; only what it brought in is new.
TEST(TextMirror, AScrollAnnouncesOnlyTheNewRows) {
  TextScreen screen(40);
  TextMirror mirror;
  for (int row = 1; row <= 23; ++row) writeAt(screen, row, 1, "ROW " + std::to_string(row));
  writeAt(screen, 24, 1, "Q? ");
  mirror.update(screen, false);
  screen.writeChars("ABC\rTOO LONG\rQ? ");
  mirror.update(screen, true);
  EXPECT_EQ(mirror.announcement(), (Lines{"TOO LONG", "Q?"}));
  EXPECT_EQ(mirror.rows()[0], "ROW 3");
  // A cleared and redrawn screen is all new.
  screen.clearScreen();
  writeAt(screen, 1, 1, "ROW 3");
  writeAt(screen, 2, 1, "FRESH");
  mirror.update(screen, false);
  EXPECT_EQ(mirror.announcement(), (Lines{"FRESH"}));
  // A mirror that has seen nothing announces the whole screen.
  TextMirror fresh;
  fresh.update(screen, false);
  EXPECT_EQ(fresh.announcement(), (Lines{"ROW 3", "FRESH"}));
}

}  // namespace
