#include "processor/run_lock.h"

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

}  // namespace kobu
