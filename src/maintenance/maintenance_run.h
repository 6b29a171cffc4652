// One run of the maintenance program KOBUEMNT: for every configured database
// it rebuilds the title and category index files and the two count files.
#ifndef KOBU_MAINTENANCE_MAINTENANCE_RUN_H_
#define KOBU_MAINTENANCE_MAINTENANCE_RUN_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/database_lock.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"

namespace kobu {

// `HandleFatalError` of the maintenance program: three empty lines, the
// abort message (number 0) or "Error at line" with `step_number` and the
// error line, and `file_line` naming the file or directory the failure
// concerns (FailedFileLine, common/error_table.h) on a line of its own,
// three empty lines. It writes no error file. Returns the exit status of a
// failed run.
int HandleMaintenanceFatalError(int number, int step_number, std::string_view abort_message,
                                Console& console, std::string_view file_line = {});

// The state of one maintenance run.
struct MaintenanceRun {
  MaintenanceRun(Console& console_in, Clock& clock_in, FileSystem& files_in)
      : console(console_in), clock(clock_in), files(files_in) {}
  Console& console;
  Clock& clock;
  FileSystem& files;
  int step_number = 0;  // `StepNumber`, reported by the error handler
  std::string config_file;
  MaintenanceConfig config;
};

// Runs the maintenance program and returns its exit status. It holds the
// writers' lock of every database (common/database_lock.h) for the whole
// run, waiting up to `lock_wait` for each; when one is not to be had it
// prints one line and ends with kExitLockTimeout, having written nothing.
// A database that an interrupted import left behind is rolled back first
// (common/import_journal.h), and the four files of a run cut off at its
// commit are finished (common/index_set.h).
int RunMaintenance(const std::vector<std::string>& arguments, Console& console, Clock& clock,
                   FileSystem& files, std::chrono::milliseconds lock_wait = kLockWait);

}  // namespace kobu

#endif  // KOBU_MAINTENANCE_MAINTENANCE_RUN_H_
