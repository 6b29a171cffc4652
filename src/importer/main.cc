// KOBUEIMP, the importer: appends the recipes of Meal-Master text exports
// and web recipes to a Meal-Master database, or exports one as text.
#include <signal.h>

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"
#include "importer/importer_run.h"

int main(int argc, char** argv) {
  // A console on a closed pipe (| head) must not end the run: its writes fail
  // and the console drops its text.
  ::signal(SIGPIPE, SIG_IGN);
  // The importer prints the file names of its command line, as the host
  // spells them.
  kobu::TerminalConsole console(kobu::ConsoleTextEncoding::kHost);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  kobu::PosixFileSystem files;
  kobu::SystemClock clock;
  kobu::ImportOptions options;
  options.show_progress = console.IsTerminal();
  return kobu::RunImporter(arguments, console, files, clock, options);
}
