// The frame: settings, the report row, exit statuses and the hand-back.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>

#include "console/program.h"
#include "fake_platform.h"

namespace {

using console::Console;
using console::ErrorCode;
using testing_support::FakePlatform;
using testing_support::trimmedRow;

// The first character alone is judged, in either case: Y or T gives true, F gives false, and
// anything else leaves the setting unset. So "N" and "0" are no way to say false, and a leading
// blank is not skipped. Null, as for a variable that does not exist, counts the same as an empty
// value.
TEST(Settings, FirstLetterDecides) {
  struct Case {
    const char* value;
    std::optional<bool> setting;
  };
  const Case cases[] = {
      {"y", true},    {"Yes", true},  {"TRUE", true},     {"t", true},   {"f", false},
      {"FALSE", false}, {"N", std::nullopt}, {"0", std::nullopt}, {"", std::nullopt},
      {nullptr, std::nullopt}, {" Y", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(console::parseSetting(c.value), c.setting) << (c.value ? c.value : "unset");
}

// The variable named 870 holds a valid "Y", yet no setting picks it up, so coprocessorUse stays
// unset rather than true. The second variable is found under its exact name, and its "false" must
// come out as a real false, distinct from unset.
TEST(Settings, OnlyTheWholeNameCounts) {
  const std::map<std::string, std::string> variables = {{"870", "Y"}, {"CGASNOWCHK", "false"}};
  // The returned pointer belongs to a string in the map, which outlives the call to readSettings.
  const console::Settings settings = console::readSettings([&](const char* name) -> const char* {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.c_str();
  });
  EXPECT_EQ(settings.coprocessorUse, std::nullopt);
  EXPECT_EQ(settings.snowAvoidance, false);
}

// The row has two blanks before "at" and one at its end, and both are part of the text. With a
// two-digit code and a seven-digit location the length is 6 + 2 + 14 + 7 + 1 = 30, which leaves
// ten columns spare.
TEST(Report, RowReadsCharacterForCharacter) {
  EXPECT_EQ(console::reportText(ErrorCode::IllegalFunctionCall, 841), "Error 5  at pgm-ctr: 841 ");
  EXPECT_EQ(console::reportText(ErrorCode::OutOfStringSpace, 0), "Error 14  at pgm-ctr: 0 ");
  // Fits a 40-column row for any code below 100 and location below 10^7.
  EXPECT_LE(console::reportText(ErrorCode::StringTooLong, 9999999).size(), 40u);
}

// Runs a body as a program with no literal texts, so start-up has nothing to place, and returns
// the exit status. What happened on the display is left in the platform for the caller to inspect.
int runProgram(FakePlatform& platform, std::function<void(Console&)> body) {
  const console::Program program{{}, {}, std::move(body)};
  return console::startProgram({}, &platform, program);
}

TEST(Frame, ARunTimeErrorIsReportedOnTheNextRow) {
  FakePlatform platform(40);
  const int status = runProgram(platform, [](Console& console) {
    console.screen.setColor(14, 1);
    console.screen.printText("HELLO");
    console.location = 841;
    // No text mode has 60 columns, so this is the statement that fails. The report carries the 841
    // stored just before it, because the location is whatever the program last set.
    console.screen.setWidth(60);
  });
  EXPECT_EQ(status, console::kExitFailure);
  EXPECT_EQ(platform.report, "Error 5  at pgm-ctr: 841 ");
  const console::TextScreen& screen = platform.finalScreen;
  EXPECT_EQ(trimmedRow(screen, 1), "HELLO");
  EXPECT_EQ(screen.rowText(2).substr(0, 25), "Error 5  at pgm-ctr: 841 ");
  // The report comes out in attribute 7 although colours 14 on 1 were in force when the error
  // struck.
  EXPECT_EQ(screen.cell(2, 1).attribute.bits, 7);
  EXPECT_EQ(screen.cursorRow(), 2);
  // The report's 25 characters start at column 1, its last blank included, so the cursor rests on
  // column 26.
  EXPECT_EQ(screen.cursorColumn(), 26);
}

// Raised with the cursor already on column 1, the report still ends the
// line first, so an empty row stands above it; it is light grey on black
// whatever the program's colours were.
TEST(Frame, AReportIsPrecededByALineEndEvenAtColumnOne) {
  FakePlatform platform(80);
  runProgram(platform, [](Console& console) {
    console.screen.setColor(12, 1);
    console.screen.writeChars("DEAR");
    console.screen.newLine();
    throw console::RunTimeError(ErrorCode::OutOfData);
  });
  const console::TextScreen& screen = platform.finalScreen;
  EXPECT_EQ(trimmedRow(screen, 1), "DEAR");
  // The attribute byte keeps the background in its high half and the foreground in its low half: 1
  // * 16 + 12 = 0x1C. Text already on the screen keeps its colours when the report resets them.
  EXPECT_EQ(screen.cell(1, 1).attribute.bits, 0x1C);
  EXPECT_EQ(trimmedRow(screen, 2), "");
  // newLine leaves the cursor on row 2 and the report's own line end moves it to row 3. The body
  // never sets a location, so the row shows 0.
  EXPECT_EQ(screen.rowText(3).substr(0, 23), "Error 4  at pgm-ctr: 0 ");
  EXPECT_EQ(screen.cell(3, 1).attribute.bits, 7);
  EXPECT_EQ(screen.attribute().bits, 7);
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 24);
}

TEST(Frame, APendingNumericFaultWinsOverTheError) {
  FakePlatform platform(80);
  runProgram(platform, [](Console& console) {
    console.location = 7;
    // 1e9 is far outside the integer range, but the conversion only records an overflow and
    // returns, so the body goes on to the next statement. When that one raises its own error, the
    // recorded fault decides the code reported: 6, not 5.
    console::roundToInt(1e9, console.faults);
    console.screen.locate(0, 1);  // refused before the statement ends
  });
  EXPECT_EQ(platform.report, "Error 6  at pgm-ctr: 7 ");
}

// The first fault recorded stays: 11 for the division is not replaced by the later overflow. The
// check turns it into an exception and resets it to 0, without which the second check would raise
// the same fault again.
TEST(Frame, EndOfStatementRaisesTheFirstFault) {
  Console console;
  console.faults.record(ErrorCode::DivisionByZero);
  console.faults.record(ErrorCode::Overflow);
  EXPECT_EQ(console.faults.pendingFault, 11);
  try {
    console::endOfStatementCheck(console);
    FAIL();
  } catch (const console::RunTimeError& error) {
    EXPECT_EQ(error.code, ErrorCode::DivisionByZero);
  }
  EXPECT_EQ(console.faults.pendingFault, 0);
  EXPECT_NO_THROW(console::endOfStatementCheck(console));
}

TEST(Frame, ANormalEndAndTheEndOfInputExitZero) {
  FakePlatform normal(80);
  EXPECT_EQ(runProgram(normal, [](Console&) {}), console::kExitNormal);
  EXPECT_TRUE(normal.tookOver);
  EXPECT_TRUE(normal.handedBack);
  EXPECT_EQ(normal.report, "");

  // Asking for a key when no more input will come ends the program from inside the body. That
  // counts as a normal end: the display is still handed back and there is no report.
  FakePlatform ended(80);
  EXPECT_EQ(runProgram(ended, [](Console& console) { console.keyboard.readKey(); }), console::kExitNormal);
  EXPECT_TRUE(ended.handedBack);
  EXPECT_EQ(ended.report, "");
}

// The checks run inside the body, before it has drawn anything, so they see exactly what start-up
// left behind.
TEST(Frame, StartUpTakesTheDisplayOverUnchanged) {
  FakePlatform platform(40);
  runProgram(platform, [](Console& console) {
    const console::TextScreen& screen = console.screen;
    EXPECT_EQ(screen.width(), 40);
    EXPECT_EQ(screen.attribute().bits, 7);
    EXPECT_EQ(screen.border(), 0);
    EXPECT_FALSE(screen.cursorShown());
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
  });
  // Counted after the program has ended, so the zero covers the whole run and not just start-up.
  EXPECT_EQ(platform.changes, 0);
}

TEST(Frame, TheMemoryRefusal) {
  // Literal texts that cannot all be placed: the program does not start.
  static const std::string huge(30000, 'x');
  // The views point into huge, so both are static and stay valid for as long as the program refers
  // to them. Together they ask for 90,000 characters.
  static const std::string_view texts[] = {huge, huge, huge};
  FakePlatform platform(80);
  const console::Program program{texts, {}, [](Console&) { FAIL() << "the program started"; }};
  EXPECT_EQ(console::startProgram({}, &platform, program), console::kExitFailure);
  EXPECT_EQ(platform.refusal, "Program too big to fit in memory");
  // Placing the texts comes before the take-over, so this refusal leaves the display untouched.
  EXPECT_FALSE(platform.tookOver);
}

// A system older than version 2 is refused before anything is taken over.
TEST(Frame, TheOldSystemRefusal) {
  testing_support::FakePlatform platform;
  platform.version = 1;
  const console::Program program{{}, {}, [](Console&) { FAIL() << "the program started"; }};
  EXPECT_EQ(console::startProgram({}, &platform, program), console::kExitFailure);
  EXPECT_EQ(platform.refusal, "Requires DOS #2.XX/3.XX");
  EXPECT_FALSE(platform.tookOver);
}

// Once the program runs, memory running out is no refusal any more but the
// run-time error it is: reported at the step that ran, and the end as usual.
TEST(Frame, MemoryRunningOutWhileTheProgramRunsIsOutOfStringSpaceAtItsStep) {
  FakePlatform platform(80);
  const int status = runProgram(platform, [](Console& console) {
    console.screen.printText("HELLO");
    // The location is set before the throw, since the report for exhausted memory reads it just as
    // it does for any other run-time error.
    console.location = 19;
    throw std::bad_alloc();
  });
  EXPECT_EQ(status, console::kExitFailure);
  EXPECT_EQ(platform.refusal, "");
  EXPECT_TRUE(platform.handedBack);
  EXPECT_EQ(platform.report, "Error 14  at pgm-ctr: 19 ");
  // trimmedRow drops the blank that ends the report, so it is missing here though present in the
  // text above.
  EXPECT_EQ(trimmedRow(platform.finalScreen, 2), "Error 14  at pgm-ctr: 19");
}

// A machine whose take-over runs out of memory.
class OutOfMemoryPlatform final : public console::Platform {
 public:
  // A version of 3 passes the system check, so that start-up gets as far as the take-over.
  int systemVersion() override { return 3; }
  // Throws before a display is returned, so there is no screen on which a run-time error could be
  // reported.
  console::DisplayStart takeOver(console::Keyboard&) override { throw std::bad_alloc(); }
  void handBack(const console::ProgramEnd&) override { handedBack = true; }
  void refuse(std::string_view message) override { refusal = std::string(message); }
  void screenChanged(const console::TextScreen&) override {}
  void bell() override {}
  void fetchKeys(console::Keyboard&, console::Fetch) override { throw console::SessionEnded(); }

  bool handedBack = false;
  std::string refusal;
};

// The same exception that is Error 14 inside a running program becomes a refusal here, because the
// body has not begun. handBack is called even though takeOver never returned, so a platform must
// cope with being handed back half taken over.
TEST(Frame, MemoryRunningOutAtTheTakeOverIsTheMemoryRefusal) {
  OutOfMemoryPlatform platform;
  const console::Program program{{}, {}, [](Console&) { FAIL() << "the program started"; }};
  EXPECT_EQ(console::startProgram({}, &platform, program), console::kExitFailure);
  EXPECT_EQ(platform.refusal, "Program too big to fit in memory");
  EXPECT_TRUE(platform.handedBack) << "whatever was taken over is given back";
}

}  // namespace
