/*
 * Turns the names into keystrokes up front and pushes each list to the keyboard when its question
 * is asked, at most once, until a refusal stops the typing.
 */
#include "card/typed_replies.h"

#include "console/pc_keys.h"

namespace card {
namespace {

std::optional<std::vector<console::KeyStroke>> reply(std::optional<std::string_view> name) {
  if (!name) return std::nullopt;
  std::vector<console::KeyStroke> keys = keyStrokesOfName(*name);
  // Enter is added after the cut to kCapacity, so a full name gives 255 + 1 = 256 keystrokes.
  keys.push_back(console::pc::kEnter);
  return keys;
}

}  // namespace

std::vector<console::KeyStroke> keyStrokesOfName(std::string_view utf8) {
  std::vector<console::KeyStroke> keys;
  for (char32_t c : console::pc::decodeUtf8(utf8)) {
    if (keys.size() == static_cast<std::size_t>(console::ReplyBuffer::kCapacity)) break;
    const console::KeyStroke key = console::pc::typedCharacter(c);
    if (key != console::pc::kNoPcKey) keys.push_back(key);
  }
  return keys;
}

TypedReplies::TypedReplies(std::optional<std::string_view> to, std::optional<std::string_view> from)
    : names_{reply(to), reply(from)} {}

void TypedReplies::asking(Question question, console::Keyboard& keyboard) {
  auto& name = names_[static_cast<std::size_t>(question)];
  if (stopped_ || !name) return;
  for (console::KeyStroke key : *name) keyboard.push(key);
  // Cleared so that the same question asked again is left to the person.
  name.reset();
}

void TypedReplies::refused(Question) { stopped_ = true; }

}  // namespace card
