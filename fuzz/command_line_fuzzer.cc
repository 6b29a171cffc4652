// The command line and the start-up choice of the configuration file. The
// input is the arguments, one after another, each ended by a NUL byte (as an
// argv can hold no NUL); the request processor joins and folds them and
// chooses the configuration file and the switches by the line's shape. A
// first word beginning with "/" is looked up, here in a file system in
// memory that holds one configuration file, "/CFG/KOBU_E.CFG".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/config.h"
#include "fuzz_check.h"
#include "host/console.h"
#include "memory_file_system.h"
#include "processor/start_up.h"

namespace {

// The words that end the run at once: the help words and the version.
constexpr std::string_view kHelpWords[] = {"/?", "?",     "H",      "HELP",
                                           "/H", "/HELP", "--HELP", "--VERSION"};

std::vector<std::string> Arguments(std::string_view input) {
  std::vector<std::string> arguments;
  while (!input.empty()) {
    const std::size_t end = input.find('\0');
    arguments.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return arguments;
}

void CheckCommandLine(std::string_view line) {
  KOBU_FUZZ_CHECK(line.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos);
  KOBU_FUZZ_CHECK(line.empty() || line.front() != ' ');
  for (char c : line) KOBU_FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
}

void CheckChoice(std::string_view line, const kobu::StartUpChoice& choice,
                 const kobu::RecordingConsole& console) {
  bool help_word = false;
  for (std::string_view word : kHelpWords) help_word = help_word || line == word;
  KOBU_FUZZ_CHECK(choice.help_shown == help_word);
  if (choice.help_shown) return;
  KOBU_FUZZ_CHECK(!choice.config_file.empty());
  // The file is the first word of a line that has more, or the default.
  const std::size_t blank = line.find(' ');
  const bool named =
      blank != std::string_view::npos && choice.config_file != kobu::kDefaultConfigFile;
  if (named) KOBU_FUZZ_CHECK(line.starts_with(choice.config_file));
  // A switch counts only where it is written.
  KOBU_FUZZ_CHECK(!choice.debug_switch || line.find("/DEBUG") != std::string_view::npos);
  KOBU_FUZZ_CHECK(!choice.no_cat_switch || line.find("/NOCAT") != std::string_view::npos);
  KOBU_FUZZ_CHECK(!choice.no_titles_switch || line.find("/NOTITLES") != std::string_view::npos);
  KOBU_FUZZ_CHECK(!choice.quiet_switch || line.find("/QUIET") != std::string_view::npos);
  KOBU_FUZZ_CHECK(!kobu::MissingConfigMessage(choice).empty());
  KOBU_FUZZ_CHECK(console.key_waits() <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line = kobu::CommandLineText(Arguments(kobu::fuzz::AsText(data, size)));
  CheckCommandLine(line);
  static kobu::fuzz::MemoryFileSystem files = [] {
    kobu::fuzz::MemoryFileSystem made;
    made.Put("/CFG/KOBU_E.CFG", "2,250,101,0\r\n");
    return made;
  }();
  kobu::RecordingConsole console;
  const kobu::StartUpChoice choice = kobu::ChooseStartUp(line, console, files);
  CheckChoice(line, choice, console);
  return 0;
}
