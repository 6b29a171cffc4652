// KOBUEMNT, the maintenance program: rebuilds the index and count files of
// every configured recipe database.
#include <signal.h>

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"
#include "maintenance/maintenance_run.h"

int main(int argc, char** argv) {
  // A console on a closed pipe (| head) must not end the run: its writes fail
  // and the console drops its text.
  ::signal(SIGPIPE, SIG_IGN);
  kobu::TerminalConsole console;
  kobu::SystemClock clock;
  kobu::PosixFileSystem files;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return kobu::RunMaintenance(arguments, console, clock, files);
}
