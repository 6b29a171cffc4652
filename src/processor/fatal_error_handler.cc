/*
 * Reports a failure that ends the run, on the console first and then as one line in the error
 * file, so the message is already out if the append fails.
 */
#include "processor/fatal_error_handler.h"

#include "common/error_table.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/program_texts.h"

namespace kobu {

int HandleFatalError(int number, std::string_view abort_message, Console& console, Clock& clock,
                     FileSystem& files, std::string_view file_line) {
  console.PrintLine("");
  if (number == kErrorAbort) {
    console.PrintOutcome(abort_message);
  } else {
    console.PrintOutcome(ErrorLineText(number) + ", process aborted!");
    if (!file_line.empty()) console.PrintOutcome(file_line);
  }
  console.Flush();
  const LocalDateTime now = clock.Now();
  try {
    // An abort is logged by its error line too; `abort_message` and `file_line` go to the console
    // only.
    AppendToFile(files, MapPath(kErrorFileName),
                 ErrorLineText(number) + "!" + DateText(now) + " " + TimeText(now) + "\r\n");
  } catch (...) {
    // The console line has been shown; a second failure ends the run quietly.
  }
  return 1;
}

}  // namespace kobu
