// The card as an animated GIF, for two names: the same bytes from the
// terminal's command (card --gif) and from the page (Save as GIF).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "console/text_screen.h"

namespace card {

struct CardGif {
  // The file; empty when a name was refused.
  std::vector<std::uint8_t> bytes;
  // The question whose name the card refused as too long.
  std::optional<Question> refused;
};

// Told of each frame recorded: the screen it shows and its time in
// milliseconds (the recorder's clock).
using FrameObserver = std::function<void(const console::TextScreen& screen, double milliseconds)>;

// Runs the card with `to` and `from` (UTF-8) typed at a person's pace,
// letter by letter through the line editor as --to and --from type them,
// and records it: the title and both replies, the heart as it is drawn, the
// captions for six seconds.
CardGif recordCardGif(std::string_view to, std::string_view from,
                      FrameObserver observer = nullptr);

}  // namespace card
