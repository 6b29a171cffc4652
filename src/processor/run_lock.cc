#include "processor/run_lock.h"

#include "common/database_lock.h"
#include "host/paths.h"

namespace kobu {

std::optional<RunLocks> TakeRunLocks(FileSystem& files,
                                     const std::vector<LockedDirectory>& directories,
                                     std::chrono::milliseconds wait, Console& console) {
  RunLocks held;
  std::vector<std::filesystem::path> locked;
  for (const LockedDirectory& directory : directories) {
    // Two locks on one directory in one process would wait for each other.
    bool again = false;
    for (const std::filesystem::path& path : locked)
      again = again || SameFile(path, directory.path);
    if (again) continue;
    std::optional<File> file = files.Open(directory.path, OpenMode::kDirectory);
    if (!file) continue;
    std::optional<FileLock> lock = AcquireLock(files, std::move(*file), LockMode::kExclusive, wait);
    if (!lock) {
      console.PrintLine("");
      console.PrintLine(std::string(kRunBusyText) + directory.shown + std::string(kRunBusyEnd));
      return std::nullopt;
    }
    held.locks.push_back(std::move(*lock));
    locked.push_back(directory.path);
  }
  return held;
}

std::optional<RunLocks> TakeDatabaseLocks(FileSystem& files,
                                          const std::vector<std::string>& database_directories,
                                          std::chrono::milliseconds wait, Console& console) {
  RunLocks held;
  for (const std::string& directory : database_directories) {
    const std::optional<std::filesystem::path> lock_file =
        files.FindExisting(MapPath(directory + std::string(kDatabaseLockFileName)));
    if (!lock_file) continue;
    // Opened for reading: nothing is made or changed in a database directory.
    std::optional<File> file = files.Open(*lock_file, OpenMode::kRead);
    if (!file) continue;
    std::optional<FileLock> lock = AcquireLock(files, std::move(*file), LockMode::kShared, wait);
    if (!lock) {
      console.PrintLine("");
      console.PrintLine(std::string(kDatabaseBusyText) + directory + std::string(kRunBusyEnd));
      return std::nullopt;
    }
    held.locks.push_back(std::move(*lock));
  }
  return held;
}

}  // namespace kobu
