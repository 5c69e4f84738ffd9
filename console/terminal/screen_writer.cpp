#include "console/terminal/screen_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <type_traits>

#include "console/cp437.h"
#include "console/palette.h"

namespace console::terminal {
namespace {

static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>, "rows are copied as bytes");

constexpr std::string_view kBeginSync = "\x1b[?2026h";
constexpr std::string_view kEndSync = "\x1b[?2026l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kClearAll = "\x1b[2J";

// PC colour order (blue in bit 0, red in bit 2) to ANSI order (red in bit 0).
constexpr std::array<int, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};

Rgb rgbOf256(int index) {
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  static constexpr std::array<std::uint8_t, 6> kLevel = {0, 95, 135, 175, 215, 255};
  const int v = index - 16;
  return {kLevel[v / 36], kLevel[(v / 6) % 6], kLevel[v % 6]};
}

// Only 16-255: the first sixteen follow the terminal's theme.
int nearest256(Rgb c) {
  int best = 16;
  long bestDistance = -1;
  for (int i = 16; i < 256; ++i) {
    const Rgb p = rgbOf256(i);
    const long d = long(p.r - c.r) * (p.r - c.r) + long(p.g - c.g) * (p.g - c.g) +
                   long(p.b - c.b) * (p.b - c.b);
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

struct ColourTables {
  // [depth][background][colour]
  std::array<std::array<std::array<std::string, 16>, 2>, 4> parameters;

  ColourTables() {
    for (int bg = 0; bg < 2; ++bg) {
      for (int c = 0; c < 16; ++c) {
        const Rgb rgb = paletteColour(c);
        const int ansi = kAnsiOf[c & 7] + (c >= 8 ? 60 : 0);
        parameters[int(ColourDepth::Sixteen)][bg][c] = std::to_string((bg ? 40 : 30) + ansi);
        parameters[int(ColourDepth::Indexed256)][bg][c] =
            std::string(bg ? "48;5;" : "38;5;") + std::to_string(nearest256(rgb));
        parameters[int(ColourDepth::TrueColour)][bg][c] =
            std::string(bg ? "48;2;" : "38;2;") + std::to_string(rgb.r) + ";" +
            std::to_string(rgb.g) + ";" + std::to_string(rgb.b);
      }
    }
  }
};

const ColourTables& colourTables() {
  static const ColourTables tables;
  return tables;
}

std::string_view colourView(ColourDepth depth, int colour, bool background) {
  return colourTables().parameters[int(depth)][background ? 1 : 0][colour & 15];
}

// What fills the second terminal column of a doubled cell.
enum class Companion : std::uint8_t { Blank, Same, Single, Double };

constexpr std::array<Companion, 256> makeCompanions() {
  std::array<Companion, 256> t{};
  for (int code : {176, 177, 178, 219, 220, 221, 222, 223}) t[code] = Companion::Same;
  // Box glyphs whose right side connects: the line runs on into the next column.
  for (int code : {192, 193, 194, 195, 196, 197, 199, 208, 210, 211, 214, 215, 218}) {
    t[code] = Companion::Single;
  }
  for (int code : {198, 200, 201, 202, 203, 204, 205, 206, 207, 209, 212, 213, 216}) {
    t[code] = Companion::Double;
  }
  return t;
}
constexpr std::array<Companion, 256> kCompanions = makeCompanions();

std::string_view companionOf(std::uint8_t code) {
  switch (kCompanions[code]) {
    case Companion::Same: return glyphUtf8(code);
    case Companion::Single: return glyphUtf8(196);
    case Companion::Double: return glyphUtf8(205);
    case Companion::Blank: break;
  }
  return " ";
}

constexpr bool isBlank(std::uint8_t code) { return code == 32 || code == 0; }

// A glyph's UTF-8 bytes, held where a row's loop reaches them without a
// call: every glyph of code page 437 is in the BMP, three bytes at most,
// and they are copied as one four-byte word.
struct GlyphBytes {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
};

struct GlyphTables {
  std::array<GlyphBytes, 256> glyph;
  std::array<GlyphBytes, 256> companion;

  GlyphTables() {
    const auto hold = [](std::string_view utf8) {
      GlyphBytes g;
      g.size = static_cast<std::uint8_t>(utf8.copy(g.bytes.data(), 3));
      return g;
    };
    for (int code = 0; code < 256; ++code) {
      glyph[code] = hold(glyphUtf8(static_cast<std::uint8_t>(code)));
      companion[code] = hold(companionOf(static_cast<std::uint8_t>(code)));
    }
  }
};

const GlyphTables& glyphTables() {
  static const GlyphTables tables;
  return tables;
}

// The longest column address: ESC [, the digits of any int, G.
constexpr std::size_t kColumnAddressBytes = 2 + 10 + 1;

// CHA to the 0-based `column`, into room for kColumnAddressBytes; gives the
// end of what it wrote.
[[gnu::always_inline]] inline char* putColumnAddress(char* p, int column) {
  *p++ = '\x1b';
  *p++ = '[';
  if (column > 0) p = std::to_chars(p, p + 10, column + 1).ptr;
  *p++ = 'G';
  return p;
}

void appendInt(std::string& out, int value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

int digits(int value) {
  int n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// `term` is `name` or one of its variants: "name-256color", "name.xterm".
bool namesOneOf(std::string_view term, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (term.substr(0, name.size()) != name) continue;
    if (term.size() == name.size() || term[name.size()] == '-' || term[name.size()] == '.') return true;
  }
  return false;
}

// The terminal descriptions without back-colour erase: GNU screen's and
// tmux's (which take theirs from screen's), apart from the "-bce" ones,
// and a few consoles.
bool lacksBackColourErase(std::string_view term) {
  if (endsWith(term, "-bce")) return false;
  return namesOneOf(term, {"screen", "tmux", "ansi", "pcansi", "cygwin", "mach", "sun"});
}

// Terminals known to understand synchronized updates, and the multiplexers,
// which pass them on. A name that may stand for anything (xterm-256color)
// says nothing, and st, for one, logs each marker as an error.
bool hasSynchronizedOutput(std::string_view term) {
  return namesOneOf(term, {"kitty", "xterm-kitty", "foot", "wezterm", "contour", "alacritty",
                           "ghostty", "xterm-ghostty", "tmux", "screen"});
}

}  // namespace

TerminalProfile profileFor(std::string_view term, std::string_view colorterm) {
  TerminalProfile p;
  if (term.substr(0, 5) == "linux") {
    p.depth = ColourDepth::Sixteen;
    p.alternateScreen = false;
    return p;
  }
  const bool oldVt = term == "vt52" || term == "vt100" || term == "vt102" ||
                     term == "vt220" || term == "vt320";
  if (oldVt || term == "xterm-mono" || term == "ansi-mono" || endsWith(term, "-mono") ||
      endsWith(term, "-m")) {
    p.depth = ColourDepth::Monochrome;
    p.monochrome = true;
    p.alternateScreen = !oldVt;
    return p;
  }
  p.backColourErase = !lacksBackColourErase(term);
  p.synchronizedOutput = hasSynchronizedOutput(term);
  if (colorterm == "truecolor" || colorterm == "24bit") {
    p.depth = ColourDepth::TrueColour;
  } else if (term.find("256color") != std::string_view::npos) {
    p.depth = ColourDepth::Indexed256;
  } else {
    p.depth = ColourDepth::Sixteen;
  }
  return p;
}

Layout layoutFor(int gridWidth, TerminalSize size, bool clip) {
  Layout l;
  // A narrow grid is doubled when the terminal has room: the text keeps its
  // proportions. A notice asks for the columns the grid would take here.
  l.cellWidth = (gridWidth < TextScreen::kMaxColumns && size.columns >= 2 * gridWidth) ? 2 : 1;
  l.neededColumns = gridWidth * l.cellWidth;
  l.neededRows = TextScreen::kRows;
  l.fits = size.columns >= gridWidth && size.rows >= TextScreen::kRows;
  l.visibleColumns = gridWidth;
  l.visibleRows = TextScreen::kRows;
  if (l.fits) {
    l.top = (size.rows - TextScreen::kRows) / 2;
    l.left = (size.columns - gridWidth * l.cellWidth) / 2;
  } else {
    l.cellWidth = 1;
    if (clip && size.columns > 0 && size.rows > 0) {
      l.fits = true;
      l.visibleColumns = std::min(gridWidth, size.columns);
      l.visibleRows = std::min(TextScreen::kRows, size.rows);
    }
  }
  return l;
}

ScreenWriter::ScreenWriter(TerminalProfile profile) : profile_(profile) {}

void ScreenWriter::invalidate() {
  valid_ = false;
  keptWidth_ = 0;
  noticeShown_ = false;
  penKnown_ = false;
  rowKnown_ = columnKnown_ = false;
  cursorVisibleKnown_ = false;
  lastScreen_ = nullptr;
}

ScreenWriter::Pen ScreenWriter::penFor(CellAttribute attribute) const {
  Pen p;
  p.blink = attribute.blink();
  if (profile_.depth == ColourDepth::Monochrome) {
    p.reverse = attribute.background() != 0;
  } else {
    p.foreground = attribute.foreground();
    p.background = attribute.background();
  }
  return p;
}

// A blank shows only its background, so a change of foreground or blink on
// it needs no write.
bool ScreenWriter::looksSame(Cell shown, Cell wanted) const {
  if (shown == wanted) return true;
  if (!isBlank(shown.code) || !isBlank(wanted.code)) return false;
  const Pen a = penFor(shown.attribute);
  const Pen b = penFor(wanted.attribute);
  return a.background == b.background && a.reverse == b.reverse;
}

void ScreenWriter::setPen(const Pen& pen, std::string& out) {
  if (penKnown_ && pen_ == pen) return;
  out += "\x1b[";
  Pen from = pen_;
  bool first = true;
  auto param = [&](std::string_view p) {
    if (!first) out += ';';
    out += p;
    first = false;
  };
  // Back to a default colour is only reachable through a reset.
  if (!penKnown_ || (pen.foreground < 0 && from.foreground >= 0) ||
      (pen.background < 0 && from.background >= 0)) {
    param("0");
    from = Pen{};
  }
  if (pen.foreground != from.foreground) param(colourView(profile_.depth, pen.foreground, false));
  if (pen.background != from.background) param(colourView(profile_.depth, pen.background, true));
  if (pen.blink != from.blink) param(pen.blink ? "5" : "25");
  if (pen.reverse != from.reverse) param(pen.reverse ? "7" : "27");
  out += 'm';
  pen_ = pen;
  penKnown_ = true;
}

void ScreenWriter::moveTo(int row, int column, const Cell* cells, std::string& out) {
  if (rowKnown_ && columnKnown_ && row == cursorRow_ && column == cursorColumn_) return;
  if (rowKnown_ && row == cursorRow_) {
    const int chaLength = 3 + digits(column + 1);
    const int cw = layout_.cellWidth;
    const int offset = cursorColumn_ - layout_.left;
    if (cells != nullptr && columnKnown_ && penKnown_ && cursorColumn_ < column && offset >= 0 &&
        offset % cw == 0 && (column - cursorColumn_) < chaLength &&
        (column - cursorColumn_) <= 3 * cw) {
      // A short run of unchanged cells in the colours in force: writing them
      // again is cheaper than a move.
      const int from = offset / cw;
      const int to = (column - layout_.left) / cw;
      bool ok = true;
      for (int c = from; c < to && ok; ++c) {
        const Cell cell = cells[c];
        if (isBlank(cell.code)) {
          const Pen p = penFor(cell.attribute);
          ok = p.background == pen_.background && p.reverse == pen_.reverse;
        } else {
          ok = cell.code < 127 && cell.code > 32 && penFor(cell.attribute) == pen_;
        }
      }
      if (ok) {
        for (int c = from; c < to; ++c) {
          out += isBlank(cells[c].code) ? ' ' : char(cells[c].code);
          if (cw == 2) out += ' ';
        }
        auto& own = ownForeground_[static_cast<std::size_t>(row - layout_.top)];
        for (int c = from; c < to; ++c) own[c] = penFor(cells[c].attribute).foreground == pen_.foreground;
        cursorColumn_ = column;
        return;
      }
    }
    std::array<char, kColumnAddressBytes> cha;
    out.append(cha.data(), putColumnAddress(cha.data(), column));
  } else {
    out += "\x1b[";
    if (row > 0 || column > 0) appendInt(out, row + 1);
    if (column > 0) {
      out += ';';
      appendInt(out, column + 1);
    }
    out += 'H';
  }
  cursorRow_ = row;
  cursorColumn_ = column;
  rowKnown_ = columnKnown_ = true;
}

void ScreenWriter::writeGlyph(std::string_view glyph, std::string& out) {
  out += glyph;
  // A glyph outside ASCII may be drawn two columns wide; the next one is placed
  // by position. In the last column the terminal's wrap state is not to be
  // trusted at all.
  if (glyph.size() != 1 && !glyphsNarrow_) columnKnown_ = false;
  if (cursorColumn_ + 1 >= size_.columns) rowKnown_ = columnKnown_ = false;
  ++cursorColumn_;
}

namespace {

// Writes all four bytes, which the caller has room for, and moves on by
// the glyph's own.
[[gnu::always_inline]] inline char* put(char* p, const GlyphBytes& glyph) {
  std::memcpy(p, glyph.bytes.data(), glyph.bytes.size());
  return p + glyph.size;
}

}  // namespace

// Where the cursor is known and the pen is right, a row's cells are written
// here, the bulk of a repaint: the same bytes as drawCell's, with its tests
// done once for the run, not once for each cell and byte. The state is
// kept in locals, written back at the end.
int ScreenWriter::drawRun(const Cell* cells, int column, int end, int row, std::string& out) {
  const int cw = layout_.cellWidth;
  const int terminalRow = layout_.top + row;
  if (!penKnown_ || !rowKnown_ || cursorRow_ != terminalRow || column >= end) return column;
  const int left = layout_.left;
  const int columns = size_.columns;
  const bool narrow = glyphsNarrow_;
  const bool mono = profile_.depth == ColourDepth::Monochrome;
  const Pen pen = pen_;
  // Plain pointers: the loop is the writer's hottest, and not every build
  // inlines the containers' element access.
  const GlyphBytes* const glyph = glyphTables().glyph.data();
  const GlyphBytes* const companion = glyphTables().companion.data();
  bool* const own = ownForeground_[static_cast<std::size_t>(row)].data();

  // Each cell: a glyph and a companion (four bytes written for each), each
  // after a column address.
  constexpr std::size_t kCellBytes = 2 * (kColumnAddressBytes + 4);
  std::array<char, TextScreen::kMaxColumns * kCellBytes> bytes;
  char* const start = bytes.data();
  char* p = start;
  int at = cursorColumn_;
  bool known = columnKnown_;
  bool rowKnown = true;
  for (; column < end && rowKnown; ++column) {
    const Cell cell = cells[column];
    const int terminalColumn = left + column * cw;
    if (known && at != terminalColumn) break;
    // A doubled cell in the last column would leave its companion to a move.
    if (cw == 2 && terminalColumn + 1 >= columns) break;
    // penFor, and drawCell's pen for a blank: only its background shows.
    const int foreground = mono ? -1 : cell.attribute.foreground();
    if (mono ? pen.reverse != (cell.attribute.background() != 0) || pen.background != -1
             : pen.background != cell.attribute.background() || pen.reverse) {
      break;
    }
    if (!isBlank(cell.code) && (pen.foreground != foreground || pen.blink != cell.attribute.blink())) {
      break;
    }
    if (!known) {
      p = putColumnAddress(p, terminalColumn);
      at = terminalColumn;
      known = true;
    }
    own[column] = pen.foreground == foreground;
    // writeGlyph's bookkeeping, for the glyph and then its companion.
    p = put(p, glyph[cell.code]);
    if (glyph[cell.code].size != 1 && !narrow) known = false;
    if (at + 1 >= columns) rowKnown = known = false;
    ++at;
    if (cw == 2) {
      if (!known) {
        p = putColumnAddress(p, terminalColumn + 1);
        at = terminalColumn + 1;
        known = true;
      }
      p = put(p, companion[cell.code]);
      if (companion[cell.code].size != 1 && !narrow) known = false;
      if (at + 1 >= columns) rowKnown = known = false;
      ++at;
    }
  }
  out.append(start, static_cast<std::size_t>(p - start));
  cursorColumn_ = at;
  columnKnown_ = known;
  rowKnown_ = rowKnown;
  return column;
}

void ScreenWriter::drawCell(const Cell* passable, const Cell* cells, int column, int row, std::string& out,
                            bool exact) {
  const Cell cell = cells[column];
  const int cw = layout_.cellWidth;
  const int terminalRow = layout_.top + row;
  const int terminalColumn = layout_.left + column * cw;
  moveTo(terminalRow, terminalColumn, passable, out);
  Pen pen = penFor(cell.attribute);
  const int foreground = pen.foreground;
  if (isBlank(cell.code) && penKnown_) {
    // Only the background of a blank shows, and the foreground only under
    // the cursor: keep the rest of the pen, which is never the terminal's
    // default colours.
    const Pen own = pen;
    pen = pen_;
    pen.background = own.background;
    pen.reverse = own.reverse;
    if (exact) pen.foreground = own.foreground;
  }
  setPen(pen, out);
  ownForeground_[row][column] = pen.foreground == foreground;
  writeGlyph(glyphUtf8(cell.code), out);
  if (cw == 2) {
    if (!columnKnown_) moveTo(terminalRow, terminalColumn + 1, nullptr, out);
    writeGlyph(companionOf(cell.code), out);
  }
}

void ScreenWriter::drawRow(const TextScreen& screen, int row, std::string& out) {
  const Cell* cells = &screen.cell(row + 1, 1);
  auto& front = front_[row];
  const int width = layout_.visibleColumns;
  const bool unknown = rowUnknown_[row];
  if (!unknown && sameCells(cells, front.data(), static_cast<std::size_t>(width))) return;
  // Cells from before the program are written from the first the program
  // has changed to the last: a blank between them was written too, though it
  // looks like the model's start.
  auto& kept = kept_[row];
  int spanFirst = width;
  int spanLast = -1;
  if (kept.any()) {
    for (int c = 0; c < width; ++c) {
      if (!kept[c] || front[c] == cells[c]) continue;
      spanFirst = std::min(spanFirst, c);
      spanLast = c;
    }
  }
  // Kept cells are only ever let go, so a row without any stays so.
  const bool keeping = kept.any();
  const auto& keptNow = kept;  // reads without a bit reference
  if (unknown) {
    drawCells(cells, 0, width, row, out);
  } else {
    // Bytes, not bools: a sanitizer checks every bool it loads.
    const Cell* const shown = front.data();
    std::array<std::uint8_t, TextScreen::kMaxColumns> drawArray;
    std::uint8_t* const draw = drawArray.data();
    for (int c = 0; c < width; ++c) {
      draw[c] = (c >= spanFirst && c <= spanLast) ||
                (!(keeping && keptNow[c]) && !looksSame(shown[c], cells[c]));
    }
    for (int c = 0; c < width;) {
      if (draw[c] == 0) {
        ++c;
        continue;
      }
      int end = c + 1;
      while (end < width && draw[end] != 0) ++end;
      drawCells(cells, c, end, row, out);
      c = end;
    }
  }
  std::memcpy(front.data(), cells, sizeof(Cell) * width);
  rowUnknown_[row] = false;
}

void ScreenWriter::drawCells(const Cell* cells, int column, int end, int row, std::string& out) {
  auto& kept = kept_[row];
  const bool keeping = kept.any();
  while (column < end) {
    const int next = drawRun(cells, column, end, row, out);
    // Moves never write over a kept cell to get past it.
    if (next == column) drawCell(keeping && kept.any() ? nullptr : cells, cells, column, row, out);
    const int drawn = std::max(next, column + 1);
    if (keeping) {
      for (int c = column; c < drawn; ++c) kept.reset(static_cast<std::size_t>(c));
    }
    column = drawn;
  }
}

int ScreenWriter::drawChanges(const TextScreen& screen, std::string& out, std::size_t limit) {
  for (int r = 0; r < layout_.visibleRows; ++r) {
    if (out.size() >= limit) return r;
    drawRow(screen, r, out);
  }
  return layout_.visibleRows;
}

// Every cell differs from the model's blank start: the program has cleared
// the screen, which a repaint shows, the margins around the grid included.
bool ScreenWriter::allWritten(const TextScreen& screen) const {
  for (int r = 1; r <= layout_.visibleRows; ++r) {
    for (int c = 1; c <= layout_.visibleColumns; ++c) {
      if (screen.cell(r, c) == Cell{}) return false;
    }
  }
  return true;
}

void ScreenWriter::restore(const WriteState& state) {
  pen_ = state.pen;
  penKnown_ = state.penKnown;
  cursorRow_ = state.cursorRow;
  cursorColumn_ = state.cursorColumn;
  rowKnown_ = state.rowKnown;
  columnKnown_ = state.columnKnown;
  ownForeground_ = state.ownForeground;
}

// When most of the screen changed (the picture after the questions),
// clearing and painting it afresh can be the shorter way; not while the
// screen from before the program is still partly shown. Both ways leave the
// grid's cells as the model has them, so only the pen, the cursor and the
// cells' own colours need putting back for the trial repaint, which starts
// from where the changes did, and again when the changes are the shorter.
// The trial stops once it is as long as the changes: they have won, and
// the rows it did not reach are given the model's cells as the changes
// left them.
void ScreenWriter::drawChangesOrRepaint(const TextScreen& screen, std::string& out) {
  const bool keeping = anyKept();
  const WriteState start = writeState();
  const std::size_t before = out.size();
  drawChanges(screen, out);
  const std::size_t changes = out.size() - before;
  if (changes <= kWorthARepaint || keeping || repaintAtLeast(screen) >= changes) return;
  const WriteState afterChanges = writeState();
  restore(start);
  std::string full;
  // Room for the changes' length and most of the row the trial stops in.
  full.reserve(changes + kWorthARepaint);
  const int reached = repaint(screen, full, changes);
  if (full.size() < changes) {
    out.replace(before, std::string::npos, full);
    return;
  }
  restore(afterChanges);
  for (int r = reached; r < layout_.visibleRows; ++r) {
    std::memcpy(front_[r].data(), &screen.cell(r + 1, 1), sizeof(Cell) * layout_.visibleColumns);
    rowUnknown_[r] = false;
  }
}

bool ScreenWriter::showsOnlyKeptScreen() const {
  if (keptWidth_ != 0) return true;
  return valid_ && std::all_of(kept_.begin(), kept_.end(), [](const auto& row) { return row.all(); });
}

bool ScreenWriter::anyKept() const {
  return std::any_of(kept_.begin(), kept_.end(), [](const auto& row) { return row.any(); });
}

int ScreenWriter::repaint(const TextScreen& screen, std::string& out, std::size_t limit) {
  const bool mono = profile_.depth == ColourDepth::Monochrome;
  Pen clear;
  if (!mono) {
    // The PC's blank is grey on the background: a terminal that erases in
    // the foreground in force too then has the PC's blank everywhere.
    clear.foreground = 7;
    clear.background = border_;
  }
  penKnown_ = false;  // start from a reset: nothing else is certain
  setPen(clear, out);
  for (auto& row : kept_) row.reset();
  ownForeground_ = {};
  if (!mono && !profile_.backColourErase) {
    // An erase would fill with the terminal's own background: every cell
    // of the window is written instead, margins and grid.
    paintBorder(out);
    rowUnknown_.fill(true);
    return drawChanges(screen, out, limit);
  }
  out += kClearAll;
  // What the clear left in the grid, where a cell can say it.
  if (const std::optional<Cell> blank = clearedCell()) {
    for (auto& row : front_) row.fill(*blank);
    rowUnknown_.fill(false);
  } else {
    rowUnknown_.fill(true);
  }
  return drawChanges(screen, out, limit);
}

std::optional<Cell> ScreenWriter::clearedCell() const {
  const bool mono = profile_.depth == ColourDepth::Monochrome;
  if (!mono && (!profile_.backColourErase || border_ >= 8)) return std::nullopt;
  Cell blank;
  blank.code = 32;
  blank.attribute.bits = std::uint8_t(mono ? 7 : (border_ << 4) | 7);
  return blank;
}

std::size_t ScreenWriter::repaintAtLeast(const TextScreen& screen) const {
  // Every glyph and companion written is a byte at least.
  const int cw = layout_.cellWidth;
  const std::optional<Cell> blank = clearedCell();
  if (!blank) return static_cast<std::size_t>(layout_.visibleRows * layout_.visibleColumns * cw);
  std::size_t bytes = kClearAll.size();
  for (int r = 1; r <= layout_.visibleRows; ++r) {
    const Cell* cells = &screen.cell(r, 1);
    for (int c = 0; c < layout_.visibleColumns; ++c) {
      if (!looksSame(*blank, cells[c])) bytes += static_cast<std::size_t>(cw);
    }
  }
  return bytes;
}

void ScreenWriter::writeBlanks(int count, std::string& out) {
  if (count <= 0) return;
  out.append(static_cast<std::size_t>(count), ' ');
  cursorColumn_ += count;
  // The last column leaves the terminal's wrap state in doubt.
  if (cursorColumn_ >= size_.columns) rowKnown_ = columnKnown_ = false;
}

void ScreenWriter::paintBorder(std::string& out) {
  if (profile_.depth == ColourDepth::Monochrome) return;
  Pen pen = penKnown_ ? pen_ : Pen{};
  if (pen.foreground < 0) pen.foreground = 7;
  pen.background = border_;
  setPen(pen, out);  // erasing fills with the background in force
  const int gridTop = layout_.top;
  const int gridBottom = layout_.top + TextScreen::kRows;
  const int right = layout_.left + gridWidth_ * layout_.cellWidth;
  if (!profile_.backColourErase) {
    for (int r = 0; r < size_.rows; ++r) {
      if (r < gridTop || r >= gridBottom) {
        moveTo(r, 0, nullptr, out);
        writeBlanks(size_.columns, out);
        continue;
      }
      if (layout_.left > 0) {
        moveTo(r, 0, nullptr, out);
        writeBlanks(layout_.left, out);
      }
      if (right < size_.columns) {
        moveTo(r, right, nullptr, out);
        writeBlanks(size_.columns - right, out);
      }
    }
    return;
  }
  for (int r = 0; r < size_.rows; ++r) {
    if (r < gridTop || r >= gridBottom) {
      moveTo(r, 0, nullptr, out);
      out += "\x1b[2K";
      continue;
    }
    if (layout_.left > 0) {
      moveTo(r, layout_.left - 1, nullptr, out);
      out += "\x1b[1K";
    }
    if (right < size_.columns) {
      moveTo(r, right, nullptr, out);
      out += "\x1b[K";
    }
  }
}

void ScreenWriter::showNotice(std::string& out) {
  std::string text = "needs ";
  appendInt(text, layout_.neededColumns);
  text += "\u00D7";
  appendInt(text, layout_.neededRows);
  text += ", window is ";
  appendInt(text, size_.columns);
  text += "\u00D7";
  appendInt(text, size_.rows);

  penKnown_ = false;
  setPen(Pen{}, out);
  out += kClearAll;
  for (auto& row : kept_) row.reset();
  if (size_.columns <= 0 || size_.rows <= 0) return;
  // Cut to the terminal's width, counting characters, not bytes.
  std::string shown;
  int length = 0;
  for (std::size_t i = 0; i < text.size() && length < size_.columns;) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    shown.append(text, i, n);
    i += n;
    ++length;
  }
  rowKnown_ = columnKnown_ = false;
  moveTo((size_.rows - 1) / 2, (size_.columns - length) / 2, nullptr, out);
  out += shown;
  rowKnown_ = columnKnown_ = false;
}

bool ScreenWriter::moveToCursor(const TextScreen& screen, std::string& out) {
  const int row = screen.cursorRow() - 1;
  const int column = screen.cursorColumn() - 1;
  if (row < 0 || row >= layout_.visibleRows || column < 0 || column >= layout_.visibleColumns) return false;
  moveTo(layout_.top + row, layout_.left + column * layout_.cellWidth, &screen.cell(row + 1, 1),
         out);
  return true;
}

void ScreenWriter::parkCursor(const TextScreen& screen, std::string& out) {
  if (valid_ && !noticeShown_) moveToCursor(screen, out);
}

void ScreenWriter::placeCursor(const TextScreen& screen, std::string& out) {
  // Terminals that draw the cursor in the colour of its cell's text show it
  // only where that cell has the model's foreground: a blank written in
  // another, or only erased, is written again in its own.
  const int row = screen.cursorRow() - 1;
  const int column = screen.cursorColumn() - 1;
  if (profile_.depth != ColourDepth::Monochrome && row >= 0 && row < layout_.visibleRows &&
      column >= 0 && column < layout_.visibleColumns && !kept_[row][column]) {
    const Cell* cells = &screen.cell(row + 1, 1);
    if (isBlank(cells[column].code) && !ownForeground_[row][column]) {
      drawCell(kept_[row].any() ? nullptr : cells, cells, column, row, out, true);
    }
  }
  if (!moveToCursor(screen, out)) return;
  if (!cursorVisibleKnown_ || !cursorVisible_) out += kShowCursor;
  cursorVisible_ = cursorVisibleKnown_ = true;
}

void ScreenWriter::render(const TextScreen& screen, TerminalSize size, std::string& out) {
  const std::size_t start = out.size();
  const bool sync = profile_.synchronizedOutput;
  if (sync) out += kBeginSync;
  const Layout layout = layoutFor(screen.width(), size, clipping_);
  const bool sameGeometry = size == size_ && screen.width() == gridWidth_;
  const bool shown = layout.fits && screen.cursorShown();

  if (!shown && (!cursorVisibleKnown_ || cursorVisible_)) {
    out += kHideCursor;
    cursorVisible_ = false;
    cursorVisibleKnown_ = true;
  }

  if (!layout.fits) {
    if (!noticeShown_ || !sameGeometry) {
      size_ = size;
      gridWidth_ = screen.width();
      layout_ = layout;
      showNotice(out);
      noticeShown_ = true;
      valid_ = false;
    }
  } else if (!valid_ || !sameGeometry) {
    size_ = size;
    gridWidth_ = screen.width();
    layout_ = layout;
    border_ = screen.border();
    if (keptWidth_ == screen.width() && !valid_ && !allWritten(screen)) {
      // The terminal still shows what it showed before the program came.
      for (auto& row : front_) row.fill(Cell{});
      rowUnknown_.fill(false);
      for (auto& row : kept_) row.set();
      ownForeground_ = {};
      penKnown_ = false;
      rowKnown_ = columnKnown_ = false;
      drawChanges(screen, out);
    } else {
      repaint(screen, out);
    }
    keptWidth_ = 0;
    valid_ = true;
    noticeShown_ = false;
  } else {
    if (screen.border() != border_) {
      border_ = screen.border();
      paintBorder(out);
    }
    if (&screen != lastScreen_ || screen.revision() != lastRevision_) drawChangesOrRepaint(screen, out);
  }
  lastScreen_ = &screen;
  lastRevision_ = screen.revision();

  if (shown) placeCursor(screen, out);

  if (!sync) return;
  const std::size_t body = out.size() - start - kBeginSync.size();
  if (body < kSmallFrame || !profile_.synchronizedOutput) {
    out.erase(start, kBeginSync.size());
  } else {
    out += kEndSync;
  }
}

}  // namespace console::terminal
