/*
 * Gives the writers of a database one shared lock file name, a timed exclusive lock on it, and the
 * text to show when that lock is not obtained.
 */
#include "common/database_lock.h"

namespace kobu {

std::filesystem::path DatabaseLockPath(FileSystem& files, const std::filesystem::path& directory) {
  return files.NameForCreate(directory / std::string(kDatabaseLockFileName));
}

std::optional<FileLock> LockDatabaseForWriting(FileSystem& files,
                                               const std::filesystem::path& directory,
                                               std::chrono::milliseconds wait) {
  // The lock is held through the returned object, so the caller must keep it while writing.
  return AcquireLock(files, DatabaseLockPath(files, directory), LockMode::kExclusive, wait);
}

std::string DatabaseBusyText(std::string_view directory) {
  return std::string(directory) + ": the database is being written by another run" +
         " (KOBUEIMP or KOBUEMNT); nothing done, try again later";
}

}  // namespace kobu
