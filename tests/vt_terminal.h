// A small terminal for tests: CUP, CHA, SGR, ED 2, EL, ?25, ?2026 and
// UTF-8 text into a grid, with deferred wrap. Anything else is recorded as
// a fault, so a writer that sends what it should not is caught.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The PC text palette as 0xRRGGBB.
constexpr int kPc[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// What a terminal with the VGA palette shows for ANSI colours 0-15.
constexpr int kAnsi[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                           0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                           0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

inline int rgbOf256(int n) {
  if (n < 16) return kAnsi[n];
  if (n >= 232) {
    int v = 8 + 10 * (n - 232);
    return v << 16 | v << 8 | v;
  }
  const int level[6] = {0, 95, 135, 175, 215, 255};
  n -= 16;
  return level[n / 36] << 16 | level[(n / 6) % 6] << 8 | level[n % 6];
}

inline bool closeColour(int a, int b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(((a >> shift) & 255) - ((b >> shift) & 255)) > tolerance) return false;
  }
  return true;
}

// A small terminal: CUP, CHA, SGR, ED 2, EL, ?25, ?2026 and UTF-8 text into
// a grid, with deferred wrap. Anything else is recorded as a fault.
class VtTerminal {
 public:
  struct Cell {
    std::string glyph = " ";
    int fg = -1, bg = -1;  // 0xRRGGBB, -1 the default
    bool blink = false, reverse = false;
    bool written = false;  // by text, not only erased
  };

  // With `wholeTerminal` it also takes what the terminal layer sends around
  // the writer's frames: CR, status and cursor requests, the alternate screen.
  VtTerminal(int columns, int rows, bool wholeTerminal = false)
      : columns_(columns), rows_(rows), cells_(columns * rows), wholeTerminal_(wholeTerminal) {}

  // Like GNU screen: erasing fills with the terminal's own background.
  void withoutBackColourErase() { backColourErase_ = false; }

  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i + 1);
      } else if (b == '\r' && wholeTerminal_) {
        column_ = 0;
        wrapPending_ = false;
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        fault("control byte " + std::to_string(b));
        ++i;
      } else {
        std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        put(std::string(bytes.substr(i, n)));
        i += n;
      }
    }
  }

  const Cell& at(int row, int column) const { return cells_[row * columns_ + column]; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool sawColour() const { return sawColour_; }
  void forgetColour() { sawColour_ = false; }
  const std::vector<std::string>& faults() const { return faults_; }
  int cursorRequests() const { return cursorRequests_; }

 private:
  void fault(std::string what) { faults_.push_back(std::move(what)); }

  void put(std::string glyph) {
    if (wrapPending_) {
      wrapPending_ = false;
      column_ = 0;
      if (++row_ >= rows_) {
        fault("scrolled");
        row_ = rows_ - 1;
      }
      fault("relied on autowrap");
    }
    Cell& c = cells_[row_ * columns_ + column_];
    c.glyph = std::move(glyph);
    c.fg = fg_;
    c.bg = bg_;
    c.blink = blink_;
    c.reverse = reverse_;
    c.written = true;
    if (column_ == columns_ - 1) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
  }

  void erase(int row, int from, int to) {
    for (int c = from; c < to; ++c) {
      Cell& cell = cells_[row * columns_ + c];
      cell = Cell{};
      cell.bg = backColourErase_ ? bg_ : -1;
      cell.reverse = reverse_;
    }
  }

  std::size_t escape(std::string_view s, std::size_t i) {
    if (i >= s.size() || s[i] != '[') {
      fault("not CSI");
      return i;
    }
    ++i;
    bool question = false;
    if (i < s.size() && s[i] == '?') {
      question = true;
      ++i;
    }
    std::vector<int> p;
    std::string number;
    bool any = false;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
      if (s[i] == ';') {
        p.push_back(number.empty() ? -1 : std::stoi(number));
        number.clear();
      } else {
        number += s[i];
      }
      any = true;
      ++i;
    }
    if (any) p.push_back(number.empty() ? -1 : std::stoi(number));
    if (i >= s.size()) {
      fault("cut sequence");
      return i;
    }
    const char final = s[i++];
    auto arg = [&](std::size_t k) { return k < p.size() && p[k] > 0 ? p[k] : 1; };
    auto arg0 = [&](std::size_t k) { return k < p.size() && p[k] >= 0 ? p[k] : 0; };
    if (question) {
      const int mode = arg0(0);
      if (wholeTerminal_ && mode == 1049) return i;
      // The questions of the take-over: the keyboard protocol's flags, and
      // DECRQM for synchronized output.
      if (final == 'u' && p.empty()) return i;
      if (final == '$' && mode == 2026 && i < s.size() && s[i] == 'p') return i + 1;
      if ((final != 'h' && final != 'l') || (mode != 25 && mode != 2026)) fault("mode");
      if (mode == 25) cursorVisible_ = final == 'h';
      return i;
    }
    switch (final) {
      case 'H':
        row_ = std::min(arg(0), rows_) - 1;
        column_ = std::min(arg(1), columns_) - 1;
        wrapPending_ = false;
        break;
      case 'G':
        column_ = std::min(arg(0), columns_) - 1;
        wrapPending_ = false;
        break;
      case 'J':
        if (arg0(0) != 2) fault("ED other than 2");
        for (int r = 0; r < rows_; ++r) erase(r, 0, columns_);
        break;
      case 'K':
        if (arg0(0) == 0) erase(row_, column_, columns_);
        if (arg0(0) == 1) erase(row_, 0, column_ + 1);
        if (arg0(0) == 2) erase(row_, 0, columns_);
        break;
      case 'm':
        sgr(p.empty() ? std::vector<int>{0} : p);
        break;
      case 'n':
        if (!wholeTerminal_ || (arg0(0) != 5 && arg0(0) != 6)) fault("request");
        if (arg0(0) == 6) ++cursorRequests_;
        break;
      default:
        fault(std::string("final ") + final);
    }
    return i;
  }

  void sgr(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = p[k] < 0 ? 0 : p[k];
      if (v == 0) {
        fg_ = bg_ = -1;
        blink_ = reverse_ = false;
      } else if (v == 5 || v == 25) {
        blink_ = v == 5;
      } else if (v == 7 || v == 27) {
        reverse_ = v == 7;
      } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
        fg_ = kAnsi[v >= 90 ? v - 90 + 8 : v - 30];
        sawColour_ = true;
      } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
        bg_ = kAnsi[v >= 100 ? v - 100 + 8 : v - 40];
        sawColour_ = true;
      } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        (v == 38 ? fg_ : bg_) = rgbOf256(p[k + 2]);
        if (p[k + 2] < 16) fault("theme colour");
        k += 2;
        sawColour_ = true;
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        (v == 38 ? fg_ : bg_) = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
        k += 4;
        sawColour_ = true;
      } else {
        fault("SGR " + std::to_string(v));  // bold, defaults 39/49, ...
      }
    }
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  bool wrapPending_ = false;
  int fg_ = -1, bg_ = -1;
  bool blink_ = false, reverse_ = false;
  bool cursorVisible_ = true;
  bool sawColour_ = false;
  std::vector<std::string> faults_;
  bool wholeTerminal_ = false;
  bool backColourErase_ = true;
  int cursorRequests_ = 0;
};


}  // namespace testing_support
