// The card's command line, read as GNU programs read theirs: what to do,
// the names to type, or the problem with it. Nothing here touches the
// terminal; answerWithoutCard writes the answers that need no card.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace card {

// Exit status of a command line that cannot be followed.
inline constexpr int kExitUsage = 2;

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };

  // What was wrong, for a usage error: the kind and the word it is about
  // (the option's name or the argument, as given).
  enum class Problem { None, UnknownOption, UnknownShortOption, MissingValue, UnwantedValue, AmbiguousOption, StrayArgument,
                       GifNeedsNames, NameTooLong };

  Action action = Action::Run;
  // The names to type for the two questions, pointing into argv. Given
  // twice, the last one counts.
  std::optional<std::string_view> to;
  std::optional<std::string_view> from;
  // The file to write the card to as an animated GIF ("-": standard
  // output), instead of showing it. Needs both names.
  std::optional<std::string_view> gif;
  Problem problem = Problem::None;
  std::string_view subject;
};

// Reads argv[1] to argv[argc - 1]. Options are read left to right and the
// first --help, --version or faulty option decides; a stray argument
// (anything not an option, or anything after "--") is a usage error only
// when the options themselves leave nothing else to do, as with GNU
// getopt's reordering. Long options may be shortened to any unambiguous
// beginning; a value follows as "--to=NAME" or as the next argument,
// whatever it starts with.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The usage error for a name the card refuses as too long (the option's
// name, "to" or "from").
CommandLine nameTooLong(std::string_view option);

// Writes `bytes` to `path` whole or not at all: to a temporary file beside
// it, then renamed over it; "-" writes to `outputFd`. Returns the exit
// status: 0, or 1 with one line on `errorFd` naming the path and the cause,
// and nothing left behind.
int writeWholeFile(std::string_view path, std::span<const std::uint8_t> bytes, int outputFd, int errorFd);

// The texts for --help and --version (each ends with a line end).
std::string_view helpText();
std::string_view versionText();

// The usage error: one line naming the problem, then the pointer to --help.
// Characters of the user's word that a terminal would act on are shown as
// \xNN.
std::string usageErrorText(const CommandLine& commandLine);

// Answers a command line that does not start the card: help or version on
// `outputFd`, a usage error on `errorFd`. Returns the exit status: 0; 1 when
// the answer could not be written (quietly when the reader has gone, with a
// line on `errorFd` otherwise); 2 for a usage error.
int answerWithoutCard(const CommandLine& commandLine, int outputFd, int errorFd);

}  // namespace card
