// The card's picture: a heart in four layers of block characters, painted
// cell by cell from the table in the data list.
#pragma once

#include <span>
#include <string_view>

#include "console/program.h"

namespace card {

// The picture table as the program's data list: 189 numeric literal texts.
std::span<const std::string_view> heartTable();

// Reads the table from the data list's current position and paints it.
void drawHeartPicture(console::Console& console);

}  // namespace card
