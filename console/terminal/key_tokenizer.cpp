#include "console/terminal/key_tokenizer.h"

#include <cstdlib>

namespace console::terminal {
namespace {

using Kind = KeyToken::Kind;

constexpr unsigned char kEsc = 0x1B;

constexpr bool isParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool isIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool isFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
// ESC and these start a string: OSC ], DCS P, APC _, PM ^, SOS X.
constexpr bool isStringIntroducer(unsigned char b) {
  return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

}  // namespace

KeyToken& KeyTokens::add() {
  // More than kMost would be a fault in the tokenizer's states.
  if (count_ == kMost) std::abort();
  return items_[count_++];
}

std::optional<KeyTokenizer::Millis> KeyTokenizer::deadline(bool answerDue) const {
  if (state_ == State::kGround) return std::nullopt;
  // A string under way is a reply, not typing: it may come in pieces.
  if (state_ == State::kString || state_ == State::kStringEsc) return lastArrival_ + kStringPatience;
  if (state_ == State::kCsi && answerDue) return lastArrival_ + kAnswerTimeout;
  return lastArrival_ + kEscapeTimeout;
}

void KeyTokenizer::reset() {
  state_ = State::kGround;
  escaped_ = false;
  parameters_.clear();
  parameterCount_ = 0;
  mouseBytesLeft_ = 0;
  utf8_.reset();
}

void KeyTokenizer::emit(Kind kind, char32_t value, Tokens& out) {
  KeyToken& token = out.add();
  token.kind = kind;
  token.escaped = escaped_;
  token.value = value;
  const bool sequence = kind == Kind::kCsi || kind == Kind::kSs3;
  token.tooLong = sequence && parameterCount_ > kMaxParameters;
  // Swapped rather than moved: the two buffers are reused, token after token.
  token.parameters.clear();
  if (sequence) token.parameters.swap(parameters_);
  reset();
}

// ESC and a byte that could have begun more, alone: that byte with Alt.
void KeyTokenizer::emitEscaped(unsigned char byte, Tokens& out) {
  escaped_ = true;
  emit(Kind::kByte, byte, out);
}

void KeyTokenizer::settle(Tokens& out) {
  switch (state_) {
    case State::kGround: break;
    case State::kEscape: emit(Kind::kEscape, kEsc, out); break;
    case State::kEscEsc: emit(Kind::kEscape, kEsc, out); break;
    case State::kCsi:
      if (parameterCount_ == 0) emitEscaped('[', out);
      break;
    case State::kSs3:
      if (parameterCount_ == 0) emitEscaped('O', out);
      break;
    case State::kConsoleFunction:
      emitEscaped('[', out);
      emit(Kind::kByte, '[', out);
      break;
    // A character cut short was still a key pressed.
    case State::kUtf8: emit(Kind::kNoCharacter, 0, out); break;
    case State::kStringIntroducer: emitEscaped(static_cast<unsigned char>(stringIntroducer_), out); break;
    case State::kString:
    case State::kStringEsc:
    case State::kMouse: break;
  }
  if (state_ != State::kGround) emit(Kind::kDropped, 0, out);
}

void KeyTokenizer::collect(unsigned char byte) {
  if (parameterCount_ < kMaxParameters) parameters_.push_back(static_cast<char>(byte));
  if (parameterCount_ <= kMaxParameters) ++parameterCount_;
}

void KeyTokenizer::feed(unsigned char byte, Millis now, Tokens& out) {
  lastArrival_ = now;
  switch (state_) {
    case State::kGround:
      ground(byte, out);
      return;

    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte == kEsc) {
        state_ = State::kEscEsc;
        escaped_ = true;
      } else if (isStringIntroducer(byte)) {
        state_ = State::kStringIntroducer;
        stringIntroducer_ = static_cast<char>(byte);
      } else {
        state_ = State::kGround;
        escaped_ = true;  // ESC and this key
        ground(byte, out);
      }
      return;

    case State::kEscEsc:
      if (byte == '[' || byte == 'O') {
        // ESC ESC before a sequence: Alt held on it.
        state_ = byte == '[' ? State::kCsi : State::kSs3;
      } else {
        emit(Kind::kEscape, kEsc, out);
        ground(byte, out);
      }
      return;

    case State::kStringIntroducer:
      if (byte < 0x20 || byte >= 0x7F) {
        // A string starts with text: this was ESC and the introducer's key.
        emitEscaped(static_cast<unsigned char>(stringIntroducer_), out);
        ground(byte, out);
        return;
      }
      // Text within the timeout: a string the terminal sends, not a key.
      state_ = State::kString;
      stringLength_ = 0;
      stringByte(byte, out);
      return;

    case State::kString:
      stringByte(byte, out);
      return;

    case State::kStringEsc:
      emit(Kind::kString, 0, out);
      // ESC \ is ST, which ends it; any other ESC starts a sequence of its own.
      if (byte != '\\') {
        state_ = State::kEscape;
        feed(byte, now, out);
      }
      return;

    case State::kCsi:
      if (byte == '$' && parameterCount_ > 0 && parameters_.find_first_not_of("0123456789") == std::string::npos) {
        // rxvt's Shift with an editing key: CSI n $.
        emit(Kind::kCsi, byte, out);
      } else if (isParameter(byte) || isIntermediate(byte)) {
        collect(byte);
      } else if (isFinal(byte)) {
        if (parameterCount_ == 0 && byte == '[') {
          state_ = State::kConsoleFunction;
        } else if (parameterCount_ == 0 && byte == 'M') {
          state_ = State::kMouse;
          mouseBytesLeft_ = 3;
        } else {
          emit(Kind::kCsi, byte, out);
        }
      } else {
        settle(out);
        ground(byte, out);
      }
      return;

    case State::kConsoleFunction:
      if (byte >= 0x20 && byte <= 0x7E) {
        emit(Kind::kConsoleFunction, byte, out);
      } else {
        emit(Kind::kDropped, 0, out);
        ground(byte, out);
      }
      return;

    case State::kSs3:
      if (isParameter(byte) || isIntermediate(byte)) {
        collect(byte);
      } else if (isFinal(byte)) {
        emit(Kind::kSs3, byte, out);
      } else {
        settle(out);
        ground(byte, out);
      }
      return;

    case State::kMouse:
      // Raw report bytes (button, column, row): any value.
      if (--mouseBytesLeft_ == 0) emit(Kind::kMouse, 'M', out);
      return;

    case State::kUtf8:
      switch (utf8_.feed(byte)) {
        case pc::Utf8Decoder::Step::kMore: return;
        case pc::Utf8Decoder::Step::kCharacter: emit(Kind::kCharacter, utf8_.character(), out); return;
        case pc::Utf8Decoder::Step::kMalformed: emit(Kind::kNoCharacter, 0, out); return;
        case pc::Utf8Decoder::Step::kCutShort:
          emit(Kind::kNoCharacter, 0, out);
          ground(byte, out);
          return;
      }
      return;
  }
}

// A byte of a string (OSC, DCS, APC, PM, SOS), up to BEL or ST, or CAN and
// SUB, which cancel it.
void KeyTokenizer::stringByte(unsigned char byte, Tokens& out) {
  if (byte == 0x07 || byte == 0x18 || byte == 0x1A) {
    emit(Kind::kString, 0, out);
  } else if (byte == kEsc) {
    state_ = State::kStringEsc;
  } else if (++stringLength_ > kMaxString) {
    // Too long to be a reply: what follows is cut afresh.
    emit(Kind::kDropped, 0, out);
  }
}

void KeyTokenizer::ground(unsigned char byte, Tokens& out) {
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte < 0x80) {
    emit(Kind::kByte, byte, out);
  } else if (utf8_.feed(byte) == pc::Utf8Decoder::Step::kMore) {
    state_ = State::kUtf8;
  } else {
    // A lone continuation byte, C0, C1, F5-FF (Latin-1 from a terminal set
    // to it): it starts no character.
    emit(Kind::kNoCharacter, 0, out);
  }
}

}  // namespace console::terminal
