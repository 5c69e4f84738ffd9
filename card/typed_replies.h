// Replies typed for the person at the keyboard, as a link to the card and
// the command line give them. Each name is typed, as keystrokes through the
// line editor, only when its own question is asked, and typing stops at the
// first refusal, so that the person answers from there. The length limits,
// the refusal and the reply rules apply as to any typed reply.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "card/card.h"

namespace card {

// A name as keystrokes: each character as a keyboard types it, dropping
// those with no code page 437 form and any that would be a key (a name
// cannot press Enter or Esc), at most as many as the line editor takes.
std::vector<console::KeyStroke> keyStrokesOfName(std::string_view utf8);

class TypedReplies : public FrontEnd {
 public:
  // The names in UTF-8; a name not given is left to the person.
  TypedReplies(std::optional<std::string_view> to, std::optional<std::string_view> from);

  void asking(Question question, console::Keyboard& keyboard) override;
  void refused(Question question) override;

 private:
  // Each name's keys, Enter included, until typed.
  std::array<std::optional<std::vector<console::KeyStroke>>, 2> names_;
  bool stopped_ = false;
};

}  // namespace card
