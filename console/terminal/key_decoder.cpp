// The key decoder: what each token of the input is as a key. Which
// keystroke a key gives is the PC's rule (console/pc_keys.h); how terminals
// spell the keys is the key table (key_table.h).
//
// Decisions worth knowing:
// - One key pressed is one keystroke. ESC followed by any byte within the
//   timeout is Alt with that key. ESC ESC is Alt-Esc, or Alt held on the
//   sequence after it (ESC ESC [ D is Alt-Left).
// - A key the PC has no keystroke for is kNoPcKey: Shift with a cursor or
//   editing key, F13 and up, Menu, Alt with a character beyond ASCII, a
//   typed character whose code page 437 position is a control code, and any
//   complete CSI or SS3 sequence the table does not know.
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
#include <string>

#include "console/terminal/key_table.h"

namespace console::terminal {
namespace {

using pc::Key;
using Kind = KeyToken::Kind;

constexpr pc::Modifiers kAltHeld{.alt = true};

constexpr bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }
constexpr bool isIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }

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

// kitty's event type, in the modifier parameter's second field.
constexpr int kReleaseEvent = 3;

// A key in kitty's keyboard protocol: CSI code[:shifted[:base]] [; mods
// [:event]] [; text] u. The character the key types is the text reported
// with it, else its shifted form, else the key itself; Ctrl and Alt with it
// are the PC's, as from any terminal.
std::optional<KeyStroke> kittyKey(const Parameters& p, bool altBefore) {
  if (p.count < 1 || p.count > 3 || p.value[0] <= 0) return kNoPcKey;
  if (p.count >= 2 && p.second[1] == kReleaseEvent) return std::nullopt;
  const int parameter = p.count >= 2 ? p.value[1] : 1;
  if (parameter > 256) return kNoPcKey;
  const int bits = modifierBits(parameter) | (altBefore ? kAltBit : 0);
  const bool capsLock = (bits & kCapsLockBit) != 0;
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
  for (char c : bytes) {
    tokens_.clear();
    tokenizer_.feed(static_cast<unsigned char>(c), now, tokens_);
    for (const KeyToken& token : tokens_) decode(token, now, out);
  }
}

void KeyDecoder::expire(Millis now, std::vector<KeyStroke>& out) {
  if (auto due = deadline(); due && now >= *due) settle(out);
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const { return tokenizer_.deadline(answerDue()); }

void KeyDecoder::settle(std::vector<KeyStroke>& out) {
  tokens_.clear();
  tokenizer_.settle(tokens_);
  for (const KeyToken& token : tokens_) decode(token, tokenizer_.lastArrival(), out);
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

void KeyDecoder::decode(const KeyToken& token, Millis now, std::vector<KeyStroke>& out) {
  // Only the token right after a CR can be the LF of its CR LF pair.
  const std::optional<Millis> carriageReturnAt = std::exchange(carriageReturnAt_, std::nullopt);
  switch (token.kind) {
    case Kind::kByte: {
      const auto byte = static_cast<unsigned char>(token.value);
      if (token.escaped) {
        decodeAltByte(byte, now, out);
      } else if (byte == '\n' && !inputIsTerminal_) {
        // From a pipe LF ends the line; the LF of a CR LF pair is part of
        // the same Enter.
        if (!carriageReturnAt || now - *carriageReturnAt >= kEscapeTimeout) out.push_back(pc::kEnter);
      } else {
        decodeByte(byte, now, out);
      }
      return;
    }
    case Kind::kCharacter:
      // The PC has no Alt code for a character beyond ASCII.
      out.push_back(token.escaped ? kNoPcKey : pc::typedCharacter(token.value));
      return;
    case Kind::kNoCharacter:
      // Bytes that make no character were still a key pressed.
      out.push_back(kNoPcKey);
      return;
    case Kind::kEscape:
      out.push_back(token.escaped ? pc::keyStroke(Key::kEscape, kAltHeld) : pc::kEsc);
      return;
    case Kind::kCsi:
    case Kind::kSs3:
    case Kind::kConsoleFunction:
      decodeSequence(token, out);
      return;
    case Kind::kMouse:
    case Kind::kString:
    case Kind::kDropped:
      return;
  }
}

void KeyDecoder::decodeByte(unsigned char byte, Millis now, std::vector<KeyStroke>& out) {
  if (byte == '\r') {
    out.push_back(pc::kEnter);
    carriageReturnAt_ = now;
  } else if (byte == '\n') {
    out.push_back(*pc::ctrlWith('J'));  // from a terminal; the line editor ignores it
  } else if (byte == 0x7F) {
    out.push_back(pc::kBackspace);
  } else if (byte < 0x20) {
    // The terminal sends Ctrl with a key as the control byte (Backspace as
    // Ctrl-H, Tab as Ctrl-I), and Ctrl-@ as NUL.
    out.push_back(*pc::ctrlWith(byte + 0x40));
  } else {
    out.push_back(pc::character(byte));
  }
}

// ESC and then `byte` within the timeout: Alt with that key.
void KeyDecoder::decodeAltByte(unsigned char byte, Millis now, std::vector<KeyStroke>& out) {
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
  } else {
    // Ctrl-Alt with a letter: no PC keystroke.
    out.push_back(kNoPcKey);
  }
}

void KeyDecoder::decodeSequence(const KeyToken& token, std::vector<KeyStroke>& out) {
  const char introducer = token.kind == Kind::kCsi ? '[' : token.kind == Kind::kSs3 ? 'O' : 'L';
  const auto final = static_cast<unsigned char>(token.value);
  const bool alt = token.escaped;
  const std::string& body = token.parameters;
  if (introducer == '[' && decodePrivateAnswer(token)) {
    // An ESC before it was the Esc key, as before any answer.
    if (alt) out.push_back(pc::kEsc);
    return;
  }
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
        answerArrived(Request::kStatus);
      }
      return;
    }
    // A report while one is due; otherwise only CSI 1 ; m R is a key.
    const bool cursorDue = awaited_ != nullptr && awaited_->awaits(Request::kCursor);
    if (final == 'R' && p.count == 2 && p.value[0] > 0 && p.value[1] > 0 &&
        (cursorDue || p.value[0] != 1 || p.value[1] < 2)) {
      if (alt) emit(pc::kEsc);
      answerArrived(Request::kCursor);
      cursorReports_.push_back({p.value[0], p.value[1]});
      return;
    }
    // Focus in and out, and the markers around a bracketed paste.
    if ((final == 'I' || final == 'O') && body.empty()) return;
    if (final == '~' && p.count == 1 && (p.value[0] == 200 || p.value[0] == 201)) return;
  }
  // A complete sequence too long to have been read whole is no key we know.
  if (token.tooLong) return emit(kNoPcKey);
  if (introducer == '[' && final == 'u') {
    if (const std::optional<KeyStroke> key = kittyKey(p, alt)) emit(*key);
    return;
  }

  // Which key (CSI n ~), and the parameter that carries its modifiers.
  KeyForm form{introducer, 0, final};
  int modifierAt = -1;
  if (introducer == '[' && (final == '~' || final == '^' || final == '@' || final == '$')) {
    if (p.count > 2) return emit(kNoPcKey);
    form.number = p.value[0];
    form.final = '~';
    modifierAt = 1;
  } else if (introducer == 'L') {
    // The console's keys take no parameters.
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
  int bits = modifierBits(modifier);
  if (alt) bits |= kAltBit;
  // rxvt's finals for Ctrl (^), Ctrl-Shift (@) and Shift ($).
  if (final == '^') bits |= kCtrlBit;
  if (final == '@') bits |= kCtrlBit | kShiftBit;
  if (final == '$') bits |= kShiftBit;
  emit(keyOfSequence(form, bits, modifierAt >= 0));
}

bool KeyDecoder::decodePrivateAnswer(const KeyToken& token) {
  const std::string_view body = token.parameters;
  if (body.empty() || body.front() != '?') return false;
  const auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
  };
  if (token.value == 'u') {
    // The keyboard protocol's flags: CSI ? flags u.
    const std::optional<int> flags = number(body.substr(1));
    if (!flags) return false;
    if (answerArrived(Request::kKeyboardFlags)) keyboardFlags_ = *flags;
    return true;
  }
  constexpr std::string_view kSyncMode = "?2026;";
  if (token.value == 'y' && body.size() > kSyncMode.size() && body.back() == '$' && body.substr(0, kSyncMode.size()) == kSyncMode) {
    // DECRPM for synchronized output: CSI ? 2026 ; Ps $ y.
    const std::optional<int> state = number(body.substr(kSyncMode.size(), body.size() - kSyncMode.size() - 1));
    if (!state) return false;
    if (answerArrived(Request::kSyncMode)) syncModeReport_ = *state;
    return true;
  }
  return false;
}

}  // namespace console::terminal
