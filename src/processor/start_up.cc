#include "processor/start_up.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "common/config.h"
#include "common/program_identity.h"
#include "common/text.h"
#include "host/files.h"
#include "host/paths.h"

namespace kobu {

namespace {

// "--HELP" beside the old words, as every command-line program knows it.
constexpr std::array<std::string_view, 7> kHelpWords = {"/?", "?",     "H",     "HELP",
                                                        "/H", "/HELP", "--HELP"};
constexpr std::string_view kVersionWord = "--VERSION";

constexpr std::string_view kRecognizesLine =
    "RECOGNIZES THE USE OF COMMANDLINE SWITCHES AS DESCRIBED BELOW:";
constexpr std::string_view kPrefersLine =
    "PREFERS THE USE OF COMMANDLINE SWITCHES AS DESCRIBED BELOW:";

// Lines 4 to 16 of both screens.
constexpr std::array<std::string_view, 13> kSwitchHelpBlock = {
    "1) The name of a configuration file to use.  This should be the first entry",
    "   on the line, followed by one or more of the following in any order:",
    "",
    "2) /DEBUG    ... generates DEBUG.TXT in the current directory.",
    "3) /NOCAT    ... OVERRIDE suppress distribution of ALL CATEGORIES",
    "4) /NOTITLES ... OVERRIDE suppress distribution of ALL TITLES",
    "",
    "EXAMPLE: KOBU_E C:\\KOBU\\KOBU_E.CFG /NOTITLES /DEBUG",
    "",
    "This will start the software, instruct it to use the configuration file",
    "KOBU_E.CFG which is found in the C:\\KOBU directory.  The software will",
    "not allow the distribution of all recipe titles, and create the DEBUG log",
    "",
};

void ShowScreen(Console& console, std::string_view second_line) {
  console.PrintLine("");
  console.PrintLine(second_line);
  console.PrintLine("");
  for (std::string_view line : kSwitchHelpBlock) console.PrintLine(line);
}

void ShowPrefersScreen(Console& console) {
  ShowScreen(console, kPrefersLine);
  console.PrintLine(std::string("KOBU_E will use the default configuration file: ") +
                    std::string(kDefaultConfigFile));
  console.PrintLine("");
  console.PrintLine("PRESS ANY KEY TO CONTINUE");
  console.WaitKey();
  console.ClearScreen();
}

constexpr std::string_view kDebugSwitch = "/DEBUG";
constexpr std::string_view kNoCatSwitch = "/NOCAT";
constexpr std::string_view kNoTitlesSwitch = "/NOTITLES";
constexpr std::array<std::string_view, 4> kSwitches = {kDebugSwitch, kNoCatSwitch, kNoTitlesSwitch,
                                                       kQuietSwitch};

// A first word that begins with "/" is a switch in DOS forms; on this host it
// may also be an absolute path, which counts when it names an existing file.
bool IsExistingHostFile(FileSystem& files, std::string_view word) {
  std::optional<std::filesystem::path> found = files.FindExisting(MapPath(word));
  if (!found) return false;
  std::optional<DirectoryEntry> entry = files.Status(*found);
  return entry && !entry->is_directory;
}

// A word the switch search reads as a switch: it holds one of the four
// anywhere ("/NOCAT/NOTITLES", "/DEBUGX"). The help words hold no second "/".
bool IsSwitchWord(std::string_view word) {
  return std::any_of(kSwitches.begin(), kSwitches.end(), [word](std::string_view name) {
    return word.find(name) != std::string_view::npos;
  });
}

// A first word that begins with "/" and holds a further "/" but no switch is
// a host path, even when no such file exists: it is taken as the file name,
// so that the existence test names the mistyped path instead of quietly
// falling back to the default file.
bool IsHostPath(std::string_view word) {
  return word.starts_with('/') && word.find('/', 1) != std::string_view::npos &&
         !IsSwitchWord(word);
}

}  // namespace

namespace {

// The first word of a command line of several words is the configuration
// file unless it begins with "/"; then only when it is a host path.
bool IsConfigFileWord(FileSystem& files, std::string_view first_word) {
  return first_word.front() != '/' || IsExistingHostFile(files, first_word) ||
         IsHostPath(first_word);
}

// The part of the command line the switches are looked for in: the words
// after a first word taken as the file (a host path may hold "/DEBUG"),
// else all of it.
std::string_view SwitchText(std::string_view command_line, FileSystem& files) {
  const std::size_t blank = command_line.find(' ');
  if (blank == std::string_view::npos) return command_line;
  const std::string_view first_word = TrimTrailingBlanks(command_line.substr(0, blank));
  return IsConfigFileWord(files, first_word) ? command_line.substr(blank) : command_line;
}

}  // namespace

bool HasQuietSwitch(std::string_view command_line, FileSystem& files) {
  return SwitchText(command_line, files).find(kQuietSwitch) != std::string_view::npos;
}

StartUpChoice ChooseStartUp(std::string_view command_line, Console& console, FileSystem& files) {
  StartUpChoice choice;
  if (command_line == kVersionWord) {
    console.PrintOutcome(std::string(kProgramName) + " " + std::string(kVersionText));
    choice.help_shown = true;
    return choice;
  }
  console.ClearScreen();
  console.Print(std::string(kProgramName) + " " + std::string(kVersionText) +
                std::string(kNoticeText));

  for (std::string_view word : kHelpWords) {
    if (command_line == word) {
      ShowScreen(console, kRecognizesLine);
      choice.help_shown = true;
      return choice;
    }
  }

  std::size_t blank = command_line.find(' ');
  if (command_line.empty()) {
    ShowPrefersScreen(console);
    choice.abort_message =
        "DEFAULT Configuration file: \"" + std::string(kDefaultConfigFile) + "\" does not exist!";
  } else if (blank != std::string_view::npos) {
    std::string_view first_word = TrimTrailingBlanks(command_line.substr(0, blank));
    if (IsConfigFileWord(files, first_word)) {
      choice.config_file = std::string(first_word);
    } else {
      ShowPrefersScreen(console);
    }
  }

  const std::string_view switch_text = SwitchText(command_line, files);
  choice.debug_switch = switch_text.find(kDebugSwitch) != std::string_view::npos;
  choice.no_cat_switch = switch_text.find(kNoCatSwitch) != std::string_view::npos;
  choice.no_titles_switch = switch_text.find(kNoTitlesSwitch) != std::string_view::npos;
  choice.quiet_switch = switch_text.find(kQuietSwitch) != std::string_view::npos;
  if (choice.config_file.empty()) choice.config_file = std::string(kDefaultConfigFile);
  return choice;
}

bool ConfigFileExists(FileSystem& files, std::string_view config_file) {
  return FileHasContent(files, MapPath(config_file));
}

std::string MissingConfigMessage(const StartUpChoice& choice) {
  if (!choice.abort_message.empty()) return choice.abort_message;
  return "Specified Configuration file: \"" + choice.config_file + "\" does not exist!";
}

}  // namespace kobu
