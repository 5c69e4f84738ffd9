// The greeting card: its literal texts, its data list and its flow.
#pragma once

#include "console/program.h"

namespace card {

// The card as a program for the run time.
const console::Program& program();

// The card's main flow, from 40 columns to the end of the caption loop.
void runCard(console::Console& console);

}  // namespace card
