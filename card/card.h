// The greeting card: its literal texts, its data list and its flow.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/program.h"

namespace card {

enum class Question : std::uint8_t { kTo, kFrom };

// The longest reply each question accepts.
inline constexpr std::int16_t kToNameLimit = 12;
inline constexpr std::int16_t kFromNameLimit = 33;

// What a front end may add to the card besides the keyboard: replies typed
// for the person at it (a link to the card, the command line), and the
// replies once accepted (to make such a link). The card tells it what it is
// doing; it never changes the card's flow. Each does nothing by default.
class FrontEnd {
 public:
  // The question is about to be asked: keys pushed now are typed into it,
  // as keys typed ahead of a prompt are.
  virtual void asking(Question question, console::Keyboard& keyboard);
  // Its reply was refused as too long; the question comes again.
  virtual void refused(Question question);
  // Its reply was accepted: `typed` is the reply line as the line editor
  // held it, so that typing it again gives the same answer.
  virtual void accepted(Question question, std::string_view typed);

 protected:
  ~FrontEnd() = default;
};

// The card as a program for the run time, with `frontEnd` (if any) told
// what it does.
console::Program program(FrontEnd* frontEnd = nullptr);

// The card's main flow, from 40 columns to the end of the caption loop.
void runCard(console::Console& console, FrontEnd* frontEnd = nullptr);

}  // namespace card
