#include "processor/fatal_error_handler.h"

#include "common/error_table.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/program_texts.h"

namespace kobu {

int HandleFatalError(int number, std::string_view abort_message, Console& console, Clock& clock,
                     FileSystem& files, std::string_view named_file) {
  console.PrintLine("");
  if (number == kErrorAbort) {
    console.PrintLine(abort_message);
  } else {
    console.PrintLine(ErrorLineText(number) + ", process aborted!");
    if (!named_file.empty()) console.PrintLine(named_file);
  }
  console.Flush();
  const LocalDateTime now = clock.Now();
  try {
    AppendToFile(files, MapPath(kErrorFileName),
                 ErrorLineText(number) + "!" + DateText(now) + " " + TimeText(now) + "\r\n");
  } catch (...) {
    // The console line has been shown; a second failure ends the run quietly.
  }
  return 1;
}

}  // namespace kobu
