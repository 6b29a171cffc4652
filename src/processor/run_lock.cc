/*
 * Keeps runs, database writers and the tosser apart through files and locks on them. TakeRunLocks
 * and TakeDatabaseLocks collect locks into a RunLocks that holds them for as long as it lives; an
 * early return drops those already taken. TakeTosserLock relies on the existence of a file
 * instead: it polls until it can create the file, then hands back a TosserLock whose destructor
 * deletes it. Each prints a console line and returns nothing once its wait has run out.
 */
#include "processor/run_lock.h"

#include <thread>

#include "common/database_lock.h"
#include "host/fatal_error.h"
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
    // The wait starts afresh for each directory: with 10 s and two directories, the call can take
    // nearly 20 s.
    std::optional<FileLock> lock = AcquireLock(files, std::move(*file), LockMode::kExclusive, wait);
    if (!lock) {
      console.PrintLine("");
      console.PrintOutcome(std::string(kRunBusyText) + directory.shown + std::string(kRunBusyEnd));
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
    // Shared locks do not exclude each other, so several runs can read side by side, and a
    // directory configured twice needs no check for duplicates as in TakeRunLocks.
    std::optional<FileLock> lock = AcquireLock(files, std::move(*file), LockMode::kShared, wait);
    if (!lock) {
      console.PrintLine("");
      console.PrintOutcome(std::string(kDatabaseBusyText) + directory + std::string(kRunBusyEnd));
      return std::nullopt;
    }
    held.locks.push_back(std::move(*lock));
  }
  return held;
}

namespace {

constexpr std::string_view kOurBusyContent = "KOBU_E\r\n";

// True when `busy_file` is one a run of ours made and no live run holds.
bool LeftByAKilledRun(FileSystem& files, const std::filesystem::path& busy_file) {
  std::optional<File> file = files.Open(busy_file, OpenMode::kRead);
  // An empty file, or one with other content, counts as the tosser's and is waited for, not
  // removed.
  if (!file || file->ReadAt(0, kOurBusyContent.size()) != kOurBusyContent) return false;
  // Refused while a live run keeps its exclusive lock on the file.
  return files.TryLock(*file, LockMode::kShared);
}

}  // namespace

TosserLock::TosserLock(FileSystem& files, std::filesystem::path busy_file, File file)
    : files_(&files), busy_file_(std::move(busy_file)) {
  lock_.emplace(std::move(file));
}

TosserLock::TosserLock(TosserLock&& other) noexcept
    : files_(other.files_), busy_file_(std::move(other.busy_file_)), lock_(std::move(other.lock_)) {
  // Keeps the moved-from object from deleting the busy file when it is destroyed.
  other.files_ = nullptr;
}

TosserLock::~TosserLock() {
  if (files_ == nullptr) return;
  try {
    // lock_ is destroyed after this body, so the file is gone before its lock is released.
    files_->Unlink(busy_file_);
  } catch (const FatalError&) {
    // Left behind, it is known as ours: the next run removes it.
  }
}

std::optional<TosserLock> TakeTosserLock(FileSystem& files, const std::filesystem::path& busy_file,
                                         std::chrono::milliseconds wait, Console& console,
                                         const StopSignals* stop) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (stop != nullptr && stop->Received() != 0) return std::nullopt;
    if (!files.Status(busy_file)) {
      try {
        std::optional<File> file = files.Open(busy_file, OpenMode::kCreateExclusive);
        // Locked before it says it is ours, so that no run takes it for one
        // left by a killed run.
        files.TryLock(*file, LockMode::kExclusive);
        file->WriteAt(0, kOurBusyContent);
        return TosserLock(files, busy_file, std::move(*file));
      } catch (const FatalError&) {
        // When another program made the file between the check and the open, it exists now and the
        // waiting goes on.
        if (!files.Status(busy_file)) throw;  // not the tosser's: a failure
      }
    } else if (LeftByAKilledRun(files, busy_file)) {
      files.Unlink(busy_file);
      continue;
    }
    // One deadline covers all rounds; it is tested after an attempt, so even a wait of 0 tries
    // once.
    if (std::chrono::steady_clock::now() >= deadline) {
      console.PrintLine("");
      console.PrintOutcome(std::string(kTosserBusyText) + busy_file.string() +
                           std::string(kTosserBusyEnd) + std::string(kRunBusyEnd));
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kobu
