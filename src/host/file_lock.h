// `FileLock`: an advisory lock (flock) held on a lock file for as long as
// the object lives. The kernel drops it when the process dies, so a lock
// is never left stale by a kill or a crash. Programs take one to keep a
// second run of themselves, or a writer of the same database, out.
#ifndef KOBU_HOST_FILE_LOCK_H_
#define KOBU_HOST_FILE_LOCK_H_

#include <chrono>
#include <filesystem>
#include <optional>

#include "host/file.h"
#include "host/file_system.h"

namespace kobu {

// The exit status of a program that could not take its lock in time
// (EX_TEMPFAIL): nothing was done, a later run will do it.
inline constexpr int kExitLockTimeout = 75;
// How long a program waits for a lock another program holds (a run of
// KOBU_E, a writer of a database) before it ends with that status.
inline constexpr std::chrono::milliseconds kLockWait = std::chrono::minutes(1);

class FileLock {
 public:
  explicit FileLock(File file) : file_(std::move(file)) {}
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

  const std::filesystem::path& path() const { return file_.path(); }

 private:
  File file_;
};

// Takes the lock `mode` on the file `path` (made, empty, when there is
// none; a symbolic link there throws 64), trying again for up to `wait`
// while another process holds a lock that conflicts. Nothing when the wait
// ran out; failures to open the file throw as `FileSystem::Open` does.
std::optional<FileLock> AcquireLock(FileSystem& file_system, const std::filesystem::path& path,
                                    LockMode mode, std::chrono::milliseconds wait);

// As AcquireLock, on a lock file already open (one that another program
// makes and this one only reads, opened for reading: flock needs no more).
std::optional<FileLock> AcquireLock(FileSystem& file_system, File file, LockMode mode,
                                    std::chrono::milliseconds wait);

}  // namespace kobu

#endif  // KOBU_HOST_FILE_LOCK_H_
