// The key decoder: a small state machine over the input bytes.
//
// Decisions worth knowing:
// - One key pressed is one keystroke. ESC followed by any byte within the
//   timeout is Alt with that key: the enhanced keyboard's Alt code where the
//   PC has one (Alt-1 120, Alt-Enter 28, Alt-Backspace 14, ...), otherwise
//   kNoPcKey. ESC ESC is Alt-Esc, or Alt held on the sequence after it
//   (ESC ESC [ D is Alt-Left).
// - A key the PC has no keystroke for is kNoPcKey, both codes 0: Shift with
//   a cursor or editing key (the PC reports those as the plain key, which
//   would let Shift-Left erase), F13 and up, Menu, Alt with a character
//   beyond ASCII, a typed character whose code page 437 position is a
//   control code (1-31, 127: ♪ ← ◘ ...), and any complete CSI or SS3
//   sequence the tables below do not know. The line editor ignores it and
//   the caption loop ends on it.
// - Not keys, and so dropped: the terminal's reports (anything with a
//   private marker or intermediate bytes, mouse reports, focus in and out,
//   bracketed-paste markers, device status answers), and sequences cut
//   short by a byte that cannot continue them; that byte is then decoded
//   afresh, so a key typed after garbage is not lost.
// - The timeout runs from the arrival of the last byte of a pending
//   sequence, not of its ESC, so a sequence trickling in over a slow link
//   still decodes as long as no gap reaches kEscapeTimeout. A pending
//   sequence whose time is up (or that finish() settles) becomes: a lone
//   ESC -> the Esc key; ESC ESC -> Alt-Esc; ESC [ and ESC O with nothing
//   after them -> Alt-[ and Alt-O; anything else incomplete -> dropped.
// - Modifiers of CSI and SS3 keys count, Alt before Ctrl before Shift, as
//   the PC's own tables rank them.
// - Plain (non-extended) keystrokes carry scan code 0; only the character
//   code matters for them.
#include "console/terminal/key_decoder.h"

#include <array>
#include <utility>

#include "console/cp437.h"

namespace console::terminal {
namespace {

// Longest CSI or SS3 kept, counting ESC and the introducer; longer ones are
// consumed to their final byte and become kNoPcKey.
constexpr std::size_t kMaxSequence = 32;
constexpr std::size_t kMaxCollected = kMaxSequence - 2;

constexpr unsigned char kEsc = 0x1B;
constexpr KeyStroke kEscKey{27, 0};
constexpr KeyStroke kEnterKey{13, 0};
constexpr KeyStroke kBackspaceKey{8, 0};

constexpr KeyStroke extended(std::uint8_t scanCode) { return KeyStroke{0, scanCode}; }
constexpr KeyStroke typed(unsigned char c) { return KeyStroke{c, 0}; }

// The enhanced keyboard's Alt codes that are not Alt with a character.
constexpr KeyStroke kAltEsc = extended(1);
constexpr KeyStroke kAltBackspace = extended(14);
constexpr KeyStroke kAltEnter = extended(28);
constexpr KeyStroke kAltTab = extended(165);
// The Space key's scan code. The PC types a blank for Alt-Space; here it is
// extended, so that no Alt combination ever types into a reply.
constexpr KeyStroke kAltSpace = extended(57);
constexpr KeyStroke kAltLeftBracket = extended(26);
constexpr KeyStroke kAltO = extended(24);

// What a key gives alone and with each modifier.
struct PcCodes {
  KeyStroke plain, shift, ctrl, alt;
};

// Cursor and editing keys: Shift gives no code of its own (see above).
constexpr PcCodes editing(std::uint8_t plain, std::uint8_t ctrl, std::uint8_t alt) {
  return {extended(plain), kNoPcKey, extended(ctrl), alt == 0 ? kNoPcKey : extended(alt)};
}
constexpr PcCodes kUp = editing(scan::kUp, 141, 152);
constexpr PcCodes kDown = editing(scan::kDown, 145, 160);
constexpr PcCodes kRight = editing(scan::kRight, 116, 157);
constexpr PcCodes kLeft = editing(scan::kLeft, 115, 155);
constexpr PcCodes kHome = editing(scan::kHome, 119, 151);
constexpr PcCodes kEnd = editing(scan::kEnd, 117, 159);
constexpr PcCodes kPageUp = editing(scan::kPageUp, 132, 153);
constexpr PcCodes kPageDown = editing(scan::kPageDown, 118, 161);
constexpr PcCodes kInsert = editing(scan::kInsert, 146, 162);
constexpr PcCodes kDelete = editing(scan::kDelete, 147, 163);
constexpr PcCodes kCentre = editing(76, 143, 0);  // keypad 5 without Num Lock

// F1-F10 (n = 0-9): 59-68, Shift 84-93, Ctrl 94-103, Alt 104-113.
constexpr PcCodes function(int n) {
  const auto at = [n](int first) { return extended(static_cast<std::uint8_t>(first + n)); };
  return {at(scan::kF1), at(84), at(94), at(104)};
}
constexpr PcCodes kF11{extended(scan::kF11), extended(135), extended(137), extended(139)};
constexpr PcCodes kF12{extended(scan::kF12), extended(136), extended(138), extended(140)};
constexpr PcCodes kBackTab{extended(15), extended(15), extended(148), kAltTab};

// The keypad in application mode types what its keys show.
constexpr PcCodes keypad(char c, KeyStroke ctrl = kNoPcKey, KeyStroke alt = kNoPcKey) {
  return {typed(static_cast<unsigned char>(c)), typed(static_cast<unsigned char>(c)), ctrl, alt};
}
constexpr PcCodes kKeypadEnter{kEnterKey, kEnterKey, typed(10), extended(166)};

// Modifier bits as xterm counts them in the parameter (value - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

// Introducers: '[' CSI, 'O' SS3, 'L' the Linux console's ESC [ [.
struct KeyEntry {
  char introducer;
  int number;  // CSI n ~: the key's number; 0 for the other finals
  unsigned char final;
  PcCodes codes;
  int modifiers = 0;  // held by the sequence itself (rxvt's shifted arrows)
};

// clang-format off
constexpr KeyEntry kKeys[] = {
  // Cursor keys, normal (CSI) and application (SS3) mode; xterm, tmux, Linux.
  {'[', 0, 'A', kUp},    {'O', 0, 'A', kUp},
  {'[', 0, 'B', kDown},  {'O', 0, 'B', kDown},
  {'[', 0, 'C', kRight}, {'O', 0, 'C', kRight},
  {'[', 0, 'D', kLeft},  {'O', 0, 'D', kLeft},
  {'[', 0, 'H', kHome},  {'O', 0, 'H', kHome},
  {'[', 0, 'F', kEnd},   {'O', 0, 'F', kEnd},
  // Keypad 5: xterm (CSI E, SS3 E) and the Linux console (CSI G).
  {'[', 0, 'E', kCentre}, {'O', 0, 'E', kCentre}, {'[', 0, 'G', kCentre},
  // rxvt sends shifted cursor keys as CSI a-d and control ones as SS3 a-d.
  {'[', 0, 'a', kUp, kShift},    {'O', 0, 'a', kUp, kCtrl},
  {'[', 0, 'b', kDown, kShift},  {'O', 0, 'b', kDown, kCtrl},
  {'[', 0, 'c', kRight, kShift}, {'O', 0, 'c', kRight, kCtrl},
  {'[', 0, 'd', kLeft, kShift},  {'O', 0, 'd', kLeft, kCtrl},
  // Editing keys: CSI n ~ (VT220 style); rxvt's ^ @ $ finals are folded
  // into ~ with their modifiers before the look-up.
  {'[', 1, '~', kHome},   {'[', 7, '~', kHome},
  {'[', 2, '~', kInsert}, {'[', 3, '~', kDelete},
  {'[', 4, '~', kEnd},    {'[', 8, '~', kEnd},
  {'[', 5, '~', kPageUp}, {'[', 6, '~', kPageDown},
  // Function keys: SS3 P-S and CSI P-S (xterm with modifiers) for F1-F4,
  // CSI 11~-24~ for F1-F12, the Linux console's ESC [ [ A-E for F1-F5.
  {'O', 0, 'P', function(0)}, {'[', 0, 'P', function(0)},
  {'O', 0, 'Q', function(1)}, {'[', 0, 'Q', function(1)},
  {'O', 0, 'R', function(2)}, {'[', 0, 'R', function(2)},
  {'O', 0, 'S', function(3)}, {'[', 0, 'S', function(3)},
  {'[', 11, '~', function(0)}, {'[', 12, '~', function(1)},
  {'[', 13, '~', function(2)}, {'[', 14, '~', function(3)},
  {'[', 15, '~', function(4)}, {'[', 17, '~', function(5)},
  {'[', 18, '~', function(6)}, {'[', 19, '~', function(7)},
  {'[', 20, '~', function(8)}, {'[', 21, '~', function(9)},
  {'[', 23, '~', kF11},        {'[', 24, '~', kF12},
  {'L', 0, 'A', function(0)}, {'L', 0, 'B', function(1)},
  {'L', 0, 'C', function(2)}, {'L', 0, 'D', function(3)},
  {'L', 0, 'E', function(4)},
  {'[', 0, 'Z', kBackTab},
  {'O', 0, 'M', kKeypadEnter},
  {'O', 0, 'o', keypad('/', extended(149), extended(164))},
  {'O', 0, 'j', keypad('*', extended(150), extended(55))},
  {'O', 0, 'm', keypad('-', extended(142), extended(74))},
  {'O', 0, 'k', keypad('+', extended(144), extended(78))},
  {'O', 0, 'X', keypad('=')}, {'O', 0, 'l', keypad(',')}, {'O', 0, 'n', keypad('.')},
  {'O', 0, 'p', keypad('0')}, {'O', 0, 'q', keypad('1')}, {'O', 0, 'r', keypad('2')},
  {'O', 0, 's', keypad('3')}, {'O', 0, 't', keypad('4')}, {'O', 0, 'u', keypad('5')},
  {'O', 0, 'v', keypad('6')}, {'O', 0, 'w', keypad('7')}, {'O', 0, 'x', keypad('8')},
  {'O', 0, 'y', keypad('9')},
};

// PC scan codes of the letter keys, for Alt with a letter; 'a' first.
constexpr std::array<std::uint8_t, 26> kAltLetterScan = {
  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// Alt with the other printable keys of the main block, by the character the
// key types unshifted or shifted (a US layout, as terminals send them).
struct AltSymbol {
  char unshifted, shifted;
  std::uint8_t scan;
};
constexpr AltSymbol kAltSymbols[] = {
  {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124},
  {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129},
  {'-', '_', 130}, {'=', '+', 131}, {'[', '{', 26},  {']', '}', 27},  {';', ':', 39},
  {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43}, {',', '<', 51},  {'.', '>', 52},
  {'/', '?', 53},
};
// clang-format on

constexpr bool isParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool isIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool isFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
constexpr bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
constexpr bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// Alt with a printable ASCII character.
KeyStroke altPrintable(unsigned char b) {
  if (b >= 'a' && b <= 'z') return extended(kAltLetterScan[b - 'a']);
  if (b >= 'A' && b <= 'Z') return extended(kAltLetterScan[b - 'A']);
  if (b == ' ') return kAltSpace;
  for (const AltSymbol& s : kAltSymbols)
    if (b == static_cast<unsigned char>(s.unshifted) || b == static_cast<unsigned char>(s.shifted))
      return extended(s.scan);
  return kNoPcKey;
}

KeyStroke withModifiers(const PcCodes& codes, int modifiers) {
  if (modifiers & (kAlt | kMeta)) return codes.alt;
  if (modifiers & kCtrl) return codes.ctrl;
  if (modifiers & kShift) return codes.shift;
  return codes.plain;
}

// The numeric parameters of a CSI or SS3 body of digits, ';' and ':'. Only
// the leading number of a parameter counts (kitty's 5:1 is 5); values
// saturate, so an absurd one still reads as some number.
struct Parameters {
  static constexpr int kKept = 4;
  std::array<int, kKept> value{};  // 0 where absent or empty
  int count = 0;                   // parameters present, empty ones included
};

std::optional<Parameters> parseParameters(std::string_view body) {
  Parameters p;
  if (body.empty()) return p;
  p.count = 1;
  bool subParameter = false;
  for (char c : body) {
    if (c == ';') {
      ++p.count;
      subParameter = false;
    } else if (c == ':') {
      subParameter = true;
    } else if (isDigit(static_cast<unsigned char>(c))) {
      if (subParameter || p.count > Parameters::kKept) continue;
      int& v = p.value[static_cast<std::size_t>(p.count - 1)];
      v = v >= 100000 ? v : v * 10 + (c - '0');
    } else {
      return std::nullopt;  // a private marker: a report, not a key
    }
  }
  return p;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Millis now, std::vector<KeyStroke>& out) {
  // Bytes arriving after the timeout cannot continue what was pending.
  expire(now, out);
  for (char c : bytes) decode(static_cast<unsigned char>(c), now, out);
}

void KeyDecoder::expire(Millis now, std::vector<KeyStroke>& out) {
  if (auto due = deadline(); due && now >= *due) settle(out);
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  if (state_ == State::kGround) return std::nullopt;
  if (state_ == State::kCsi && (statusReportsDue_ > 0 || cursorReportsDue_ > 0)) return lastArrival_ + kAnswerTimeout;
  return lastArrival_ + kEscapeTimeout;
}

void KeyDecoder::finish(std::vector<KeyStroke>& out) {
  settle(out);
  carriageReturnAt_.reset();
}

std::optional<CursorReport> KeyDecoder::takeCursorReport() {
  if (cursorReports_.empty()) return std::nullopt;
  const CursorReport report = cursorReports_.front();
  cursorReports_.erase(cursorReports_.begin());
  return report;
}

void KeyDecoder::reset() {
  state_ = State::kGround;
  alt_ = false;
  sequence_.clear();
  sequenceLength_ = 0;
  mouseBytesLeft_ = 0;
  utf8Left_ = 0;
}

void KeyDecoder::settle(std::vector<KeyStroke>& out) {
  switch (state_) {
    case State::kEscape: out.push_back(kEscKey); break;
    case State::kEscEsc: out.push_back(kAltEsc); break;
    case State::kCsi:
      if (sequenceLength_ == 0) out.push_back(kAltLeftBracket);
      break;
    case State::kSs3:
      // ESC O alone is what a terminal sends for Alt-Shift-O.
      if (sequenceLength_ == 0) out.push_back(kAltO);
      break;
    case State::kConsoleFn:
      // ESC [ [: Alt-[ and then [.
      out.push_back(kAltLeftBracket);
      out.push_back(typed('['));
      break;
    case State::kUtf8:
      // Alt was held on a character cut short: still one key pressed.
      if (alt_) out.push_back(kNoPcKey);
      break;
    case State::kGround:
    case State::kMouse:
      break;
  }
  reset();
}

void KeyDecoder::collect(unsigned char byte) {
  if (sequenceLength_ < kMaxCollected) sequence_.push_back(static_cast<char>(byte));
  if (sequenceLength_ <= kMaxCollected) ++sequenceLength_;  // saturates one past the cap
}

void KeyDecoder::decode(unsigned char byte, Millis now, std::vector<KeyStroke>& out) {
  lastArrival_ = now;
  switch (state_) {
    case State::kGround:
      ground(byte, now, out);
      return;

    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte == kEsc) {
        state_ = State::kEscEsc;
      } else {
        reset();
        altWith(byte, now, out);
      }
      return;

    case State::kEscEsc:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        alt_ = true;
      } else {
        out.push_back(kAltEsc);
        reset();
        ground(byte, now, out);
      }
      return;

    case State::kCsi:
      if (byte == '$' && sequenceLength_ > 0 && sequence_.find_first_not_of("0123456789") == std::string::npos) {
        // rxvt's Shift with an editing key: CSI n $.
        finishSequence('[', byte, out);
      } else if (isParameter(byte) || isIntermediate(byte)) {
        collect(byte);
      } else if (isFinal(byte)) {
        if (sequenceLength_ == 0 && byte == '[') {
          state_ = State::kConsoleFn;
        } else if (sequenceLength_ == 0 && byte == 'M') {
          state_ = State::kMouse;
          mouseBytesLeft_ = 3;
        } else {
          finishSequence('[', byte, out);
        }
      } else {
        settle(out);
        ground(byte, now, out);
      }
      return;

    case State::kConsoleFn:
      if (byte >= 0x20 && byte <= 0x7E) {
        finishSequence('L', byte, out);
      } else {
        reset();
        ground(byte, now, out);
      }
      return;

    case State::kSs3:
      if (isParameter(byte) || isIntermediate(byte)) {
        collect(byte);
      } else if (isFinal(byte)) {
        finishSequence('O', byte, out);
      } else {
        settle(out);
        ground(byte, now, out);
      }
      return;

    case State::kMouse:
      // Raw report bytes (button, column, row): any value, all dropped.
      if (--mouseBytesLeft_ == 0) reset();
      return;

    case State::kUtf8:
      if (!isContinuation(byte)) {
        settle(out);
        ground(byte, now, out);
        return;
      }
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      if (--utf8Left_ > 0) return;
      finishUtf8(out);
      return;
  }
}

void KeyDecoder::finishUtf8(std::vector<KeyStroke>& out) {
  const bool alt = alt_;
  reset();
  // Overlong forms, surrogates and values past U+10FFFF are not text.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = codePoint_ >= kMinimum[utf8Length_] && codePoint_ <= 0x10FFFF &&
                     !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
  if (alt) {
    // The PC has no Alt code for a character beyond ASCII.
    out.push_back(kNoPcKey);
    return;
  }
  if (!valid) return;
  const auto code = codeOfCodePoint(codePoint_);
  // A character typed as text is never a control code: ♪ is not Enter.
  if (!code || *code < 32 || *code == 127) {
    out.push_back(kNoPcKey);
  } else {
    out.push_back(typed(*code));
  }
}

// ESC and then `byte` within the timeout: Alt with that key.
void KeyDecoder::altWith(unsigned char byte, Millis now, std::vector<KeyStroke>& out) {
  if (byte >= 0x20 && byte < 0x7F) {
    out.push_back(altPrintable(byte));
  } else if (byte == '\r') {
    out.push_back(kAltEnter);
    carriageReturnAt_ = now;  // from a pipe, ESC CR LF is still one key
  } else if (byte == '\n') {
    out.push_back(inputIsTerminal_ ? kNoPcKey : kAltEnter);
  } else if (byte == '\t') {
    out.push_back(kAltTab);
  } else if (byte == 0x7F || byte == 0x08) {
    out.push_back(kAltBackspace);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    // Alt with a character beyond ASCII: one key once its UTF-8 is complete.
    ground(byte, now, out);
    alt_ = true;
  } else {
    // Ctrl-Alt with a letter, Alt with a stray byte: no PC keystroke.
    out.push_back(kNoPcKey);
  }
}

void KeyDecoder::ground(unsigned char byte, Millis now, std::vector<KeyStroke>& out) {
  std::optional<Millis> carriageReturnAt = carriageReturnAt_;
  carriageReturnAt_.reset();
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte == '\r') {
    out.push_back(kEnterKey);
    carriageReturnAt_ = now;
  } else if (byte == '\n') {
    if (inputIsTerminal_) {
      out.push_back(typed(10));  // Ctrl-J, which the line editor ignores
    } else if (!carriageReturnAt || now - *carriageReturnAt >= kEscapeTimeout) {
      // From a pipe LF ends the line; the LF of a CR LF pair is part of the
      // same Enter.
      out.push_back(kEnterKey);
    }
  } else if (byte == 0x7F || byte == 0x08) {
    out.push_back(kBackspaceKey);
  } else if (byte == 0x00) {
    // Ctrl-@ (Ctrl-Space): the PC reports it as extended key 3.
    out.push_back(extended(3));
  } else if (byte < 0x80) {
    out.push_back(typed(byte));
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::kUtf8;
    utf8Length_ = 2;
    codePoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::kUtf8;
    utf8Length_ = 3;
    codePoint_ = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::kUtf8;
    utf8Length_ = 4;
    codePoint_ = byte & 0x07;
  }
  // Any other byte of 0x80 or more cannot start UTF-8 text: dropped.
  if (state_ == State::kUtf8) utf8Left_ = utf8Length_ - 1;
}

void KeyDecoder::finishSequence(char introducer, unsigned char final, std::vector<KeyStroke>& out) {
  const bool tooLong = sequenceLength_ > kMaxCollected;
  const bool alt = alt_;
  const std::string body = std::move(sequence_);
  reset();
  // Intermediates make a control function or a report, never a key.
  for (char c : body)
    if (isIntermediate(static_cast<unsigned char>(c))) return;
  const std::optional<Parameters> parsed = parseParameters(body);
  if (!parsed) return;  // a private marker: mouse, device attributes, ...
  const Parameters& p = *parsed;
  const auto emit = [&](KeyStroke key) { out.push_back(key); };

  if (introducer == '[') {
    // Device status: the answer to CSI 5 n counts, and no CSI n is a key.
    // An ESC before an answer was the Esc key: the answer to a request sent
    // while it was pending came within its timeout.
    if (final == 'n') {
      if (alt) emit(kEscKey);
      if (body == "0" || body == "3") {
        ++statusReports_;
        if (statusReportsDue_ > 0) --statusReportsDue_;
      }
      return;
    }
    // A report while one is due; otherwise only CSI 1 ; m R is a key.
    if (final == 'R' && p.count == 2 && p.value[0] > 0 && p.value[1] > 0 &&
        (cursorReportsDue_ > 0 || p.value[0] != 1 || p.value[1] < 2)) {
      if (alt) emit(kEscKey);
      if (cursorReportsDue_ > 0) --cursorReportsDue_;
      cursorReports_.push_back({p.value[0], p.value[1]});
      return;
    }
    // Focus in and out, and the markers around a bracketed paste.
    if ((final == 'I' || final == 'O') && body.empty()) return;
    if (final == '~' && p.count == 1 && (p.value[0] == 200 || p.value[0] == 201)) return;
  }
  // A complete sequence too long to have been read whole is no key we know.
  if (tooLong) return emit(kNoPcKey);

  // Which key (CSI n ~), and the parameter that carries its modifiers.
  int number = 0;
  int modifier = 0;
  unsigned char look = final;
  if (introducer == '[' && (final == '~' || final == '^' || final == '@' || final == '$')) {
    if (p.count > 2) return emit(kNoPcKey);
    number = p.value[0];
    modifier = p.value[1];
    look = '~';
  } else if (introducer == 'L') {
    if (p.count != 0) return emit(kNoPcKey);
  } else if (p.count == 1) {
    // CSI m A and SS3 m A (older xterm): the one parameter is the modifier.
    modifier = p.value[0];
  } else if (p.count == 2) {
    // CSI 1 ; m A: the leading 1 only carries the modifier.
    if (p.value[0] > 1) return emit(kNoPcKey);
    modifier = p.value[1];
  } else if (p.count > 2) {
    return emit(kNoPcKey);
  }
  // xterm counts 1 + the modifier bits; absent, 0 or 1 is none.
  if (modifier > 256) return emit(kNoPcKey);
  int modifiers = modifier > 1 ? modifier - 1 : 0;
  if (alt) modifiers |= kAlt;
  // rxvt's finals for Ctrl (^), Ctrl-Shift (@) and Shift ($).
  if (final == '^') modifiers |= kCtrl;
  if (final == '@') modifiers |= kCtrl | kShift;
  if (final == '$') modifiers |= kShift;

  for (const KeyEntry& entry : kKeys) {
    if (entry.introducer == introducer && entry.number == number && entry.final == look) {
      return emit(withModifiers(entry.codes, modifiers | entry.modifiers));
    }
  }
  emit(kNoPcKey);
}

}  // namespace console::terminal
