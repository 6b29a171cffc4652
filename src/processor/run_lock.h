// One run at a time. A run of KOBU_E holds a lock (flock) on its netmail
// directory and on its working directory for its whole run, taken before it
// touches anything: a second run in the same working directory, or in
// another one on the same netmail area, waits for the first to end (a
// bounded time) and otherwise ends with exit status 75, having changed
// nothing. The directories themselves are locked, so that no file is made
// in them for it; the kernel drops the locks when the process ends, however
// it ends, so a lock is never left stale.
#ifndef KOBU_PROCESSOR_RUN_LOCK_H_
#define KOBU_PROCESSOR_RUN_LOCK_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "host/file_lock.h"
#include "host/file_system.h"
#include "host/stop_signals.h"

namespace kobu {

// The console line of such a run: this text, the directory as configured,
// and kRunBusyEnd.
inline constexpr std::string_view kRunBusyText = "Another run of KOBU_E holds ";
inline constexpr std::string_view kRunBusyEnd = ": nothing was done, the next run will answer.";

// A directory to lock: its host path and its name as configured (for the
// console).
struct LockedDirectory {
  std::filesystem::path path;
  std::string shown;
};

// KOBUEMNT and KOBUEIMP hold a database's lock file (common/database_lock.h)
// exclusively while they write it; KOBU_E never makes it, and reads the
// database only while it holds it shared.
//
// The console line of a run that found a database being written for the
// whole wait: this text, the database's directory as configured, and
// kRunBusyEnd.
inline constexpr std::string_view kDatabaseBusyText = "A rebuild or import is writing ";

class RunLocks {
 public:
  std::vector<FileLock> locks;
};

// Takes the locks of `directories` in order, each waiting up to `wait`; a
// directory that does not exist (no netmail area) is passed by, one that is
// the same as an earlier one is locked once. Nothing, after the console
// line, when another run held one for the whole wait.
std::optional<RunLocks> TakeRunLocks(FileSystem& files,
                                     const std::vector<LockedDirectory>& directories,
                                     std::chrono::milliseconds wait, Console& console);

// Takes a shared lock on the writer's lock file of each database directory
// in `database_directories` (as configured) that has one, waiting up to
// `wait` for a writer to finish; a directory without one has no writer
// running. Nothing, after the console line, when a writer held one for the
// whole wait.
std::optional<RunLocks> TakeDatabaseLocks(FileSystem& files,
                                          const std::vector<std::string>& database_directories,
                                          std::chrono::milliseconds wait, Console& console);

// The tosser's lock, for a setup where the tosser may run while the robot
// does (a mailer's hook tosses on arrival). crashmail holds a file named
// after its configuration file plus ".busy" while it runs, and waits while
// one is there. Told that file (the environment variable
// KOBU_E_TOSSER_CONFIG names crashmail's configuration file), the robot
// waits while it is there too, then makes it itself for its scan and its
// answers, so that neither program writes the netmail area while the other
// does. Ours holds "KOBU_E" and a flock while the run lives: one that a
// killed run left (no lock on it) is removed by the next run.
inline constexpr std::string_view kTosserBusySuffix = ".busy";
inline constexpr std::string_view kTosserBusyText = "The tosser is running (";
inline constexpr std::string_view kTosserBusyEnd = ")";

class TosserLock {
 public:
  TosserLock(FileSystem& files, std::filesystem::path busy_file, File file);
  TosserLock(TosserLock&& other) noexcept;
  TosserLock& operator=(TosserLock&&) = delete;
  // Removes the busy file: the tosser may run.
  ~TosserLock();

 private:
  FileSystem* files_;
  std::filesystem::path busy_file_;
  std::optional<FileLock> lock_;
};

// Waits up to `wait` while `busy_file` is there, then makes it. Nothing,
// after the console line, when the tosser held it for the whole wait;
// nothing at once when `stop` (if any) has noted a signal.
std::optional<TosserLock> TakeTosserLock(FileSystem& files, const std::filesystem::path& busy_file,
                                         std::chrono::milliseconds wait, Console& console,
                                         const StopSignals* stop = nullptr);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_RUN_LOCK_H_
