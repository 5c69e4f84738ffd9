/*
 * Runs the card from start to end as one straight flow over the shared console: title, two
 * questions, heart, flashing captions, then back to 80 columns. Each question loops until its
 * reply fits, and the accepted replies become the captions before the screen is cleared for the
 * picture. An optional front end is told before each question and after each verdict, but returns
 * nothing that could steer the flow.
 */
#include "card/card.h"

#include "card/caption_loop.h"
#include "card/heart_picture.h"
#include "card/literals.h"
#include "card/locations.h"
#include "console/line_input.h"

namespace card {
namespace {

// FrontEnd's protected destructor rules out a plain local one; this final subclass can stand in
// when none is given.
class NoFrontEnd final : public FrontEnd {};

}  // namespace

void FrontEnd::asking(Question, console::Keyboard&) {}
void FrontEnd::refused(Question) {}
void FrontEnd::accepted(Question, std::string_view) {}

console::Program program(FrontEnd* frontEnd) {
  // The lambda keeps only the pointer, so the front end must outlive every run of the program.
  return {kLiteralTexts, heartTable(), [frontEnd](console::Console& console) { runCard(console, frontEnd); }};
}

void runCard(console::Console& console, FrontEnd* frontEnd) {
  NoFrontEnd none;
  FrontEnd& front = frontEnd != nullptr ? *frontEnd : none;
  console::TextScreen& screen = console.screen;
  const auto text = [&](Literal which) { return console.literals[which].bytes(); };
  // Called before a step's work, so the location already names that step while it runs.
  const auto at = [&](int step) { console.location = location::step(step); };

  at(1);
  screen.setWidth(40);
  at(2);
  screen.hideKeyLine();
  at(3);
  screen.setColor(12, 0, 0);
  at(4);
  const console::StringValue heartGlyph = console::charString(console.strings, 3);
  at(5);
  screen.clearScreen();
  at(6);
  screen.newLine();
  at(7);
  screen.tabTo(5);
  screen.printText(heartGlyph.bytes());
  screen.printText(text(kTitle));
  screen.printText(heartGlyph.bytes());
  screen.newLine();
  at(8);
  screen.newLine();
  at(9);
  screen.printText(text(kPressEnter));
  screen.newLine();
  at(10);
  screen.newLine();

  // The first question stands after an empty row every time it is asked.
  console::StringValue toName;
  for (;;) {
    at(11);
    screen.newLine();
    // Runs again after each refusal: a front end that pushed the same 13-character name every time
    // would never leave this loop.
    front.asking(Question::kTo, console.keyboard);
    toName = console::inputLine(console, text(kFirstPrompt));
    screen.newLine();
    at(12);
    if (console::textLength(toName) <= kToNameLimit) break;
    front.refused(Question::kTo);
    screen.printText(text(kTooLong));
    screen.newLine();
  }
  front.accepted(Question::kTo, console.reply.text());

  // The second comes back on the very next row after its refusal.
  console::StringValue fromName;
  for (;;) {
    at(13);
    front.asking(Question::kFrom, console.keyboard);
    fromName = console::inputLine(console, text(kSecondPrompt));
    at(14);
    if (console::textLength(fromName) <= kFromNameLimit) break;
    front.refused(Question::kFrom);
    // Only a refusal needs this line break; an accepted reply goes on to the cleared screen.
    screen.newLine();
    screen.printText(text(kTooLong));
    screen.newLine();
  }
  front.accepted(Question::kFrom, console.reply.text());

  at(15);
  const console::StringValue firstCaption =
      console::concatText(console.strings, toName, console.literals[kCaptionTail]);
  at(16);
  const console::StringValue secondCaption =
      console::concatText(console.strings, console.literals[kCaptionHead], fromName);
  at(17);
  screen.clearScreen();
  at(18);
  drawHeartPicture(console);
  at(19);
  runCaptionLoop(console, firstCaption, secondCaption);
  at(20);
  screen.setWidth(80);
  // Step 21, the end, is the frame's: startProgram hands the display back,
  // and nothing there can fail.
}

}  // namespace card
