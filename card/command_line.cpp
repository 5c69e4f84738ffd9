#include "card/command_line.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <new>

#include "card/card.h"
#include "console/pc_keys.h"
#include "console/posix/write_bounded.h"

#ifndef CARD_VERSION
#error "CARD_VERSION, the project's version, comes from the build"
#endif

namespace card {
namespace {

using Action = CommandLine::Action;
using Problem = CommandLine::Problem;

// The long options. One that takes a value names the field it fills; one
// that does not answers without the card with its action.
struct LongOption {
  std::string_view name;
  Action action;
  std::optional<std::string_view> CommandLine::*value;
};

constexpr std::array<LongOption, 5> kLongOptions = {{
    {"help", Action::Help, nullptr},
    {"version", Action::Version, nullptr},
    {"to", Action::Run, &CommandLine::to},
    {"from", Action::Run, &CommandLine::from},
    {"gif", Action::Run, &CommandLine::gif},
}};

CommandLine only(CommandLine::Action action) {
  CommandLine result;
  result.action = action;
  return result;
}

CommandLine usageError(Problem problem, std::string_view subject) {
  CommandLine result;
  result.action = Action::UsageError;
  result.problem = problem;
  result.subject = subject;
  return result;
}

// The long option a name stands for: itself, or the one option it begins.
// Null with `ambiguous` set when it begins more than one.
const LongOption* findLongOption(std::string_view name, bool& ambiguous) {
  ambiguous = false;
  const LongOption* found = nullptr;
  for (const LongOption& candidate : kLongOptions) {
    if (candidate.name == name) return &candidate;
    if (!name.empty() && candidate.name.starts_with(name)) {
      if (found != nullptr) ambiguous = true;
      found = &candidate;
    }
  }
  return ambiguous ? nullptr : found;
}

// Shows the user's word in a message: valid UTF-8 stays as it is, except
// the control characters (C0, DEL, C1); they and any malformed byte are
// written as \xNN, so nothing in the word can act on the terminal.
std::string printable(std::string_view word) {
  std::string out;
  const auto escape = [&out](std::string_view bytes) {
    for (char c : bytes) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    }
  };
  console::pc::Utf8Decoder decoder;
  std::size_t start = 0;  // where the character being decoded began
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (!decoder.pending()) start = i;
    switch (decoder.feed(static_cast<unsigned char>(word[i]))) {
      case console::pc::Utf8Decoder::Step::kMore: break;
      case console::pc::Utf8Decoder::Step::kCharacter: {
        const char32_t c = decoder.character();
        const std::string_view bytes = word.substr(start, i + 1 - start);
        if (c == '\\') {
          out += "\\\\";
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
          escape(bytes);
        } else {
          out += bytes;
        }
        break;
      }
      case console::pc::Utf8Decoder::Step::kMalformed: escape(word.substr(start, i + 1 - start)); break;
      case console::pc::Utf8Decoder::Step::kCutShort:
        escape(word.substr(start, i - start));
        --i;  // this byte starts afresh
        break;
    }
  }
  if (decoder.pending()) escape(word.substr(start));
  return out;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  std::optional<std::string_view> stray;
  bool optionsEnded = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view word = argv[index];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      if (!stray) stray = word;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word[1] != '-') {
      // Short options may run together (-hV), but both known ones end the
      // reading, so the first letter decides. An unknown one is named
      // whole, all the bytes of its UTF-8 character.
      if (word[1] == 'h') return only(Action::Help);
      if (word[1] == 'V') return only(Action::Version);
      std::size_t end = 2;
      while (end < word.size() && end < 5 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) ++end;
      return usageError(Problem::UnknownShortOption, word.substr(1, end - 1));
    }
    const std::string_view body = word.substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    // The option as written, without its value; without a name (--=x) the
    // whole word, since "--" alone would be the end of the options.
    const std::string_view written = name.empty() ? word : word.substr(0, 2 + name.size());
    bool ambiguous = false;
    const LongOption* option = findLongOption(name, ambiguous);
    if (ambiguous) return usageError(Problem::AmbiguousOption, written);
    if (option == nullptr) return usageError(Problem::UnknownOption, written);
    if (option->value == nullptr) {
      if (equals != std::string_view::npos) return usageError(Problem::UnwantedValue, option->name);
      return only(option->action);
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = body.substr(equals + 1);
    } else if (index + 1 < argc) {
      value = argv[++index];
    } else {
      return usageError(Problem::MissingValue, option->name);
    }
    result.*(option->value) = value;
  }
  if (stray) return usageError(Problem::StrayArgument, *stray);
  // A recorded card has no person at a keyboard to answer the questions.
  if (result.gif && (!result.to || !result.from)) return usageError(Problem::GifNeedsNames, !result.to ? "to" : "from");
  if (result.gif && result.gif->empty()) return usageError(Problem::MissingValue, "gif");
  return result;
}

std::string_view helpText() {
  return "Usage: card [--to=NAME] [--from=NAME]\n"
         "  or:  card --to=NAME --from=NAME --gif=FILE\n"
         "A colour greeting card for the terminal: a title framed by hearts, two\n"
         "questions, a heart drawn in block characters, and two captions that flash\n"
         "in changing colours until a key is pressed.\n"
         "\n"
         "  -h, --help         show this help and exit\n"
         "  -V, --version      show the version and exit\n"
         "      --to=NAME      type NAME as the answer to WHO IS THE CARD TO\n"
         "      --from=NAME    type NAME as the answer to WHO IS CARD FROM\n"
         "The first answer takes up to 12 characters, the second up to 33; a longer\n"
         "one is refused (TOO LONG! TRY AGAIN.) and the question is asked again.\n"
         "A NAME is typed when its question is asked, as keys the person could have\n"
         "typed, and is refused like a typed answer.\n"
         "      --gif=FILE     write the card as an animated GIF to FILE (- for\n"
         "                     standard output) and exit, with no terminal: both\n"
         "                     names typed, the heart drawn, the captions for six\n"
         "                     seconds, looping; they change colour at most three\n"
         "                     times a second. Needs --to and --from; a name too\n"
         "                     long is a usage error.\n"
         "\n"
         "At a question Ctrl-C and the terminal's other keys are ignored, as on the\n"
         "PC; to leave there, press Enter, Enter, then any key.\n"
         "\n"
         "Examples: card --to=ROMEO --from=JULIET\n"
         "          card --to=ROMEO --from=JULIET --gif=card.gif\n"
         "\n"
         "The terminal needs 40x25 at least (80x25 keeps the card's proportions),\n"
         "colour and UTF-8. TERM, matched by name, and COLORTERM decide how colours\n"
         "are sent. The variables 87 and CGASNOWCHK are read at start (T or Y for\n"
         "yes, F for no) and change nothing more on a terminal.\n"
         "\n"
         "Exit status: 0 after a normal end; 1 after a run-time error report or a\n"
         "start-up refusal (old system, memory, monochrome display, output not a\n"
         "terminal, TERM unset or dumb) or when the GIF cannot be written; 2 for a\n"
         "usage error.\n"
         "\n"
         "See card(6).\n";
}

std::string_view versionText() {
  return "card " CARD_VERSION "\n"
         "Copyright (C) 2026 The card authors\n"
         "License MIT (Expat): LICENSE in the sources, /usr/share/doc/card/copyright.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string usageErrorText(const CommandLine& commandLine) {
  const std::string subject = printable(commandLine.subject);
  std::string line = "card: ";
  switch (commandLine.problem) {
    case Problem::UnknownOption: line += "unrecognized option '" + subject + "'"; break;
    case Problem::UnknownShortOption: line += "invalid option -- '" + subject + "'"; break;
    case Problem::MissingValue: line += "option '--" + subject + "' requires an argument"; break;
    case Problem::UnwantedValue: line += "option '--" + subject + "' doesn't allow an argument"; break;
    case Problem::AmbiguousOption: line += "option '" + subject + "' is ambiguous"; break;
    case Problem::StrayArgument: line += "unexpected argument '" + subject + "'"; break;
    case Problem::GifNeedsNames: line += "option '--gif' needs '--" + subject + "' too"; break;
    case Problem::NameTooLong:
      line += "the name of '--" + subject + "' is too long (at most " +
              std::to_string(subject == "to" ? kToNameLimit : kFromNameLimit) + " characters)";
      break;
    case Problem::None: line += "no problem"; break;
  }
  return line + "\nTry 'card --help'.\n";
}

CommandLine nameTooLong(std::string_view option) { return usageError(Problem::NameTooLong, option); }

namespace {

// One line on `errorFd`: "card: PATH: the cause".
int fileError(std::string_view path, int error, int errorFd) {
  const std::string line = "card: " + printable(path) + ": " + std::strerror(error) + "\n";
  console::posix::writeBounded(errorFd, line, console::posix::Patience::kUnbounded);
  return 1;
}

}  // namespace

int writeWholeFile(std::string_view path, std::span<const std::uint8_t> bytes, int outputFd, int errorFd) {
  using console::posix::writeBounded;
  using Status = console::posix::WriteOutcome::Status;
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const console::posix::SigpipeIgnored pipeSignal;
  if (path == "-") {
    const console::posix::WriteOutcome result = writeBounded(outputFd, data, console::posix::Patience::kUnbounded);
    return result.status == Status::kWritten ? 0 : fileError("standard output", result.error, errorFd);
  }
  // The temporary file goes in the target's own folder, so that the rename
  // stays on one file system and is all or nothing.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
  std::string temporary = folder + (folder.ends_with('/') ? "" : "/") + ".card-gif-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fileError(path, errno, errorFd);
  // mkstemp makes it private; the file gets the modes any new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int error = 0;
  if (::fchmod(fd, 0666 & ~mask) != 0) error = errno;
  if (error == 0) {
    const console::posix::WriteOutcome result = writeBounded(fd, data, console::posix::Patience::kUnbounded);
    if (result.status != Status::kWritten) error = result.error;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), std::string(path).c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return fileError(path, error, errorFd);
  }
  return 0;
}

int answerWithoutCard(const CommandLine& commandLine, int outputFd, int errorFd) {
  using console::posix::Patience;
  using console::posix::writeBounded;
  using Status = console::posix::WriteOutcome::Status;
  if (commandLine.action == Action::UsageError) {
    try {
      writeBounded(errorFd, usageErrorText(commandLine), Patience::kUnbounded);
    } catch (const std::bad_alloc&) {
      // The status still says it.
    }
    return kExitUsage;
  }
  // A reader that has gone (card --help | true) shows as EPIPE, not as a
  // death by SIGPIPE: a write error like any other, told by the status.
  const console::posix::WriteOutcome result = [&] {
    const console::posix::SigpipeIgnored pipeSignal;
    return writeBounded(outputFd, commandLine.action == Action::Help ? helpText() : versionText(),
                        Patience::kUnbounded);
  }();
  if (result.status == Status::kWritten) return 0;
  if (result.status == Status::kReaderGone) return 1;
  std::array<char, 160> line{};
  const int length = std::snprintf(line.data(), line.size(), "card: write error: %s\n", std::strerror(result.error));
  if (length > 0) writeBounded(errorFd, std::string_view(line.data(), static_cast<std::size_t>(length)), Patience::kUnbounded);
  return 1;
}

}  // namespace card
