#include "console/line_input.h"

#include <string>

#include "console/pc_keys.h"

namespace console {
namespace {

// The editor decides by the character code alone, but for the Left arrow.
bool isLeftArrow(KeyStroke key) { return key == pc::kLeft; }

// One erased character: back one cell, a blank over it, back again.
constexpr std::string_view kEraseOne = "\x1d \x1d";

}  // namespace

void editReplyLine(Console& console) {
  ReplyBuffer& reply = console.reply;
  TextScreen& screen = console.screen;
  reply.length = 0;
  const bool wasHidden = !screen.cursorVisible();
  if (wasHidden) screen.showCursorForInput(true);

  for (;;) {
    const KeyStroke key = console.keyboard.readKey();
    if (key.character >= 32 && key.character <= 126) {
      if (reply.length < ReplyBuffer::kCapacity) {
        reply.characters[reply.length++] = static_cast<char>(key.character);
        const char echo = static_cast<char>(key.character);
        screen.writeChars(std::string_view(&echo, 1));
      }
    } else if (key.character == pc::kBackspace.character || isLeftArrow(key)) {
      if (reply.length > 0) {
        --reply.length;
        screen.writeChars(kEraseOne);
      }
    } else if (key.character == pc::kEsc.character) {
      // The whole reply at once, but drawn as one change.
      std::string erase;
      for (; reply.length > 0; --reply.length) erase += kEraseOne;
      if (!erase.empty()) screen.writeChars(erase);
    } else if (key.character == pc::kEnter.character) {
      break;
    }
    // Everything else is ignored.
  }

  if (wasHidden) screen.showCursorForInput(false);
}

std::string_view takeReplyItem(const ReplyBuffer& reply) {
  std::string_view text = reply.text();
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  if (text.front() == '"') {
    text.remove_prefix(1);
    return text.substr(0, text.find('"'));
  }
  return text.substr(0, text.find(','));
}

StringValue inputLine(Console& console, std::string_view prompt) {
  // No fit check: a long prompt simply wraps.
  console.screen.writeChars(prompt);
  console.screen.writeChars("? ");
  editReplyLine(console);
  console.screen.newLine();
  return console.strings.make(takeReplyItem(console.reply));
}

StringValue pollKey(Console& console) {
  // Room for the longest result is reserved before a key is taken.
  if (!console.strings.fits(2)) throw RunTimeError(ErrorCode::OutOfStringSpace);
  // The pass is finished: the display is shown it before the key is looked at.
  if (!console.keyboard.keyWaiting(Fetch::kPictureFinished)) return StringValue{};
  const KeyStroke key = console.keyboard.readKey();
  if (key.character != 0) {
    const char one = static_cast<char>(key.character);
    return console.strings.make(std::string_view(&one, 1));
  }
  const char two[2] = {0, static_cast<char>(key.scan)};
  return console.strings.make(std::string_view(two, 2));
}

}  // namespace console
