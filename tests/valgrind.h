// Whether the tests run under valgrind, which some cannot: it computes long
// double arithmetic in double precision, and it does not stop a process on
// SIGTSTP's default action. Such a test skips itself there, so the valgrind
// run needs no list of them.
#pragma once

#include <cstdlib>
#include <string_view>

namespace testing_support {

inline bool underValgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::string_view(preload).find("vgpreload") != std::string_view::npos;
}

}  // namespace testing_support

// At the top of a test that valgrind cannot host.
#define SKIP_UNDER_VALGRIND(why)                                   \
  do {                                                             \
    if (testing_support::underValgrind()) GTEST_SKIP() << (why);   \
  } while (false)
