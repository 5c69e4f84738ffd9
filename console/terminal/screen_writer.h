// Turns the text screen model into terminal bytes. Remembers what the
// terminal shows and writes only what differs. Pure: no I/O, no clock.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/posix/system_io.h"
#include "console/text_screen.h"

namespace console::terminal {

using posix::TerminalSize;

enum class ColourDepth { Monochrome, Sixteen, Indexed256, TrueColour };

// What the terminal can do, judged from TERM and COLORTERM.
struct TerminalProfile {
  ColourDepth depth = ColourDepth::Sixteen;
  bool alternateScreen = true;   // not on the Linux console
  bool monochrome = false;       // the display cannot show colour: no 40 columns
  // Erasing fills with the background in force. Without it, blanks are
  // written instead wherever the card's colours must show.
  bool backColourErase = true;
  // Synchronized-update markers (mode 2026) are understood; elsewhere they
  // are noise at best, and some terminals log every one.
  bool synchronizedOutput = false;
};

TerminalProfile profileFor(std::string_view term, std::string_view colorterm);

// Where the 25-row grid sits in the terminal.
struct Layout {
  bool fits = false;       // false: show the size notice instead
  int cellWidth = 1;       // terminal columns per cell: 2 for 40 columns on a wide terminal
  int top = 0;             // 0-based terminal row of grid row 1
  int left = 0;            // 0-based terminal column of grid column 1
  int neededColumns = 80;  // what the notice asks for
  int neededRows = 25;
  int visibleColumns = 80; // grid columns and rows inside the window
  int visibleRows = 25;
};

// With `clip`, a grid that does not fit is drawn from the top-left and cut
// at the window's edge instead of giving way to the notice.
Layout layoutFor(int gridWidth, TerminalSize size, bool clip = false);

class ScreenWriter {
 public:
  // A frame shorter than this goes without the synchronized-update markers
  // (which are as long): it reaches the terminal in one read and cannot be
  // seen half drawn. A typed key's echo is one such frame.
  static constexpr std::size_t kSmallFrame = 16;
  // A change written cell by cell in more bytes than this is compared with
  // a full repaint, and the shorter is sent.
  static constexpr std::size_t kWorthARepaint = 1024;

  explicit ScreenWriter(TerminalProfile profile);

  const TerminalProfile& profile() const { return profile_; }

  // Appends to `out` the bytes that bring the terminal from what it shows to
  // what `screen` shows at `size`, and remembers the result.
  void render(const TextScreen& screen, TerminalSize size, std::string& out);

  // What the terminal shows is unknown (start, resume, resize): the next
  // render repaints everything.
  void invalidate();
  // Instead, the next render takes the terminal to show what it showed
  // before the program came (a screen without an alternate screen): the
  // model's blank start, `width` columns wide, stands for it, nothing is
  // cleared, and a cell is written only once the model has something else
  // in it. A model of another width has been through a mode change, which
  // clears the screen.
  void keepShownScreen(int width) { keptWidth_ = width; }
  // The terminal's cursor is hidden: the take-over has just hidden it.
  void cursorHidden() {
    cursorVisible_ = false;
    cursorVisibleKnown_ = true;
  }

  // After a render: the terminal's cursor to the model's cursor cell, shown
  // or not, for whoever uses the terminal after the hand-back. Nothing while
  // the size notice stands instead of the grid.
  void parkCursor(const TextScreen& screen, std::string& out);

  // The terminal draws every glyph one column wide: no glyph needs the
  // next cell placed by its column.
  void setGlyphsNarrow(bool narrow) { glyphsNarrow_ = narrow; }
  // The terminal has said it has synchronized output (DECRPM): frames go
  // inside its markers from now on.
  void setSynchronizedOutput(bool on) { profile_.synchronizedOutput = on; }
  bool synchronizedOutput() const { return profile_.synchronizedOutput; }
  // Whether everything the terminal shows of the grid is still what it
  // showed before the program came (see keepShownScreen): nothing written.
  bool showsOnlyKeptScreen() const;
  // From now on a grid that does not fit is cut, not replaced by the notice.
  void setClipping(bool clip) { clipping_ = clip; }

 private:
  // The SGR state the terminal is in. Colours are PC colour numbers, -1 for
  // the terminal's default (only ever after a reset).
  struct Pen {
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool reverse = false;  // monochrome only
    friend constexpr bool operator==(const Pen&, const Pen&) = default;
  };

  // Which cells show their own foreground, not just an erase's.
  using CellFlags = std::array<std::array<bool, TextScreen::kMaxColumns>, TextScreen::kRows>;

  // What writing leaves in the terminal besides the cells' glyphs: the pen,
  // where the cursor is, and which cells carry their own foreground.
  struct WriteState {
    Pen pen;
    bool penKnown;
    int cursorRow;
    int cursorColumn;
    bool rowKnown;
    bool columnKnown;
    CellFlags ownForeground;
  };
  WriteState writeState() const {
    return {pen_, penKnown_, cursorRow_, cursorColumn_, rowKnown_, columnKnown_, ownForeground_};
  }
  void restore(const WriteState& state);

  Pen penFor(CellAttribute attribute) const;
  bool looksSame(Cell shown, Cell wanted) const;
  // Clears and draws everything. With a `limit`, gives up once `out` holds
  // that many bytes: its state is then only good for putting back, and the
  // rows it did not reach are left to the caller. Returns the rows drawn.
  int repaint(const TextScreen& screen, std::string& out,
              std::size_t limit = std::string::npos);
  // The cell an erase leaves in the grid, where the model has one for it:
  // not where the erase fills with the terminal's own background, nor in a
  // bright border the PC's attributes cannot give a blank.
  std::optional<Cell> clearedCell() const;
  // A size no repaint of `screen` can be shorter than, found without one.
  std::size_t repaintAtLeast(const TextScreen& screen) const;
  void showNotice(std::string& out);
  void paintBorder(std::string& out);
  // `count` blanks from the cursor on, in the pen in force.
  void writeBlanks(int count, std::string& out);
  void drawRow(const TextScreen& screen, int row, std::string& out);
  // Draws the cells from `column` up to `end` of a row: in runs where it
  // can, cell by cell where it must.
  void drawCells(const Cell* cells, int column, int end, int row, std::string& out);
  // Returns the rows drawn: all the visible ones unless `out` reached
  // `limit` first.
  int drawChanges(const TextScreen& screen, std::string& out,
                  std::size_t limit = std::string::npos);
  // The changes since the last frame, or a full repaint where that is
  // shorter.
  void drawChangesOrRepaint(const TextScreen& screen, std::string& out);
  bool anyKept() const;
  bool allWritten(const TextScreen& screen) const;
  // `passable`: the row's cells that moves may write again to get past them,
  // or null.
  // `exact`: a blank takes its own foreground too, not the pen's.
  void drawCell(const Cell* passable, const Cell* cells, int column, int row, std::string& out,
                bool exact = false);
  void moveTo(int row, int column, const Cell* cells, std::string& out);
  // Draws the cells from `column` up to `end` that need no move but a
  // column address, nor a new pen, as drawCell would. Returns the first
  // cell left to drawCell.
  int drawRun(const Cell* cells, int column, int end, int row, std::string& out);
  void writeGlyph(std::string_view glyph, std::string& out);
  void setPen(const Pen& pen, std::string& out);
  void placeCursor(const TextScreen& screen, std::string& out);
  // Moves to the model's cursor cell; false when it lies off the grid.
  bool moveToCursor(const TextScreen& screen, std::string& out);

  TerminalProfile profile_;
  bool glyphsNarrow_ = false;
  bool clipping_ = false;
  bool valid_ = false;          // front_ and the rest say what the terminal shows
  bool noticeShown_ = false;    // the size notice is up instead of the grid
  TerminalSize size_{};
  Layout layout_{};
  int gridWidth_ = 80;
  int border_ = 0;
  const TextScreen* lastScreen_ = nullptr;
  std::uint64_t lastRevision_ = 0;
  std::array<std::array<Cell, TextScreen::kMaxColumns>, TextScreen::kRows> front_{};
  std::array<bool, TextScreen::kRows> rowUnknown_{};  // every cell must be written
  // Cells that still show what was there before the program: they are
  // written only when the model holds something other than its blank start.
  int keptWidth_ = 0;  // 0: nothing kept
  std::array<std::bitset<TextScreen::kMaxColumns>, TextScreen::kRows> kept_{};

  Pen pen_{};
  bool penKnown_ = false;
  int cursorRow_ = 0;  // 0-based terminal position
  int cursorColumn_ = 0;
  bool rowKnown_ = false;
  bool columnKnown_ = false;
  bool cursorVisible_ = false;
  bool cursorVisibleKnown_ = false;
  // Grid cells written in their own foreground (a blank may have been
  // written in the pen's, or only erased): the cursor's cell must be.
  CellFlags ownForeground_{};
};

}  // namespace console::terminal
