// The card's command line: what each argv means, the usage error's line,
// and how the answers that need no card are written.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/command_line.h"
#include "case_printing.h"

namespace {

using card::CommandLine;
using Action = CommandLine::Action;
using Problem = CommandLine::Problem;
using testing_support::quoted;

using Words = std::vector<const char*>;

CommandLine parse(const Words& words) {
  std::vector<const char*> argv = {"card"};
  argv.insert(argv.end(), words.begin(), words.end());
  argv.push_back(nullptr);
  return card::parseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

struct ParseCase {
  Words words;
  Action action;
  std::optional<std::string_view> to = std::nullopt;
  std::optional<std::string_view> from = std::nullopt;
  Problem problem = Problem::None;
  std::string_view subject = {};
};

std::string describe(const Words& words) {
  std::string text = "card";
  for (const char* word : words) {
    text += ' ';
    text += quoted(word);
  }
  return text;
}

TEST(CommandLine, ReadsEachArgvAsGnuProgramsDo) {
  const ParseCase cases[] = {
      {{}, Action::Run},
      {{"--to", "ROMEO", "--from", "JULIET"}, Action::Run, "ROMEO", "JULIET"},
      {{"--from=JULIET", "--to=ROMEO"}, Action::Run, "ROMEO", "JULIET"},
      {{"--to", "ROMEO"}, Action::Run, "ROMEO", std::nullopt},
      // Empty names, and names that look like options or hold '=': a value
      // is taken whole, whatever it is.
      {{"--to=", "--from", ""}, Action::Run, "", ""},
      {{"--to", "--from", "--from", "-h"}, Action::Run, "--from", "-h"},
      {{"--to=A=B"}, Action::Run, "A=B", std::nullopt},
      // Given twice: the last counts.
      {{"--to", "ROMEO", "--to=TYBALT"}, Action::Run, "TYBALT", std::nullopt},
      // Unambiguous beginnings of long options.
      {{"--t", "ROMEO", "--fr=JULIET"}, Action::Run, "ROMEO", "JULIET"},
      {{"--vers"}, Action::Version},
      {{"--h"}, Action::Help},
      {{"-h"}, Action::Help},
      {{"--help"}, Action::Help},
      {{"-V"}, Action::Version},
      {{"--version"}, Action::Version},
      // The first of help, version or a fault decides.
      {{"-hV"}, Action::Help},
      {{"--version", "--help", "--bogus"}, Action::Version},
      {{"--bogus", "--help"}, Action::UsageError, {}, {}, Problem::UnknownOption, "--bogus"},
      // A stray word counts only when the options leave nothing else to do.
      {{"stray", "--help"}, Action::Help},
      {{"stray", "--bogus"}, Action::UsageError, {}, {}, Problem::UnknownOption, "--bogus"},
      {{"--to", "ROMEO", "stray", "other"}, Action::UsageError, {}, {}, Problem::StrayArgument, "stray"},
      {{"-"}, Action::UsageError, {}, {}, Problem::StrayArgument, "-"},
      {{"--", "--help"}, Action::UsageError, {}, {}, Problem::StrayArgument, "--help"},
      {{"--"}, Action::Run},
      // Faults.
      {{"--bogus=1"}, Action::UsageError, {}, {}, Problem::UnknownOption, "--bogus"},
      // No name at all: the whole word, not the "--" that ends the options.
      {{"--=x"}, Action::UsageError, {}, {}, Problem::UnknownOption, "--=x"},
      {{"--="}, Action::UsageError, {}, {}, Problem::UnknownOption, "--="},
      {{"---to"}, Action::UsageError, {}, {}, Problem::UnknownOption, "---to"},
      // An unknown short option is its whole UTF-8 character.
      {{"-\xc3\xa9"}, Action::UsageError, {}, {}, Problem::UnknownShortOption, "\xc3\xa9"},
      {{"-\xe2\x99\xa5V"}, Action::UsageError, {}, {}, Problem::UnknownShortOption, "\xe2\x99\xa5"},
      {{"--tox", "ROMEO"}, Action::UsageError, {}, {}, Problem::UnknownOption, "--tox"},
      {{"-x"}, Action::UsageError, {}, {}, Problem::UnknownShortOption, "x"},
      {{"-v"}, Action::UsageError, {}, {}, Problem::UnknownShortOption, "v"},
      {{"-Vx"}, Action::Version},
      {{"-xV"}, Action::UsageError, {}, {}, Problem::UnknownShortOption, "x"},
      {{"--to"}, Action::UsageError, {}, {}, Problem::MissingValue, "to"},
      {{"--to", "ROMEO", "--fr"}, Action::UsageError, {}, {}, Problem::MissingValue, "from"},
      {{"--help=yes"}, Action::UsageError, {}, {}, Problem::UnwantedValue, "help"},
      {{"--ver="}, Action::UsageError, {}, {}, Problem::UnwantedValue, "version"},
      // A recorded card needs both names, and a file.
      {{"--g", "-", "--to=A", "--from=B"}, Action::Run, "A", "B"},
      {{"--gif", "card.gif", "--to=A"}, Action::UsageError, {}, {}, Problem::GifNeedsNames, "from"},
      {{"--from=B", "--gif=card.gif"}, Action::UsageError, {}, {}, Problem::GifNeedsNames, "to"},
      {{"--to=A", "--from=B", "--gif="}, Action::UsageError, {}, {}, Problem::MissingValue, "gif"},
      {{"--to=A", "--from=B", "--gif"}, Action::UsageError, {}, {}, Problem::MissingValue, "gif"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(describe(c.words));
    const CommandLine got = parse(c.words);
    EXPECT_EQ(got.action, c.action);
    if (c.action == Action::Run) {
      EXPECT_EQ(got.to, c.to);
      EXPECT_EQ(got.from, c.from);
    }
    EXPECT_EQ(got.problem, c.problem);
    EXPECT_EQ(got.subject, c.subject);
  }
}

struct MessageCase {
  Words words;
  std::string_view line;
};

// Every wrong form names the option the user wrote (a shortened one by its
// full name), or the stray word.
TEST(CommandLine, AUsageErrorIsOneLineNamingTheProblemThenTheHint) {
  const MessageCase cases[] = {
      {{"--bogus"}, "card: unrecognized option '--bogus'"},
      {{"--bogus=x"}, "card: unrecognized option '--bogus'"},
      {{"--tox", "ROMEO"}, "card: unrecognized option '--tox'"},
      {{"--=x"}, "card: unrecognized option '--=x'"},
      {{"--="}, "card: unrecognized option '--='"},
      {{"---to=ROMEO"}, "card: unrecognized option '---to'"},
      {{"--to", "ROMEO", "--=x"}, "card: unrecognized option '--=x'"},
      {{"-x"}, "card: invalid option -- 'x'"},
      {{"-xV"}, "card: invalid option -- 'x'"},
      {{"-\xc3\xa9"}, "card: invalid option -- '\xc3\xa9'"},
      {{"-\x1b"}, "card: invalid option -- '\\x1B'"},
      {{"-\xc3"}, "card: invalid option -- '\\xC3'"},
      {{"--t"}, "card: option '--to' requires an argument"},
      {{"--to", "ROMEO", "--fr"}, "card: option '--from' requires an argument"},
      {{"--from"}, "card: option '--from' requires an argument"},
      {{"--help=1"}, "card: option '--help' doesn't allow an argument"},
      {{"--vers="}, "card: option '--version' doesn't allow an argument"},
      {{"ROMEO"}, "card: unexpected argument 'ROMEO'"},
      {{"--", "--to=ROMEO"}, "card: unexpected argument '--to=ROMEO'"},
      // A word that a terminal would act on, or could not show, is shown
      // escaped; other UTF-8 stays as it is.
      {{"\x1b]0;owned\x07\r\n"}, "card: unexpected argument '\\x1B]0;owned\\x07\\x0D\\x0A'"},
      {{"--\x7f\xc2\x9b" "2J"}, "card: unrecognized option '--\\x7F\\xC2\\x9B2J'"},
      {{"caf\xc3\xa9 \xe2\x99\xa5"}, "card: unexpected argument 'caf\xc3\xa9 \xe2\x99\xa5'"},
      {{"\xff\xc3(\xe0\x80\xaf\xed\xa0\x80\xf0\x9f\x92"}, "card: unexpected argument '\\xFF\\xC3(\\xE0\\x80\\xAF\\xED\\xA0\\x80\\xF0\\x9F\\x92'"},
      {{"a\\x1B"}, "card: unexpected argument 'a\\\\x1B'"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(describe(c.words));
    EXPECT_EQ(card::usageErrorText(parse(c.words)), std::string(c.line) + "\nTry 'card --help'.\n");
  }
}

TEST(CommandLine, HelpAndVersionArePlainText) {
  const std::string help(card::helpText());
  EXPECT_TRUE(help.starts_with("Usage: card "));
  // What the manual page says too: the options, the limits, how to leave.
  for (const char* needed : {"--to", "--from", "--help", "--version", "up to 12 characters", "up to 33",
                             "Enter, Enter, then any key", "Ctrl-C", "card --to=ROMEO --from=JULIET", "87",
                             "CGASNOWCHK", "Exit status", "card(6)"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
  const std::string version(card::versionText());
  // "card MAJOR.MINOR.PATCH", then the lines of the GNU coding standards:
  // copyright, licence, free software, no warranty.
  const std::string first = version.substr(0, version.find('\n'));
  int major = 0, minor = 0, patch = 0;
  char after = 0;
  EXPECT_EQ(std::sscanf(first.c_str(), "card %d.%d.%d%c", &major, &minor, &patch, &after), 3) << first;
  EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 5) << version;
  for (const char* needed : {"\nCopyright (C) 2026 The card authors\n", "\nLicense MIT (Expat)",
                             "\nThis is free software: you are free to change and redistribute it.\n",
                             "\nThere is NO WARRANTY, to the extent permitted by law.\n"}) {
    EXPECT_NE(version.find(needed), std::string::npos) << needed;
  }
  for (const std::string& text : {help, version}) {
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      EXPECT_TRUE((byte >= 0x20 && byte < 0x7f) || byte == '\n') << "byte " << int(byte) << " at " << i;
      if (byte == '\n') {
        EXPECT_LE(i - lineStart, 79u) << "line at " << lineStart << " is too long";
        lineStart = i + 1;
      }
    }
    EXPECT_TRUE(text.ends_with('\n'));
  }
}

// What the answer wrote on a pipe of its own, and its status.
struct Answer {
  int status;
  std::string output;
  std::string error;
};

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// `output` is the descriptor for standard output, or -1 for a fresh pipe.
Answer answer(const Words& words, int output = -1) {
  int out[2] = {-1, -1};
  int err[2];
  if (output < 0) {
    EXPECT_EQ(::pipe(out), 0);
    output = out[1];
  }
  EXPECT_EQ(::pipe(err), 0);
  const int status = card::answerWithoutCard(parse(words), output, err[1]);
  if (out[1] >= 0) ::close(out[1]);
  ::close(err[1]);
  return {status, out[0] >= 0 ? drain(out[0]) : "", drain(err[0])};
}

TEST(CommandLineAnswer, HelpAndVersionGoToStandardOutput) {
  const Answer help = answer({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, card::helpText());
  EXPECT_EQ(help.error, "");
  const Answer version = answer({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, card::versionText());
}

TEST(CommandLineAnswer, AUsageErrorGoesToStandardErrorWithStatusTwo) {
  const Answer got = answer({"--to"});
  EXPECT_EQ(got.status, card::kExitUsage);
  EXPECT_EQ(got.output, "");
  EXPECT_EQ(got.error, "card: option '--to' requires an argument\nTry 'card --help'.\n");
}

TEST(CommandLineAnswer, AnOutputThatCannotBeWrittenGivesStatusOne) {
  // A reader that has gone: quietly, and no death by SIGPIPE.
  int gone[2];
  ASSERT_EQ(::pipe(gone), 0);
  ::close(gone[0]);
  const Answer broken = answer({"--help"}, gone[1]);
  ::close(gone[1]);
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.error, "");

  // A full device and a closed descriptor are told on standard error.
  const int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {
    const Answer got = answer({"--version"}, full);
    ::close(full);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.error, "card: write error: No space left on device\n");
  }
  constexpr int kClosed = 999;  // high enough for no pipe of this test to take
  ASSERT_EQ(::fcntl(kClosed, F_GETFD), -1);
  const Answer got = answer({"--help"}, kClosed);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(std::count(got.error.begin(), got.error.end(), '\n'), 1) << got.error;
}

}  // namespace
