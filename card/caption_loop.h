// The flashing captions under the heart.
#pragma once

#include "console/program.h"

namespace card {

// Repaints the two captions, centred on rows 24 and 25, each pass in a new
// bright colour, until a key is pressed.
void runCaptionLoop(console::Console& console, const console::StringValue& firstCaption,
                    const console::StringValue& secondCaption);

}  // namespace card
