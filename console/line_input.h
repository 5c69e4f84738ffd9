// Keyboard input for the program: a reply line with its small editor, and a
// key poll that never waits.
#pragma once

#include <string_view>

#include "console/console.h"

namespace console {

// Writes the prompt and "? ", lets a reply be typed, ends the line, and
// returns the reply's first item as a fresh string.
StringValue inputLine(Console& console, std::string_view prompt);

// The editor: fills `console.reply` until Enter.
void editReplyLine(Console& console);

// The part of the reply that is returned: leading blanks skipped, then a
// quoted text, or everything up to the first comma.
std::string_view takeReplyItem(const ReplyBuffer& reply);

// "" when no key waits, one character for a normal key, 0 and the scan code
// for an extended one.
StringValue pollKey(Console& console);

}  // namespace console
