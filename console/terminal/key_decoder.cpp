// The key decoder: a small state machine over the input bytes. Which
// keystroke a key gives is the PC's rule (console/pc_keys.h); this file only
// knows how terminals spell the keys.
//
// Decisions worth knowing:
// - One key pressed is one keystroke. ESC followed by any byte within the
//   timeout is Alt with that key. ESC ESC is Alt-Esc, or Alt held on the
//   sequence after it (ESC ESC [ D is Alt-Left).
// - A key the PC has no keystroke for is kNoPcKey: Shift with a cursor or
//   editing key, F13 and up, Menu, Alt with a character beyond ASCII, a
//   typed character whose code page 437 position is a control code, and any
//   complete CSI or SS3 sequence the table below does not know.
// - Keys in kitty's keyboard protocol (CSI code ; modifiers u), which a
//   program that crashed may have left on, are the keys they name; a key
//   let go is no keystroke. The protocol is never turned on or off here.
// - A byte that starts no character (a lone continuation byte, C0, C1,
//   F5-FF, a lead byte cut short) is one key with no PC code.
// - Not keys, and so dropped: the terminal's reports (anything with a
//   private marker or intermediate bytes, mouse reports, focus in and out,
//   bracketed-paste markers, device status answers), strings it sends (OSC,
//   DCS, APC, PM, SOS, up to BEL or ST), and sequences cut short by a byte
//   that cannot continue them; that byte is then decoded afresh, so a key
//   typed after garbage is not lost. ESC and a string's introducer alone
//   are Alt with that key, as any ESC and a key within the timeout.
// - The timeout runs from the arrival of the last byte of a pending
//   sequence, not of its ESC, so a sequence trickling in over a slow link
//   still decodes as long as no gap reaches kEscapeTimeout. A pending
//   sequence whose time is up (or that finish() settles) becomes: a lone
//   ESC -> the Esc key; ESC ESC -> Alt-Esc; ESC [ and ESC O with nothing
//   after them -> Alt-[ and Alt-O; anything else incomplete -> dropped.
#include "console/terminal/key_decoder.h"

#include <array>
#include <utility>

namespace console::terminal {
namespace {

using pc::Key;

// Longest CSI or SS3 kept, counting ESC and the introducer; longer ones are
// consumed to their final byte and become kNoPcKey.
constexpr std::size_t kMaxSequence = 32;
constexpr std::size_t kMaxCollected = kMaxSequence - 2;

constexpr unsigned char kEsc = 0x1B;
constexpr pc::Modifiers kAltHeld{.alt = true};

// Modifier bits as xterm counts them in the parameter (value - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

constexpr pc::Modifiers modifiersOf(int bits) {
  return {.shift = (bits & kShift) != 0, .ctrl = (bits & kCtrl) != 0, .alt = (bits & (kAlt | kMeta)) != 0};
}

// Introducers: '[' CSI, 'O' SS3, 'L' the Linux console's ESC [ [.
struct KeyEntry {
  char introducer;
  int number;  // CSI n ~: the key's number; 0 for the other finals
  unsigned char final;
  Key key;
  int modifiers = 0;  // held by the sequence itself (rxvt's shifted arrows)
  char keypad = 0;    // the application keypad's character keys, instead of `key`

  pc::PcCodes codes() const { return keypad != 0 ? pc::keypadCharacter(keypad) : pc::codesOf(key); }
};

constexpr KeyEntry typing(unsigned char final, char c) { return {'O', 0, final, Key::kEnter, 0, c}; }

// clang-format off
constexpr KeyEntry kKeys[] = {
  // Cursor keys, normal (CSI) and application (SS3) mode; xterm, tmux, Linux.
  {'[', 0, 'A', Key::kUp},    {'O', 0, 'A', Key::kUp},
  {'[', 0, 'B', Key::kDown},  {'O', 0, 'B', Key::kDown},
  {'[', 0, 'C', Key::kRight}, {'O', 0, 'C', Key::kRight},
  {'[', 0, 'D', Key::kLeft},  {'O', 0, 'D', Key::kLeft},
  {'[', 0, 'H', Key::kHome},  {'O', 0, 'H', Key::kHome},
  {'[', 0, 'F', Key::kEnd},   {'O', 0, 'F', Key::kEnd},
  // Keypad 5: xterm (CSI E, SS3 E) and the Linux console (CSI G).
  {'[', 0, 'E', Key::kCentre}, {'O', 0, 'E', Key::kCentre}, {'[', 0, 'G', Key::kCentre},
  // rxvt sends shifted cursor keys as CSI a-d and control ones as SS3 a-d.
  {'[', 0, 'a', Key::kUp, kShift},    {'O', 0, 'a', Key::kUp, kCtrl},
  {'[', 0, 'b', Key::kDown, kShift},  {'O', 0, 'b', Key::kDown, kCtrl},
  {'[', 0, 'c', Key::kRight, kShift}, {'O', 0, 'c', Key::kRight, kCtrl},
  {'[', 0, 'd', Key::kLeft, kShift},  {'O', 0, 'd', Key::kLeft, kCtrl},
  // Editing keys: CSI n ~ (VT220 style); rxvt's ^ @ $ finals are folded
  // into ~ with their modifiers before the look-up.
  {'[', 1, '~', Key::kHome},   {'[', 7, '~', Key::kHome},
  {'[', 2, '~', Key::kInsert}, {'[', 3, '~', Key::kDelete},
  {'[', 4, '~', Key::kEnd},    {'[', 8, '~', Key::kEnd},
  {'[', 5, '~', Key::kPageUp}, {'[', 6, '~', Key::kPageDown},
  // Function keys: SS3 P-S and CSI P-S (xterm with modifiers) for F1-F4,
  // CSI 11~-24~ for F1-F12, the Linux console's ESC [ [ A-E for F1-F5.
  {'O', 0, 'P', Key::kF1}, {'[', 0, 'P', Key::kF1},
  {'O', 0, 'Q', Key::kF2}, {'[', 0, 'Q', Key::kF2},
  {'O', 0, 'R', Key::kF3}, {'[', 0, 'R', Key::kF3},
  {'O', 0, 'S', Key::kF4}, {'[', 0, 'S', Key::kF4},
  {'[', 11, '~', Key::kF1}, {'[', 12, '~', Key::kF2},
  {'[', 13, '~', Key::kF3}, {'[', 14, '~', Key::kF4},
  {'[', 15, '~', Key::kF5}, {'[', 17, '~', Key::kF6},
  {'[', 18, '~', Key::kF7}, {'[', 19, '~', Key::kF8},
  {'[', 20, '~', Key::kF9}, {'[', 21, '~', Key::kF10},
  {'[', 23, '~', Key::kF11}, {'[', 24, '~', Key::kF12},
  {'L', 0, 'A', Key::kF1}, {'L', 0, 'B', Key::kF2},
  {'L', 0, 'C', Key::kF3}, {'L', 0, 'D', Key::kF4},
  {'L', 0, 'E', Key::kF5},
  // Back-tab is Shift-Tab.
  {'[', 0, 'Z', Key::kTab, kShift},
  // The keypad in application mode.
  {'O', 0, 'M', Key::kKeypadEnter},
  {'O', 0, 'o', Key::kKeypadSlash}, {'O', 0, 'j', Key::kKeypadStar},
  {'O', 0, 'm', Key::kKeypadMinus}, {'O', 0, 'k', Key::kKeypadPlus},
  typing('X', '='), typing('l', ','), typing('n', '.'),
  typing('p', '0'), typing('q', '1'), typing('r', '2'), typing('s', '3'), typing('t', '4'),
  typing('u', '5'), typing('v', '6'), typing('w', '7'), typing('x', '8'), typing('y', '9'),
};
// clang-format on

constexpr bool isParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool isIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool isFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
constexpr bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }
// ESC and these start a string: OSC ], DCS P, APC _, PM ^, SOS X.
constexpr bool isStringIntroducer(unsigned char b) {
  return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

// Strings longer than this are no reply of a terminal's.
constexpr int kMaxString = 4096;

// The numeric parameters of a CSI or SS3 body of digits, ';' and ':'. Of a
// parameter's ':' fields the first two are kept (kitty's 5:3 is the
// modifier 5 with event 3); values saturate, so an absurd one still reads
// as some number.
struct Parameters {
  static constexpr int kKept = 4;
  std::array<int, kKept> value{};   // 0 where absent or empty
  std::array<int, kKept> second{};  // the field after the first ':', 0 where absent
  std::array<int, kKept> fields{};  // how many ':' fields, 1 without any
  int count = 0;                    // parameters present, empty ones included
};

std::optional<Parameters> parseParameters(std::string_view body) {
  Parameters p;
  if (body.empty()) return p;
  p.count = 1;
  p.fields[0] = 1;
  for (char c : body) {
    const bool kept = p.count <= Parameters::kKept;
    const auto at = static_cast<std::size_t>(p.count - 1);
    if (c == ';') {
      if (++p.count <= Parameters::kKept) p.fields[static_cast<std::size_t>(p.count - 1)] = 1;
    } else if (c == ':') {
      if (kept) ++p.fields[at];
    } else if (isDigit(static_cast<unsigned char>(c))) {
      if (!kept || p.fields[at] > 2) continue;
      int& v = p.fields[at] == 1 ? p.value[at] : p.second[at];
      v = v >= 10'000'000 ? v : v * 10 + (c - '0');
    } else {
      return std::nullopt;  // a private marker: a report, not a key
    }
  }
  return p;
}

// Modifier bits of a key sequence's parameter (1 + the bits; absent, 0 or 1
// is none), as xterm and kitty count them. The lock states kitty adds (Caps
// Lock 64, Num Lock 128) are no modifiers.
constexpr int kCapsLock = 64;
constexpr int kNumLock = 128;
constexpr int modifierBits(int parameter) { return parameter > 1 ? (parameter - 1) & ~kNumLock : 0; }

// kitty's event type, in the modifier parameter's second field.
constexpr int kReleaseEvent = 3;

// kitty's codes for keys that have no character, in Unicode's private use
// area: what each gives, if it gives a keystroke at all.
std::optional<KeyStroke> kittyFunctionalKey(int code, pc::Modifiers held) {
  // Caps, Scroll and Num Lock, Pause, and the modifier keys alone: none, as
  // on the PC.
  if ((code >= 57358 && code <= 57360) || code == 57362 || (code >= 57441 && code <= 57454)) return std::nullopt;
  constexpr int kKeypad0 = 57399;
  if (code >= kKeypad0 && code < kKeypad0 + 10) {
    return pc::keypadCharacter(static_cast<char>('0' + code - kKeypad0)).with(held);
  }
  const auto key = [&](Key k) { return pc::keyStroke(k, held); };
  switch (code) {
    case 57409: return pc::keypadCharacter('.').with(held);
    case 57410: return key(Key::kKeypadSlash);
    case 57411: return key(Key::kKeypadStar);
    case 57412: return key(Key::kKeypadMinus);
    case 57413: return key(Key::kKeypadPlus);
    case 57414: return key(Key::kKeypadEnter);
    case 57415: return pc::keypadCharacter('=').with(held);
    case 57416: return pc::keypadCharacter(',').with(held);
    case 57417: return key(Key::kLeft);
    case 57418: return key(Key::kRight);
    case 57419: return key(Key::kUp);
    case 57420: return key(Key::kDown);
    case 57421: return key(Key::kPageUp);
    case 57422: return key(Key::kPageDown);
    case 57423: return key(Key::kHome);
    case 57424: return key(Key::kEnd);
    case 57425: return key(Key::kInsert);
    case 57426: return key(Key::kDelete);
    case 57427: return key(Key::kCentre);
    default:
      // Print Screen, Menu, F13 and up, the media keys: no PC code.
      return kNoPcKey;
  }
}

// A key in kitty's keyboard protocol: CSI code[:shifted[:base]] [; mods
// [:event]] [; text] u. The character the key types is the text reported
// with it, else its shifted form, else the key itself; Ctrl and Alt with it
// are the PC's, as from any terminal.
std::optional<KeyStroke> kittyKey(const Parameters& p, bool altBefore) {
  if (p.count < 1 || p.count > 3 || p.value[0] <= 0) return kNoPcKey;
  if (p.count >= 2 && p.second[1] == kReleaseEvent) return std::nullopt;
  const int parameter = p.count >= 2 ? p.value[1] : 1;
  if (parameter > 256) return kNoPcKey;
  const int bits = modifierBits(parameter) | (altBefore ? kAlt : 0);
  const bool capsLock = (bits & kCapsLock) != 0;
  const pc::Modifiers held = modifiersOf(bits);
  const int code = p.value[0];
  switch (code) {
    case 13: return pc::keyStroke(Key::kEnter, held);
    case 9: return pc::keyStroke(Key::kTab, held);
    case 8: case 127: return pc::keyStroke(Key::kBackspace, held);
    case 27: return pc::keyStroke(Key::kEscape, held);
    default: break;
  }
  if (code >= 0xE000 && code <= 0xF8FF) return kittyFunctionalKey(code, held);
  if (code < 0x20 || code == 0x7F || code > 0x10FFFF) return kNoPcKey;
  const auto c = static_cast<char32_t>(code);
  if (held.alt) return pc::altWith(c);
  if (held.ctrl) return pc::ctrlWith(c).value_or(kNoPcKey);
  char32_t typed = c;
  if (p.count == 3 && p.fields[2] == 1 && p.value[2] > 0) {
    typed = static_cast<char32_t>(p.value[2]);
  } else if (held.shift && p.second[0] > 0) {
    typed = static_cast<char32_t>(p.second[0]);
  } else if (c >= 'a' && c <= 'z') {
    if (held.shift != capsLock) typed = c - 'a' + 'A';
  } else if (held.shift) {
    typed = pc::shiftedOnUsLayout(c);
  }
  return pc::typedCharacter(typed);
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
  // A string under way is a reply, not typing: it may come in pieces.
  if (state_ == State::kString || state_ == State::kStringEsc) return lastArrival_ + kStringPatience;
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
  utf8_.reset();
}

void KeyDecoder::settle(std::vector<KeyStroke>& out) {
  switch (state_) {
    case State::kEscape: out.push_back(pc::kEsc); break;
    case State::kEscEsc: out.push_back(pc::keyStroke(Key::kEscape, kAltHeld)); break;
    case State::kCsi:
      if (sequenceLength_ == 0) out.push_back(pc::altWith('['));
      break;
    case State::kSs3:
      // ESC O alone is what a terminal sends for Alt-Shift-O.
      if (sequenceLength_ == 0) out.push_back(pc::altWith('O'));
      break;
    case State::kConsoleFn:
      // ESC [ [: Alt-[ and then [.
      out.push_back(pc::altWith('['));
      out.push_back(pc::character('['));
      break;
    case State::kUtf8:
      // A character cut short was still a key pressed.
      out.push_back(kNoPcKey);
      break;
    case State::kStringIntroducer:
      // ESC and the introducer alone: Alt with that key.
      out.push_back(pc::altWith(stringIntroducer_));
      break;
    case State::kString:
    case State::kStringEsc:
      // A string whose end never came is dropped.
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
      } else if (isStringIntroducer(byte)) {
        state_ = State::kStringIntroducer;
        stringIntroducer_ = static_cast<char>(byte);
      } else {
        reset();
        altWith(byte, now, out);
      }
      return;

    case State::kStringIntroducer:
      if (byte < 0x20 || byte >= 0x7F) {
        // A string starts with text: this was Alt with the introducer's key.
        out.push_back(pc::altWith(stringIntroducer_));
        reset();
        ground(byte, now, out);
        return;
      }
      // Text within the timeout: a string the terminal sends, not a key.
      state_ = State::kString;
      stringLength_ = 0;
      string(byte, now, out);
      return;

    case State::kString:
      string(byte, now, out);
      return;

    case State::kStringEsc:
      if (byte == '\\') {
        reset();  // ST: the string is complete
      } else {
        // Any other ESC ends the string and starts a sequence of its own.
        reset();
        state_ = State::kEscape;
        decode(byte, now, out);
      }
      return;

    case State::kEscEsc:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        alt_ = true;
      } else {
        out.push_back(pc::keyStroke(Key::kEscape, kAltHeld));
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
      switch (utf8_.feed(byte)) {
        case pc::Utf8Decoder::Step::kMore: return;
        case pc::Utf8Decoder::Step::kCharacter: finishUtf8(out); return;
        case pc::Utf8Decoder::Step::kMalformed:
          // Bytes that make no character were still a key pressed.
          reset();
          out.push_back(kNoPcKey);
          return;
        case pc::Utf8Decoder::Step::kCutShort:
          settle(out);
          ground(byte, now, out);
          return;
      }
      return;
  }
}

void KeyDecoder::finishUtf8(std::vector<KeyStroke>& out) {
  // The PC has no Alt code for a character beyond ASCII.
  out.push_back(alt_ ? kNoPcKey : pc::typedCharacter(utf8_.character()));
  reset();
}

// A byte of a string (OSC, DCS, APC, PM, SOS): all of it is dropped, up to
// BEL or ST, or CAN and SUB, which cancel it.
void KeyDecoder::string(unsigned char byte, Millis, std::vector<KeyStroke>&) {
  if (byte == 0x07 || byte == 0x18 || byte == 0x1A) {
    reset();
  } else if (byte == kEsc) {
    state_ = State::kStringEsc;
  } else if (++stringLength_ > kMaxString) {
    // Too long to be a reply: what follows is decoded afresh.
    reset();
  }
}

// ESC and then `byte` within the timeout: Alt with that key.
void KeyDecoder::altWith(unsigned char byte, Millis now, std::vector<KeyStroke>& out) {
  if (byte >= 0x20 && byte < 0x7F) {
    out.push_back(pc::altWith(byte));
  } else if (byte == '\r') {
    out.push_back(pc::keyStroke(Key::kEnter, kAltHeld));
    carriageReturnAt_ = now;  // from a pipe, ESC CR LF is still one key
  } else if (byte == '\n') {
    out.push_back(inputIsTerminal_ ? kNoPcKey : pc::keyStroke(Key::kEnter, kAltHeld));
  } else if (byte == '\t') {
    out.push_back(pc::keyStroke(Key::kTab, kAltHeld));
  } else if (byte == 0x7F || byte == 0x08) {
    out.push_back(pc::keyStroke(Key::kBackspace, kAltHeld));
  } else if (byte >= 0x80) {
    // Alt with a character beyond ASCII: one key once its UTF-8 is complete.
    ground(byte, now, out);
    if (state_ == State::kUtf8) alt_ = true;
  } else {
    // Ctrl-Alt with a letter: no PC keystroke.
    out.push_back(kNoPcKey);
  }
}

void KeyDecoder::ground(unsigned char byte, Millis now, std::vector<KeyStroke>& out) {
  std::optional<Millis> carriageReturnAt = carriageReturnAt_;
  carriageReturnAt_.reset();
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte == '\r') {
    out.push_back(pc::kEnter);
    carriageReturnAt_ = now;
  } else if (byte == '\n') {
    if (inputIsTerminal_) {
      out.push_back(*pc::ctrlWith('J'));  // which the line editor ignores
    } else if (!carriageReturnAt || now - *carriageReturnAt >= kEscapeTimeout) {
      // From a pipe LF ends the line; the LF of a CR LF pair is part of the
      // same Enter.
      out.push_back(pc::kEnter);
    }
  } else if (byte == 0x7F) {
    out.push_back(pc::kBackspace);
  } else if (byte < 0x20) {
    // The terminal sends Ctrl with a key as the control byte (Backspace as
    // Ctrl-H, Tab as Ctrl-I), and Ctrl-@ as NUL.
    out.push_back(*pc::ctrlWith(byte + 0x40));
  } else if (byte < 0x80) {
    out.push_back(pc::character(byte));
  } else if (utf8_.feed(byte) == pc::Utf8Decoder::Step::kMore) {
    state_ = State::kUtf8;
  } else {
    // A byte that starts no character (a lone continuation byte, C0, C1,
    // F5-FF: Latin-1 from a terminal set to it) is still a key pressed.
    out.push_back(kNoPcKey);
  }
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
      if (alt) emit(pc::kEsc);
      if (body == "0" || body == "3") {
        ++statusReports_;
        if (statusReportsDue_ > 0) --statusReportsDue_;
      }
      return;
    }
    // A report while one is due; otherwise only CSI 1 ; m R is a key.
    if (final == 'R' && p.count == 2 && p.value[0] > 0 && p.value[1] > 0 &&
        (cursorReportsDue_ > 0 || p.value[0] != 1 || p.value[1] < 2)) {
      if (alt) emit(pc::kEsc);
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
  if (introducer == '[' && final == 'u') {
    if (const std::optional<KeyStroke> key = kittyKey(p, alt)) emit(*key);
    return;
  }

  // Which key (CSI n ~), and the parameter that carries its modifiers.
  int number = 0;
  int modifierAt = -1;
  unsigned char look = final;
  if (introducer == '[' && (final == '~' || final == '^' || final == '@' || final == '$')) {
    if (p.count > 2) return emit(kNoPcKey);
    number = p.value[0];
    modifierAt = 1;
    look = '~';
  } else if (introducer == 'L') {
    if (p.count != 0) return emit(kNoPcKey);
  } else if (p.count == 1) {
    // CSI m A and SS3 m A (older xterm): the one parameter is the modifier.
    modifierAt = 0;
  } else if (p.count == 2) {
    // CSI 1 ; m A: the leading 1 only carries the modifier.
    if (p.value[0] > 1) return emit(kNoPcKey);
    modifierAt = 1;
  } else if (p.count > 2) {
    return emit(kNoPcKey);
  }
  const auto at = static_cast<std::size_t>(modifierAt < 0 ? 0 : modifierAt);
  const int modifier = modifierAt < 0 ? 0 : p.value[at];
  // A key let go (kitty's release event) is no keystroke.
  if (modifierAt >= 0 && p.second[at] == kReleaseEvent) return;
  if (modifier > 256) return emit(kNoPcKey);
  int modifiers = modifierBits(modifier);
  if (alt) modifiers |= kAlt;
  // rxvt's finals for Ctrl (^), Ctrl-Shift (@) and Shift ($).
  if (final == '^') modifiers |= kCtrl;
  if (final == '@') modifiers |= kCtrl | kShift;
  if (final == '$') modifiers |= kShift;

  for (const KeyEntry& entry : kKeys) {
    if (entry.introducer == introducer && entry.number == number && entry.final == look) {
      return emit(entry.codes().with(modifiersOf(modifiers | entry.modifiers)));
    }
  }
  emit(kNoPcKey);
}

}  // namespace console::terminal
