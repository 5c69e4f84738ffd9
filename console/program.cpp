#include "console/program.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace console {
namespace {

constexpr std::string_view kOldSystem = "Requires DOS #2.XX/3.XX";

// Enough for the exception that reports running out, and the unwinding.
constexpr std::size_t kMemoryReserveBytes = 32 * 1024;
void* memoryReserve = nullptr;
std::new_handler handlerBeforeReserve = nullptr;

void giveBackReserveAndFail() {
  std::free(memoryReserve);
  memoryReserve = nullptr;
  std::set_new_handler(handlerBeforeReserve);
  throw std::bad_alloc();
}

// The oldest system the program runs on is major version 2.
constexpr int kOldestSystem = 2;

// Writes the report row through the screen's plain writing and gives its text.
std::string reportRunTimeError(Console& console, RunTimeError& error) {
  if (console.faults.pendingFault != 0) {
    // A numeric fault recorded earlier in the statement wins.
    error.code = static_cast<ErrorCode>(console.faults.pendingFault);
    console.faults.pendingFault = 0;
  }
  const std::string text = reportText(error.code, error.location.value_or(console.location));
  TextScreen& screen = console.screen;
  screen.setColor(7, 0);
  screen.newLine();
  screen.writeChars(text);
  return text;
}

}  // namespace

// The program's fixed memory is the console with its string space, and its
// literal texts placed in it. When either cannot be had the program does not
// start: that is the memory refusal on this platform.
std::unique_ptr<Console> makeConsole(const Program& program) {
  try {
    auto console = std::make_unique<Console>();
    console->literals.reserve(program.literals.size());
    for (std::string_view text : program.literals) console->literals.push_back(console->strings.literal(text));
    console->data = DataList(program.data);
    return console;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const RunTimeError&) {
    return nullptr;
  }
}

bool holdMemoryReserve() {
  if (memoryReserve != nullptr) return true;
  memoryReserve = std::malloc(kMemoryReserveBytes);
  if (memoryReserve == nullptr) return false;
  handlerBeforeReserve = std::set_new_handler(giveBackReserveAndFail);
  return true;
}

std::optional<bool> parseSetting(const char* value) {
  if (value == nullptr) return std::nullopt;
  switch (value[0]) {
    case 'T': case 't': case 'Y': case 'y': return true;
    case 'F': case 'f': return false;
    default: return std::nullopt;
  }
}

Settings readSettings(const Environment& environment) {
  Settings settings;
  if (environment) {
    settings.coprocessorUse = parseSetting(environment("87"));
    settings.snowAvoidance = parseSetting(environment("CGASNOWCHK"));
  }
  return settings;
}

void endOfStatementCheck(Console& console) {
  // Arithmetic here is synchronous, so no numeric work can still be under way.
  if (console.faults.pendingFault == 0) return;
  const auto code = static_cast<ErrorCode>(console.faults.pendingFault);
  console.faults.pendingFault = 0;
  throw RunTimeError(code);
}

ProgramEnd programEnd(const DisplayStart& start, const TextScreen& last, std::string_view report) {
  ProgramEnd end{last, last, report};
  if (last.width() != start.width) {
    // Setting the start width again clears the screen; the report is not
    // lost with it but shown again, on the first row.
    end.display = TextScreen(start.width, start.monochrome);
    end.cleared = true;
    if (!report.empty()) {
      end.display.writeChars(report);
      end.display.newLine();
    }
  }
  end.display.attach(nullptr);
  end.display.setCursorVisible(1);
  return end;
}

std::string reportText(ErrorCode code, std::uint32_t location) {
  std::string text = "Error";
  text += ' ' + std::to_string(static_cast<int>(code)) + ' ';
  text += " at pgm-ctr:";
  text += ' ' + std::to_string(location) + ' ';
  return text;
}

int startProgram(const Environment& environment, Platform* platform, const Program& program) {
  // The settings are read once. There is no co-processor to choose and no
  // display retrace to wait for here, so nothing keeps them.
  readSettings(environment);

  const auto refuse = [&](std::string_view message) {
    if (platform != nullptr) platform->refuse(message);
    return kExitFailure;
  };
  if (platform != nullptr && platform->systemVersion() < kOldestSystem) return refuse(kOldSystem);
  std::unique_ptr<Console> console = makeConsole(program);
  if (!console) return refuse(kMemoryRefusal);

  // The display is taken over unchanged: its width, blank, cursor hidden.
  // Whatever the take-over needs is start-up memory too.
  try {
    DisplayStart& start = console->start;
    if (platform != nullptr) start = platform->takeOver(console->keyboard);
    console->screen = TextScreen(start.width, start.monochrome);
    if (start.cursorRow >= 1 && start.cursorRow <= TextScreen::kRows && start.cursorColumn >= 1 &&
        start.cursorColumn <= start.width) {
      console->screen.locate(static_cast<std::int16_t>(start.cursorRow), static_cast<std::int16_t>(start.cursorColumn));
    }
  } catch (const std::bad_alloc&) {
    if (platform != nullptr) {
      try {
        platform->handBack(programEnd(console->start, console->screen, {}));
      } catch (...) {
        // Handing back is best effort here; the refusal still follows.
      }
    }
    return refuse(kMemoryRefusal);
  }
  console->screen.attach(platform);
  console->keyboard.attach(platform);

  int status = kExitNormal;
  std::string report;
  try {
    try {
      program.run(*console);
    } catch (const std::bad_alloc&) {
      // The memory reserve has been given back by now, so the report can be
      // made: running out is what running out of string space reports.
      throw RunTimeError(ErrorCode::OutOfStringSpace, console->location);
    }
  } catch (RunTimeError& error) {
    if (!error.location) error.location = console->location;
    status = kExitFailure;
    report = reportRunTimeError(*console, error);
  } catch (const SessionEnded&) {
    // Input ended or the terminal went away: nothing more can be shown.
  }

  // The end: hand the display back. The program's own last step is this.
  if (platform != nullptr) {
    console->screen.attach(nullptr);
    console->keyboard.attach(nullptr);
    try {
      platform->handBack(programEnd(console->start, console->screen, report));
    } catch (const SessionEnded&) {
    }
  }
  return status;
}

}  // namespace console
