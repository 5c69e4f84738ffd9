// Cuts terminal input into tokens: the control sequences (CSI, SS3), the
// strings a terminal sends (OSC, DCS, APC, PM, SOS), UTF-8 characters and
// lone bytes. What a token means as a key is KeyDecoder's business.
//
// Time is an input, as in the decoder: an ESC with nothing after it within
// kEscapeTimeout stands alone, and an ESC followed by anything within it is
// part of the token that follows (`escaped`: Alt held, as terminals send it).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/pc_keys.h"

namespace console::terminal {

struct KeyToken {
  enum class Kind : std::uint8_t {
    kByte,             // one byte below 0x80 but ESC: `value`
    kCharacter,        // a UTF-8 character beyond ASCII: `value`
    kNoCharacter,      // bytes that make no character: malformed, cut short, or a byte that starts none
    kEscape,           // ESC with nothing after it in time; `escaped`: ESC ESC
    kCsi,              // ESC [ parameters final
    kSs3,              // ESC O parameters final
    kConsoleFunction,  // ESC [ [ final: the Linux console's F1-F5
    kMouse,            // ESC [ M and the three raw bytes of an X10 mouse report
    kString,           // a string, up to BEL or ST, or cancelled by CAN or SUB
    kDropped,          // a sequence cut short, given up, or too long to be a reply
  };

  Kind kind = Kind::kByte;
  bool escaped = false;  // an ESC came right before it
  char32_t value = 0;    // the byte, the character, or a sequence's final byte
  // A sequence's parameter and intermediate bytes, the first kMaxParameters.
  std::string parameters;
  bool tooLong = false;  // more parameter bytes came than were kept
  friend bool operator==(const KeyToken&, const KeyToken&) = default;
};

// The tokens one byte completes, or a settle gives: never more than two (a
// sequence cut short, and the byte that cut it). Kept by the caller and
// reused, so that cutting allocates nothing.
class KeyTokens {
 public:
  static constexpr std::size_t kMost = 2;
  const KeyToken* begin() const { return items_.data(); }
  const KeyToken* end() const { return items_.data() + count_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { count_ = 0; }

 private:
  friend class KeyTokenizer;
  KeyToken& add();
  std::array<KeyToken, kMost> items_{};
  std::size_t count_ = 0;
};

class KeyTokenizer {
 public:
  using Millis = std::chrono::milliseconds;
  using Tokens = KeyTokens;
  // An Esc with nothing after it for this long is the Esc key itself.
  static constexpr Millis kEscapeTimeout{50};
  // A string the terminal sends (a colour report, say) is given up after a
  // pause this long; it arrives in one burst, but may be split on its way.
  static constexpr Millis kStringPatience{500};
  // While an answer is due, a started control sequence (ESC [ ...) waits
  // this long for its end: an answer split by a pause on the link is still
  // an answer, not keys typed into the reply.
  static constexpr Millis kAnswerTimeout{500};
  // Longest CSI or SS3 kept, counting ESC and the introducer.
  static constexpr std::size_t kMaxSequence = 32;
  static constexpr std::size_t kMaxParameters = kMaxSequence - 2;
  // Strings longer than this are no reply of a terminal's.
  static constexpr int kMaxString = 4096;

  // Cuts `byte`, arrived at `now`, appending the tokens it completes. A
  // byte that cannot continue what is pending settles it (see settle) and
  // is then cut afresh, so a key typed after garbage is not lost.
  void feed(unsigned char byte, Millis now, Tokens& out);
  // When what is pending is to be settled, if anything is. `answerDue`: a
  // control sequence under way may be an answer, and waits longer.
  std::optional<Millis> deadline(bool answerDue) const;
  // Gives up what is pending, as far as it goes: a lone ESC is kEscape; ESC
  // and one byte that could have begun a sequence or string ([, O, ], ...)
  // is that byte, escaped; ESC [ [ is an escaped [ and a [; a character cut
  // short is kNoCharacter; anything else is kDropped.
  void settle(Tokens& out);
  // When the last byte arrived.
  Millis lastArrival() const { return lastArrival_; }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,            // ESC seen
    kEscEsc,            // ESC ESC seen
    kCsi,               // ESC [ seen, collecting parameters and intermediates
    kConsoleFunction,   // ESC [ [ seen
    kSs3,               // ESC O seen, collecting parameters
    kMouse,             // ESC [ M seen: three raw report bytes follow
    kUtf8,              // a UTF-8 lead byte seen, continuation bytes expected
    kStringIntroducer,  // ESC ] (OSC), ESC P (DCS), ESC _, ESC ^ or ESC X seen
    kString,            // inside such a string, up to BEL or ST
    kStringEsc,         // ESC inside a string: ST if a backslash follows
  };

  void ground(unsigned char byte, Tokens& out);
  void stringByte(unsigned char byte, Tokens& out);
  void collect(unsigned char byte);
  // Ends the pending token as `kind`, with `value`.
  void emit(KeyToken::Kind kind, char32_t value, Tokens& out);
  void emitEscaped(unsigned char byte, Tokens& out);
  void reset();

  State state_ = State::kGround;
  bool escaped_ = false;
  std::string parameters_;
  std::size_t parameterCount_ = 0;  // saturates one past kMaxParameters
  int mouseBytesLeft_ = 0;
  char stringIntroducer_ = 0;
  int stringLength_ = 0;
  pc::Utf8Decoder utf8_;
  Millis lastArrival_{0};
};

}  // namespace console::terminal
