// parseNumberText on any text: a number, or a SyntaxError and nothing else;
// the number stored as a float is finite unless Overflow was recorded.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/data_list.h"
#include "console/numbers.h"
#include "console/run_time_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  long double value = 0;
  try {
    value = console::parseNumberText(text);
  } catch (const console::RunTimeError& error) {
    if (error.code != console::ErrorCode::SyntaxError) std::abort();
    return 0;
  }
  // Any other exception escapes and is reported as a crash.
  if (std::isnan(value) || std::isinf(value)) std::abort();

  // Stored into a variable it is a float, or infinite with Overflow recorded.
  console::NumericFaults faults;
  const float stored = console::storeSingle(value, faults);
  if (std::isinf(stored) != (faults.pendingFault == static_cast<int>(console::ErrorCode::Overflow))) std::abort();
  if (std::isnan(stored)) std::abort();

  // A radix form is a signed 16-bit bit pattern.
  const std::size_t start = text.find_first_not_of(" \t\n");
  if (start != std::string_view::npos && text[start] == '&') {
    if (value != std::trunc(value) || value < -32768 || value > 32767) std::abort();
  }
  return 0;
}
