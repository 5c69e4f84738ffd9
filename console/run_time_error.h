// The numbered errors of the run time, and the one non-error way the
// platform can end a run early.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>

namespace console {

enum class ErrorCode : std::int16_t {
  SyntaxError = 2,
  OutOfData = 4,
  IllegalFunctionCall = 5,
  Overflow = 6,
  DivisionByZero = 11,
  OutOfStringSpace = 14,
  StringTooLong = 15,
};

// Raised by any console operation that refuses its arguments or runs out of
// string space. The operation that raises it does not know which step of the
// program called it, so `location` is filled in by the one place that catches
// it (startProgram) from the program counter of that moment.
class RunTimeError : public std::exception {
 public:
  explicit RunTimeError(ErrorCode c) : code(c) {}
  RunTimeError(ErrorCode c, std::uint32_t at) : code(c), location(at) {}

  const char* what() const noexcept override { return "run-time error"; }

  ErrorCode code;
  std::optional<std::uint32_t> location;
};

// The platform has gone away under the program: input reached its end, the
// terminal hung up, a signal is to end the process, or the page started
// afresh. Raised only where the program looks at the keyboard (fetchKeys),
// never from a screen operation. Not a run-time error; the program just ends.
class SessionEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "session ended"; }
};

}  // namespace console
