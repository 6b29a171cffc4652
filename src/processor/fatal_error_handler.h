// The request processor's end after a failure it does not test for itself:
// the console lines and one line appended to "KOBU_E.ERR".
#ifndef KOBU_PROCESSOR_FATAL_ERROR_HANDLER_H_
#define KOBU_PROCESSOR_FATAL_ERROR_HANDLER_H_

#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"

namespace kobu {

// `HandleFatalError`: prints an empty line, then `abort_message` (number 0)
// or the error line with ", process aborted!", and appends the error line
// with "!", the date and the time to "KOBU_E.ERR" in the current directory.
// A failure that concerns a file or directory names it on one more console
// line after the error line, `file_line` (FailedFileLine,
// common/error_table.h). A failure while writing that file ends the handler
// silently. Returns the exit status of a failed run.
int HandleFatalError(int number, std::string_view abort_message, Console& console, Clock& clock,
                     FileSystem& files, std::string_view file_line = {});

}  // namespace kobu

#endif  // KOBU_PROCESSOR_FATAL_ERROR_HANDLER_H_
