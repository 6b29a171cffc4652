// The lock file "KOBU_E.LCK" of a database directory. The programs that
// write a database (KOBUEIMP its three files, KOBUEMNT its index and count
// files) hold an exclusive lock on it for as long as they write; the request
// processor holds a shared one while it reads. A second writer waits a
// while for the first and then gives up, having touched nothing.
#ifndef KOBU_COMMON_DATABASE_LOCK_H_
#define KOBU_COMMON_DATABASE_LOCK_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_lock.h"
#include "host/file_system.h"

namespace kobu {

inline constexpr std::string_view kDatabaseLockFileName = "KOBU_E.LCK";

// The lock file of the database in `directory`.
std::filesystem::path DatabaseLockPath(FileSystem& files, const std::filesystem::path& directory);

// The exclusive lock of a writer on the database in `directory`, waiting up
// to `wait` for another holder; nothing when the wait ran out.
std::optional<FileLock> LockDatabaseForWriting(FileSystem& files,
                                               const std::filesystem::path& directory,
                                               std::chrono::milliseconds wait);

// The console line of a writer that gave up waiting for `directory` (as
// the sysop named it).
std::string DatabaseBusyText(std::string_view directory);

}  // namespace kobu

#endif  // KOBU_COMMON_DATABASE_LOCK_H_
