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

#include "console/data_list.h"
#include "console/keyboard.h"
#include "console/numbers.h"
#include "console/random_generator.h"
#include "console/string_space.h"
#include "console/text_screen.h"

namespace console {

// "87" and "CGASNOWCHK": yes, no, or not set. Read once; on this platform
// they change nothing further.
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

// The line editor's buffer, one for the whole program.
struct ReplyBuffer {
  static constexpr int kCapacity = 255;
  char characters[kCapacity] = {};
  int length = 0;

  std::string_view text() const { return {characters, static_cast<std::size_t>(length)}; }
};

// Every run-time object, created at start and alive until the end.
struct Console {
  explicit Console(int width = 80, bool monochromeDisplay = false)
      : screen(width, monochromeDisplay) {}

  Settings settings;
  TextScreen screen;
  Keyboard keyboard;
  StringSpace strings;
  DataList data;
  RandomGenerator random;
  NumericFaults faults;
  ReplyBuffer reply;
  // The program's literal texts, placed in the string space at start, in the
  // order the program listed them.
  std::vector<StringValue> literals;
  // The program's step now running; a raised error is reported against it.
  std::uint32_t location = 0;
};

// Raises the numeric fault waiting in `pendingFault`, if any, clearing it.
void endOfStatementCheck(Console& console);

// What the display is when the program starts.
struct DisplayStart {
  int width = 80;
  bool monochrome = false;
  // Where the display's cursor is, in the grid.
  int cursorRow = 1;
  int cursorColumn = 1;
};

// The machine under the run time. The terminal layer is the product's one.
class Platform : public ScreenView, public KeySource {
 public:
  // The operating system's major version; below 2 the program refuses to
  // run.
  virtual int systemVersion() = 0;
  // Takes the display and keyboard over.
  virtual DisplayStart takeOver(Keyboard& keyboard) = 0;
  // Hands everything back. `report` is the error row, if one was written: a
  // hand-back that clears the screen must show it again afterwards.
  virtual void handBack(const TextScreen& screen, std::string_view report) = 0;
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
// can still be made: without it, an exhausted heap ends the process in
// std::terminate instead of the refusal. False when even the reserve cannot
// be had: the program must refuse at once, without allocating.
bool holdMemoryReserve();

// The whole life of a program: start-up, the program, the report of a
// run-time error, the end. Returns the exit status. With no platform the
// console runs headless at 80 columns (tests). Memory that cannot be had
// during start-up (std::bad_alloc up to the take-over of the display and
// the screen made for it) is the memory refusal.
int startProgram(const Environment& environment, Platform* platform, const Program& program);

// The text of the report row, as it is written on the screen.
std::string reportText(ErrorCode code, std::uint32_t location);

}  // namespace console
