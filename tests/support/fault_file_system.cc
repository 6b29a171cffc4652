/*
 * Counted operations take the lock, pass through `Check`, which throws or asks for a short read
 * when a fault is due, and only then reach `base_`. Alongside them `durable_` holds what a power
 * cut would leave: an open for writing enters the file before its first change, a sync of its
 * content refreshes the entry, and links, renames and unlinks move or drop it. `PowerCut` puts
 * that content back through `base_` and empties the map. Files handed out are bound to this
 * object, so that their later operations come back here.
 */
#include "support/fault_file_system.h"

#include <cerrno>

#include "host/fatal_error.h"
#include "host/files.h"

namespace kobu::testing {
namespace fs = std::filesystem;

namespace {

// Nothing when there is no file to open, an empty string for an empty one: `PowerCut` removes the
// first and restores the second.
std::optional<std::string> ContentOf(FileSystem& files, const fs::path& path) {
  std::optional<File> file = files.Open(path, OpenMode::kRead);
  if (!file) return std::nullopt;
  return file->ReadFrom(0);
}

// The content of a file open through a FaultFileSystem, read through the
// file system below it, so that the read is neither counted nor failed.
std::string ContentThrough(FileSystem& base, const File& file) {
  std::string content(static_cast<std::size_t>(base.Size(file)), '\0');
  // The read may give fewer bytes than the size; the rest would stay as NULs.
  content.resize(base.ReadAt(file, 0, std::span<char>(content.data(), content.size())));
  return content;
}

}  // namespace

void FaultFileSystem::FailNth(FaultOperation kind, int nth, int error, std::string name_part) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  // `seen` starts at 0 here, so `nth` counts the matching operations made after this call, not
  // those before it.
  faults_.push_back({kind, nth, error, std::move(name_part)});
}

void FaultFileSystem::FailFromNth(FaultOperation kind, int nth, int error, std::string name_part) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  faults_.push_back({kind, nth, error, std::move(name_part), true});
}

void FaultFileSystem::ShortReadNth(int nth, std::string name_part) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  faults_.push_back({FaultOperation::kRead, nth, 0, std::move(name_part), false, true});
}

void FaultFileSystem::DenyWriting(std::string name_part) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  write_denied_.push_back(std::move(name_part));
}

void FaultFileSystem::DiskFullFromWrite(int nth) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Unlike the faults, this is compared with the running total in `counts_`: set to 3 after five
  // writes, it fails the very next one.
  disk_full_from_write_ = nth;
}

int FaultFileSystem::Count(FaultOperation kind) const {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = counts_.find(kind);
  return it == counts_.end() ? 0 : it->second;
}

// The rules of `DenyWriting` and the number of power cuts stay too, so `BootId` does not go back
// to an earlier value.
void FaultFileSystem::Reset() {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  faults_.clear();
  counts_.clear();
  disk_full_from_write_ = 0;
  stop_from_change_ = 0;
  changes_ = 0;
}

bool FaultFileSystem::Check(FaultOperation kind, const fs::path& path) {
  // The mutex is recursive because the operations call this, `Count` and `Track` with the lock
  // already held.
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++counts_[kind];
  ++changes_;
  // Thrown before the faults are walked, so their `seen` stands still once the stop is reached.
  if (stop_from_change_ > 0 && changes_ >= stop_from_change_) ThrowFileError(EIO, path.string());
  const std::string name = path.filename().string();
  // Every fault counts the operation, also when an earlier one fails it.
  std::optional<int> error;
  bool short_read = false;
  for (Fault& fault : faults_) {
    if (fault.kind != kind) continue;
    if (!fault.name_part.empty() && name.find(fault.name_part) == std::string::npos) continue;
    ++fault.seen;
    if (fault.seen == fault.nth || (fault.and_later && fault.seen > fault.nth)) {
      if (fault.short_read) {
        short_read = true;
      } else if (!error) {
        // Of several errors due at once the one added first is thrown, and an error outranks a
        // short read.
        error = fault.error;
      }
    }
  }
  if (error) ThrowFileError(*error, path.string());
  return short_read;
}

void FaultFileSystem::Track(const fs::path& path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Only the first open notes the content: a later one would record unsynced changes as durable.
  if (durable_.count(path) == 0) durable_[path] = ContentOf(base_, path);
}

void FaultFileSystem::PowerCut(PowerCutKind kind) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++power_cuts_;
  bool written_back = false;
  // The map goes in path order: with the files A, B and C in it, kEverySecondWrittenBack leaves A
  // and C as they are and takes B back.
  for (const auto& [path, content] : durable_) {
    if (kind == PowerCutKind::kEverySecondWrittenBack) {
      written_back = !written_back;
      if (written_back) continue;
    }
    if (!content && kind == PowerCutKind::kNewFilesLeftEmpty) {
      // Opening with kCreateOrTruncate would make a file that is already gone again, hence the
      // look at its status.
      if (base_.Status(path)) base_.Open(path, OpenMode::kCreateOrTruncate)->Close();
      continue;
    }
    if (!content) {
      base_.Unlink(path);
      continue;
    }
    if (kind == PowerCutKind::kOldFilesWrittenBack) continue;
    std::optional<File> file = base_.Open(path, OpenMode::kCreateOrTruncate);
    file->WriteAt(0, *content);
    file->Close();
  }
  // What is on disk now is the new starting point; the next open for writing notes it afresh.
  durable_.clear();
}

std::optional<File> FaultFileSystem::Open(const fs::path& path, OpenMode mode) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (mode != OpenMode::kRead && mode != OpenMode::kDirectory) {
    Check(FaultOperation::kOpen, path);
    const std::string name = path.filename().string();
    for (const std::string& part : write_denied_) {
      if (name.find(part) == std::string::npos) continue;
      if (mode != OpenMode::kReadWrite && mode != OpenMode::kReadWriteRegular &&
          mode != OpenMode::kReadWriteListedRegular) {
        ThrowFileError(EACCES, path.string());
      }
      std::optional<File> file = base_.Open(path, OpenMode::kRead);
      if (file) file->BindTo(*this);
      return file;
    }
    // Must come before the open below, which may truncate the file and so lose the content to
    // keep.
    Track(path);
  }
  std::optional<File> file = base_.Open(path, mode);
  if (file) file->BindTo(*this);
  return file;
}

bool FaultFileSystem::LinkWithoutReplacing(const fs::path& from, const fs::path& to) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kLink, to);
  if (!base_.LinkWithoutReplacing(from, to)) return false;
  // The new name has the content `from` would have after a power cut.
  if (auto it = durable_.find(from); it != durable_.end()) durable_[to] = it->second;
  if (!base_.Status(from)) durable_.erase(from);  // renamed rather than linked
  return true;
}

void FaultFileSystem::Rename(const fs::path& from, const fs::path& to) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kRename, to);
  base_.Rename(from, to);
  if (auto it = durable_.find(from); it != durable_.end()) {
    durable_[to] = it->second;
    durable_.erase(it);
  } else {
    durable_.erase(to);  // `from` was not changed through us: as it is on disk
  }
}

bool FaultFileSystem::Unlink(const fs::path& path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kUnlink, path);
  // A power cut must not bring the file back; made again later under this name, it counts as new.
  durable_.erase(path);
  return base_.Unlink(path);
}

std::optional<File> FaultFileSystem::CreateUnnamed(const fs::path& path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!unnamed_files_) return std::nullopt;
  Check(FaultOperation::kOpen, path);
  const std::string name = path.filename().string();
  for (const std::string& part : write_denied_) {
    if (name.find(part) != std::string::npos) ThrowFileError(EACCES, path.string());
  }
  // No `Track` here: the file has no name to restore until `LinkUnnamed` gives it one.
  std::optional<File> file = base_.CreateUnnamed(path);
  if (file) file->BindTo(*this);
  return file;
}

bool FaultFileSystem::LinkUnnamed(File& file, const fs::path& to) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kLink, to);
  if (!base_.LinkUnnamed(file, to)) return false;
  durable_[to] = std::nullopt;  // made now, never synced
  return true;
}

void FaultFileSystem::SyncDirectory(const fs::path& directory) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kSync, directory);
  // `durable_` stays as it is: names count as lasting at once, and this syncs no file's content.
  base_.SyncDirectory(directory);
}

void FaultFileSystem::SyncFileSystem(const fs::path& directory) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kSync, directory);
  base_.SyncFileSystem(directory);
  // Reached only when the sync did not throw; after a failed one a power cut still restores the
  // older content.
  for (auto& [path, content] : durable_) content = ContentOf(base_, path);
}

std::vector<DirectoryEntry> FaultFileSystem::ListDirectory(const fs::path& directory) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  return base_.ListDirectory(directory);
}

std::optional<DirectoryEntry> FaultFileSystem::Status(const fs::path& path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  return base_.Status(path);
}

std::string FaultFileSystem::BootId() {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  return base_.BootId() + "+" + std::to_string(power_cuts_);
}

std::size_t FaultFileSystem::ReadAt(const File& file, std::uint64_t offset, std::span<char> out) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (Check(FaultOperation::kRead, file.path())) {
    // Half is rounded down: 9 bytes asked for give at most 4, and 1 gives none.
    return base_.ReadAt(file, offset, out.first(out.size() / 2));
  }
  return base_.ReadAt(file, offset, out);
}

void FaultFileSystem::WriteAt(File& file, std::uint64_t offset, std::string_view data) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kWrite, file.path());
  // `Check` has already counted this write, so the first one is 1. With `DiskFullFromWrite(3)` and
  // 10 bytes a write, the 3rd puts down 5 bytes and throws, the 4th throws with nothing written.
  const int write = Count(FaultOperation::kWrite);
  if (disk_full_from_write_ > 0 && write >= disk_full_from_write_) {
    if (write == disk_full_from_write_)
      base_.WriteAt(file, offset, data.substr(0, data.size() / 2));
    ThrowFileError(ENOSPC, file.path().string());
  }
  base_.WriteAt(file, offset, data);
}

void FaultFileSystem::Append(File& file, std::string_view data) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kWrite, file.path());
  const int write = Count(FaultOperation::kWrite);
  if (disk_full_from_write_ > 0 && write >= disk_full_from_write_) {
    if (write == disk_full_from_write_) base_.Append(file, data.substr(0, data.size() / 2));
    ThrowFileError(ENOSPC, file.path().string());
  }
  base_.Append(file, data);
}

void FaultFileSystem::Sync(File& file) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kSync, file.path());
  base_.Sync(file);
  durable_[file.path()] = ContentThrough(base_, file);
}

std::uint64_t FaultFileSystem::Size(const File& file) { return base_.Size(file); }

void FaultFileSystem::Truncate(File& file, std::uint64_t length) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  Check(FaultOperation::kTruncate, file.path());
  // `durable_` is left alone, so a power cut brings the old content back unless a `Sync` comes
  // first.
  base_.Truncate(file, length);
}

}  // namespace kobu::testing
