#include "host/file_lock.h"

#include <algorithm>
#include <thread>

namespace kobu {

std::optional<FileLock> AcquireLock(FileSystem& file_system, const std::filesystem::path& path,
                                    LockMode mode, std::chrono::milliseconds wait) {
  std::optional<File> file = file_system.Open(path, OpenMode::kCreateOrOpenNoFollow);
  return AcquireLock(file_system, std::move(*file), mode, wait);
}

std::optional<FileLock> AcquireLock(FileSystem& file_system, File file, LockMode mode,
                                    std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // A short first pause: a lock that another run is about to give up is
  // taken at once, and a minute's wait costs a few hundred tries at most.
  std::chrono::milliseconds pause{10};
  while (!file_system.TryLock(file, mode)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{250});
  }
  return FileLock(std::move(file));
}

}  // namespace kobu
