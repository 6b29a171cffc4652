// KOBUEMNT, the maintenance program: rebuilds the index and count files of
// every configured recipe database.
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"
#include "maintenance/maintenance_run.h"

int main(int argc, char** argv) {
  kobu::TerminalConsole console;
  kobu::SystemClock clock;
  kobu::PosixFileSystem files;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return kobu::RunMaintenance(arguments, console, clock, files);
}
