// The frame around a program: start-up, the run-time objects, the one place
// where run-time errors are caught and reported, and the end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace console {

// "87" and "CGASNOWCHK": yes, no, or not set. Read once at start; with no
// co-processor to choose and no retrace to wait for they change nothing.
struct Settings {
  std::optional<bool> coprocessorUse;
  std::optional<bool> snowAvoidance;
};

// A setting's value: yes for a first letter T or Y, no for F, either case;
// anything else (or no variable at all) is not set.
std::optional<bool> parseSetting(const char* value);

// Looks a variable up by its whole name.
using Environment = std::function<const char*(const char* name)>;
Settings readSettings(const Environment& environment);

// Raises the numeric fault waiting in `pendingFault`, if any, clearing it.
void endOfStatementCheck(Console& console);

// What a program leaves on the display at its end, decided once for every
// platform from the start record: the display is set back to its start
// width, which clears it when the program ended in another; the cursor is
// shown where the console's is; the report is kept. Each platform shows it
// in its own way.
struct ProgramEnd {
  // The program's own last screen, as it stood when the program stopped.
  const TextScreen& last;
  // The display as the program leaves it: `last` when the width is the start
  // width, otherwise blank at the start width with the report (if any) again
  // on row 1; the cursor shown.
  TextScreen display;
  // The report row's text, empty after a normal end. A hand-back that clears
  // the screen shows it again.
  std::string_view report;
  // Setting the start width again cleared `last`.
  bool cleared = false;
};

ProgramEnd programEnd(const DisplayStart& start, const TextScreen& last, std::string_view report);

// The machine under the run time: what shows the screen, gives the keys and
// holds the display between start and end. A terminal or a web page.
class Platform : public ScreenView, public KeySource {
 public:
  // The operating system's major version; below 2 the program refuses to
  // run.
  virtual int systemVersion() = 0;
  // Takes the display and keyboard over.
  virtual DisplayStart takeOver(Keyboard& keyboard) = 0;
  // Hands everything back, leaving the display as `end` says.
  virtual void handBack(const ProgramEnd& end) = 0;
  // A start-up refusal, written before the display is taken over.
  virtual void refuse(std::string_view message) = 0;

 protected:
  ~Platform() = default;
};

// A program for the run time: its literal texts (placed in the string space
// at start), its data list and its flow.
struct Program {
  std::span<const std::string_view> literals;
  std::span<const std::string_view> data;
  std::function<void(Console&)> run;
};

// The program's fixed memory: a console with the program's literal texts in
// its string space and its data list at the first entry. Null when that
// memory cannot be had.
std::unique_ptr<Console> makeConsole(const Program& program);

// Exit statuses.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;

// The start-up refusal when the program's memory cannot be had.
inline constexpr std::string_view kMemoryRefusal = "Program too big to fit in memory";

// Sets a little memory aside, to be called first thing, before anything else
// allocates. When memory runs out later, the first failing allocation gives
// the reserve back before it throws std::bad_alloc, so the exception itself
// can still be made and reported: without it, an exhausted heap ends the
// process in std::terminate. False when even the reserve cannot be had: the
// program must refuse at once, without allocating.
bool holdMemoryReserve();

// The whole life of a program: start-up, the program, the report of a
// run-time error, the end. Returns the exit status. With no platform the
// console runs headless at 80 columns (tests). Memory that cannot be had
// during start-up (std::bad_alloc up to the take-over of the display and
// the screen made for it) is the memory refusal; memory that runs out while
// the program runs is the run-time error OutOfStringSpace at its step.
int startProgram(const Environment& environment, Platform* platform, const Program& program);

// The text of the report row, as it is written on the screen.
std::string reportText(ErrorCode code, std::uint32_t location);

}  // namespace console
