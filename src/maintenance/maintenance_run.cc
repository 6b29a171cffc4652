#include "maintenance/maintenance_run.h"

#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "common/error_table.h"

namespace kobu {

namespace {

constexpr std::string_view kDefaultConfigFile = ".\\KOBU_E.CFG";

void PrintEmptyLines(Console& console, int count) {
  for (int i = 0; i < count; ++i) console.PrintLine("");
}

// The command tail as one upper-cased text, as the request processor forms it.
std::string CommandTail(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments[i];
  }
  return FoldUpper(TrimBlanks(joined));
}

}  // namespace

int HandleMaintenanceFatalError(int number, int step_number, std::string_view abort_message,
                                Console& console) {
  PrintEmptyLines(console, 3);
  if (number == kErrorAbort) {
    console.PrintLine(abort_message);
  } else {
    console.PrintLine("Error at line" + ConsoleNumber(step_number) + "...");
    console.PrintLine("");
    console.PrintLine(ErrorLineText(number) + ", process aborted!");
  }
  PrintEmptyLines(console, 3);
  console.Flush();
  return 1;
}

int RunMaintenance(const std::vector<std::string>& arguments, Console& console, Clock& clock) {
  MaintenanceRun run(console, clock);
  std::string abort_message;
  try {
    console.ClearScreen();
    std::string tail = CommandTail(arguments);
    if (tail.empty()) {
      run.config_file = std::string(kDefaultConfigFile);
      console.PrintLine("KOBU_E using default configuration file: " + run.config_file);
    } else {
      run.config_file = tail;
      console.PrintLine("KOBU_E using configuration file: " + run.config_file);
    }
    abort_message = "Specified Configuration file: \"" + run.config_file + "\" does not exist!";
    run.step_number = 1;
    if (!FileHasContent(MapPath(run.config_file))) throw FatalError(kErrorAbort);
    abort_message.clear();
    run.config = ParseMaintenanceConfig(ReadFile(MapPath(run.config_file)),
                                        [&](int step) { run.step_number = step; });
    console.Flush();
    return 0;
  } catch (const FatalError& error) {
    return HandleMaintenanceFatalError(error.number(), run.step_number, abort_message, console);
  } catch (const std::bad_alloc&) {
    return HandleMaintenanceFatalError(7, run.step_number, abort_message, console);
  }
}

}  // namespace kobu
