// The key decoder: a small state machine over the input bytes.
//
// Decisions worth knowing:
// - The timeout runs from the arrival of the last byte of a pending
//   sequence, not of its ESC, so a sequence trickling in over a slow link
//   still decodes as long as no gap reaches kEscapeTimeout.
// - A pending sequence whose time is up (or that finish() settles) becomes:
//   a lone ESC -> the Esc key; ESC O with nothing after it -> Alt-O (that is
//   what a terminal sends for Alt-Shift-O); anything else incomplete (CSI,
//   SS3 with parameters, a mouse report, UTF-8) -> dropped.
// - A byte that cannot continue a pending sequence (a control byte, DEL, a
//   byte of 0x80 or more) drops the sequence and is then decoded afresh, so
//   a key typed after garbage is not lost.
// - Modifiers in CSI 1;5A-style sequences are ignored: the key is the base
//   key, the one the line editor understands.
// - Plain (non-extended) keystrokes carry scan code 0; only the character
//   code matters for them.
#include "console/terminal/key_decoder.h"

#include <array>
#include <utility>

#include "console/terminal/cp437.h"

namespace console::terminal {
namespace {

// Longest CSI or SS3 kept, counting ESC and the introducer; longer ones are
// consumed to their final byte and dropped.
constexpr std::size_t kMaxSequence = 32;
constexpr std::size_t kMaxCollected = kMaxSequence - 2;

constexpr unsigned char kEsc = 0x1B;
constexpr KeyStroke kEscKey{27, 0};
constexpr KeyStroke kEnterKey{13, 0};
constexpr KeyStroke kBackspaceKey{8, 0};

constexpr KeyStroke extended(std::uint8_t scanCode) { return KeyStroke{0, scanCode}; }

// Introducers: '[' CSI, 'O' SS3, 'L' the Linux console's ESC [ [.
struct KeyEntry {
  char introducer;
  int parameter;  // first CSI parameter; 0 when absent (or 1 before a letter)
  unsigned char final;
  KeyStroke key;
};

// clang-format off
constexpr KeyEntry kKeys[] = {
  // Cursor keys, normal (CSI) and application (SS3) mode; xterm, tmux, Linux.
  {'[', 0, 'A', extended(scan::kUp)},    {'O', 0, 'A', extended(scan::kUp)},
  {'[', 0, 'B', extended(scan::kDown)},  {'O', 0, 'B', extended(scan::kDown)},
  {'[', 0, 'C', extended(scan::kRight)}, {'O', 0, 'C', extended(scan::kRight)},
  {'[', 0, 'D', extended(scan::kLeft)},  {'O', 0, 'D', extended(scan::kLeft)},
  {'[', 0, 'H', extended(scan::kHome)},  {'O', 0, 'H', extended(scan::kHome)},
  {'[', 0, 'F', extended(scan::kEnd)},   {'O', 0, 'F', extended(scan::kEnd)},
  // rxvt sends shifted cursor keys as CSI a-d and control ones as SS3 a-d.
  {'[', 0, 'a', extended(scan::kUp)},    {'O', 0, 'a', extended(scan::kUp)},
  {'[', 0, 'b', extended(scan::kDown)},  {'O', 0, 'b', extended(scan::kDown)},
  {'[', 0, 'c', extended(scan::kRight)}, {'O', 0, 'c', extended(scan::kRight)},
  {'[', 0, 'd', extended(scan::kLeft)},  {'O', 0, 'd', extended(scan::kLeft)},
  // Editing keys: CSI n ~ (VT220 style), with rxvt's ^ and @ modifier finals.
  {'[', 1, '~', extended(scan::kHome)},     {'[', 7, '~', extended(scan::kHome)},
  {'[', 2, '~', extended(scan::kInsert)},   {'[', 3, '~', extended(scan::kDelete)},
  {'[', 4, '~', extended(scan::kEnd)},      {'[', 8, '~', extended(scan::kEnd)},
  {'[', 5, '~', extended(scan::kPageUp)},   {'[', 6, '~', extended(scan::kPageDown)},
  {'[', 1, '^', extended(scan::kHome)},     {'[', 7, '^', extended(scan::kHome)},
  {'[', 2, '^', extended(scan::kInsert)},   {'[', 3, '^', extended(scan::kDelete)},
  {'[', 4, '^', extended(scan::kEnd)},      {'[', 8, '^', extended(scan::kEnd)},
  {'[', 5, '^', extended(scan::kPageUp)},   {'[', 6, '^', extended(scan::kPageDown)},
  {'[', 7, '@', extended(scan::kHome)},     {'[', 8, '@', extended(scan::kEnd)},
  // Function keys: SS3 P-S and CSI P-S (xterm with modifiers) for F1-F4,
  // CSI 11~-24~ for F1-F12, the Linux console's ESC [ [ A-E for F1-F5.
  {'O', 0, 'P', extended(scan::kF1)},     {'[', 0, 'P', extended(scan::kF1)},
  {'O', 0, 'Q', extended(scan::kF1 + 1)}, {'[', 0, 'Q', extended(scan::kF1 + 1)},
  {'O', 0, 'R', extended(scan::kF1 + 2)}, {'[', 0, 'R', extended(scan::kF1 + 2)},
  {'O', 0, 'S', extended(scan::kF1 + 3)}, {'[', 0, 'S', extended(scan::kF1 + 3)},
  {'[', 11, '~', extended(scan::kF1)},     {'[', 12, '~', extended(scan::kF1 + 1)},
  {'[', 13, '~', extended(scan::kF1 + 2)}, {'[', 14, '~', extended(scan::kF1 + 3)},
  {'[', 15, '~', extended(scan::kF1 + 4)}, {'[', 17, '~', extended(scan::kF1 + 5)},
  {'[', 18, '~', extended(scan::kF1 + 6)}, {'[', 19, '~', extended(scan::kF1 + 7)},
  {'[', 20, '~', extended(scan::kF1 + 8)}, {'[', 21, '~', extended(scan::kF1 + 9)},
  {'[', 23, '~', extended(scan::kF11)},    {'[', 24, '~', extended(scan::kF12)},
  {'L', 0, 'A', extended(scan::kF1)},     {'L', 0, 'B', extended(scan::kF1 + 1)},
  {'L', 0, 'C', extended(scan::kF1 + 2)}, {'L', 0, 'D', extended(scan::kF1 + 3)},
  {'L', 0, 'E', extended(scan::kF1 + 4)},
  // Shift-Tab is the PC's extended key 15.
  {'[', 0, 'Z', extended(15)},
  // The keypad in application mode types what its keys show.
  {'O', 0, 'M', kEnterKey}, {'O', 0, 'X', KeyStroke{'=', 0}},
  {'O', 0, 'j', KeyStroke{'*', 0}}, {'O', 0, 'k', KeyStroke{'+', 0}},
  {'O', 0, 'l', KeyStroke{',', 0}}, {'O', 0, 'm', KeyStroke{'-', 0}},
  {'O', 0, 'n', KeyStroke{'.', 0}}, {'O', 0, 'o', KeyStroke{'/', 0}},
  {'O', 0, 'p', KeyStroke{'0', 0}}, {'O', 0, 'q', KeyStroke{'1', 0}},
  {'O', 0, 'r', KeyStroke{'2', 0}}, {'O', 0, 's', KeyStroke{'3', 0}},
  {'O', 0, 't', KeyStroke{'4', 0}}, {'O', 0, 'u', KeyStroke{'5', 0}},
  {'O', 0, 'v', KeyStroke{'6', 0}}, {'O', 0, 'w', KeyStroke{'7', 0}},
  {'O', 0, 'x', KeyStroke{'8', 0}}, {'O', 0, 'y', KeyStroke{'9', 0}},
};

// PC scan codes of the letter keys, for Alt with a letter; 'a' first.
constexpr std::array<std::uint8_t, 26> kAltLetterScan = {
  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};
// clang-format on

constexpr bool isParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool isIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool isFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
constexpr bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::optional<std::uint8_t> altLetterScan(unsigned char b) {
  if (b >= 'a' && b <= 'z') return kAltLetterScan[b - 'a'];
  if (b >= 'A' && b <= 'Z') return kAltLetterScan[b - 'A'];
  return std::nullopt;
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
  return lastArrival_ + kEscapeTimeout;
}

void KeyDecoder::finish(std::vector<KeyStroke>& out) {
  settle(out);
  carriageReturnAt_.reset();
}

void KeyDecoder::reset() {
  state_ = State::kGround;
  sequence_.clear();
  sequenceLength_ = 0;
  mouseBytesLeft_ = 0;
  utf8Left_ = 0;
}

void KeyDecoder::settle(std::vector<KeyStroke>& out) {
  if (state_ == State::kEscape) out.push_back(kEscKey);
  if (state_ == State::kSs3 && sequenceLength_ == 0) out.push_back(extended(*altLetterScan('O')));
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
        // ESC ESC: the first was the Esc key; the second may start a sequence.
        out.push_back(kEscKey);
      } else if (auto scanCode = altLetterScan(byte)) {
        out.push_back(extended(*scanCode));
        reset();
      } else {
        out.push_back(kEscKey);
        reset();
        ground(byte, now, out);
      }
      return;

    case State::kCsi:
      if (isParameter(byte) || isIntermediate(byte)) {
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
        reset();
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
        reset();
        ground(byte, now, out);
        return;
      }
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      if (--utf8Left_ > 0) return;
      reset();
      {
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint_ < kMinimum[utf8Length_] || codePoint_ > 0x10FFFF ||
            (codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF))
          return;
        auto code = codeOfCodePoint(codePoint_);
        out.push_back(code ? KeyStroke{*code, 0} : KeyStroke{0, 0});
      }
      return;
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
    // The LF of a CR LF pair is part of the same Enter.
    if (!carriageReturnAt || now - *carriageReturnAt >= kEscapeTimeout) out.push_back(kEnterKey);
  } else if (byte == 0x7F || byte == 0x08) {
    out.push_back(kBackspaceKey);
  } else if (byte == 0x00) {
    // Ctrl-@ (Ctrl-Space): the PC reports it as extended key 3.
    out.push_back(extended(3));
  } else if (byte < 0x80) {
    out.push_back(KeyStroke{byte, 0});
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
  const std::string body = std::move(sequence_);
  reset();
  if (tooLong) return;
  // Private markers (mouse, replies) and intermediates make a sequence that
  // is no key.
  for (char c : body)
    if (isIntermediate(static_cast<unsigned char>(c))) return;
  if (introducer == '[' && final == 'n' && (body == "0" || body == "3")) {
    ++statusReports_;  // the terminal has shown everything sent before it asked
    return;
  }
  int parameter = 0;
  if (introducer == '[') {
    std::size_t i = 0;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
      parameter = parameter * 10 + (body[i] - '0');
      if (parameter > 999) return;
    }
    if (i < body.size() && body[i] != ';' && body[i] != ':') return;
    // CSI 1;5A is Ctrl-Up: the leading 1 only carries the modifier.
    if (final != '~' && final != '^' && final != '@' && parameter == 1) parameter = 0;
  } else if (!body.empty() && (body[0] < '0' || body[0] > '9')) {
    // SS3 parameters are modifiers only; markers other than digits make no key.
    return;
  }
  for (const KeyEntry& entry : kKeys) {
    if (entry.introducer == introducer && entry.parameter == parameter && entry.final == final) {
      out.push_back(entry.key);
      return;
    }
  }
}

}  // namespace console::terminal
