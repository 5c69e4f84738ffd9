#pragma once

#include <string_view>

namespace fuzz {

// Aborts unless `bytes` hold no raw control byte (an ESC only ever starts a
// complete CSI sequence) and are strict UTF-8 with no control character.
void checkBytes(std::string_view bytes);

}  // namespace fuzz
