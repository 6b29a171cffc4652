// The start of a request-processor run: banner, help words, the choice of the
// configuration file by the shape of the command line, the three switches and
// the existence test of the configuration file.
#ifndef KOBU_PROCESSOR_START_UP_H_
#define KOBU_PROCESSOR_START_UP_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "host/console.h"
#include "host/file_system.h"

namespace kobu {

struct StartUpChoice {
  bool help_shown = false;  // the help screen or the version was shown: the run ends
  std::string config_file;  // as used, in the form given
  std::string abort_message;
  bool debug_switch = false;
  bool no_cat_switch = false;
  bool no_titles_switch = false;
  bool quiet_switch = false;  // "/QUIET": see QuietConsole (host/console.h)
};

// True when the upper-cased command line holds the switch "/QUIET" where
// the switches are looked for (not inside a host path given as the file),
// which the run's console must know before it prints the banner.
bool HasQuietSwitch(std::string_view command_line, FileSystem& files);

// Steps one to nine of the start-up on an upper-cased command line: clears
// the screen, prints the banner (without a line end), shows the help or the
// "prefers" screen when asked, and chooses the file and the switches; the
// file a first word names is looked for through `files`. "--HELP" is a help
// word too; "--VERSION" prints "KOBU_E 1.00" alone (no screen cleared, no
// banner) and ends the run.
StartUpChoice ChooseStartUp(std::string_view command_line, Console& console, FileSystem& files);

// True when the configuration file exists in `files` and holds at least one
// byte.
bool ConfigFileExists(FileSystem& files, std::string_view config_file);

// The message of the orderly abort when the configuration file is missing.
std::string MissingConfigMessage(const StartUpChoice& choice);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_START_UP_H_
