// KOBUEIMP, the importer: appends the recipes of Meal-Master text exports to
// a Meal-Master database.
#include <unistd.h>

#include <string>
#include <vector>

#include "host/console.h"
#include "importer/importer_run.h"

int main(int argc, char** argv) {
  kobu::TerminalConsole console;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  kobu::ImportOptions options;
  options.show_progress = ::isatty(STDOUT_FILENO) == 1;
  return kobu::RunImporter(arguments, console, options);
}
