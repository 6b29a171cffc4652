// `FaultFileSystem`: a file system for tests that wraps another (as a rule
// the host's) and makes chosen operations fail, so that a test can show what
// a program does when a read, a write, a sync, a link or a rename goes
// wrong, when the disk is full, or when the power goes off.
//
//   FaultFileSystem files(HostFileSystem());
//   files.FailNth(FaultOperation::kLink, 1, EACCES);   // the first link fails
//   files.FailNth(FaultOperation::kWrite, 2, EIO, "LOG");  // the 2nd write of a
//                                                      // file whose name holds "LOG"
//   files.FailNth(FaultOperation::kRead, 1, EIO, "INDEX.MME");  // a bad sector
//   files.ShortReadNth(2, "INDEX.MME");  // the 2nd read gets half its bytes
//   files.DiskFullFromWrite(3);  // the 3rd write and every later one: ENOSPC
//   files.DenyWriting("9.msg");  // as a read-only file of another user
//   ... run the program with `files` ...
//   files.PowerCut();  // every file back to what its last Sync put on disk
//
// A failing operation throws the FatalError the real one would throw for
// that errno (host/fatal_error.h), after doing nothing; only the write that
// meets the full disk first writes the first half of its bytes, as a real
// one may. The reads this file system makes itself (to keep what a power
// cut leaves) are not counted. Operations are counted from the construction (or the last
// Reset) per kind, only those whose file name contains the given text.
#ifndef KOBU_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
#define KOBU_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace kobu::testing {

enum class FaultOperation {
  kOpen,    // an open that creates or writes (not an open for reading), CreateUnnamed
  kRead,    // ReadAt (every read of an open file)
  kWrite,   // WriteAt and Append
  kSync,    // Sync of a file and SyncDirectory
  kLink,    // LinkWithoutReplacing and LinkUnnamed
  kRename,  // Rename
  kUnlink,  // Unlink
  kTruncate
};

class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& base) : base_(base) {}

  // The `nth` operation of `kind` (counted from 1) on a path whose file name
  // contains `name_part` (every path when empty) fails with `error`.
  void FailNth(FaultOperation kind, int nth, int error, std::string name_part = "");
  // The same, and every later one too: a disk that stopped working.
  void FailFromNth(FaultOperation kind, int nth, int error, std::string name_part = "");
  // Files whose file name contains `name_part` are files the program may
  // only read, as one of another user with mode 444 (which root, running the
  // tests, could write): an open that may fall back to reading (kReadWrite,
  // kReadWriteRegular, kReadWriteListedRegular) opens them for reading only, any other open for
  // writing fails with EACCES.
  void DenyWriting(std::string name_part);
  // As a file system that cannot make unnamed files: CreateUnnamed gives
  // nothing, so that programs write under a temporary name instead.
  void WithoutUnnamedFiles() { unnamed_files_ = false; }
  // As the host's file system, which the programs use from several threads
  // (UsableFromThreads): each operation is done under one lock, so the
  // faults of operations made on one thread keep their order.
  void UseFromThreads() { usable_from_threads_ = true; }
  bool UsableFromThreads() const override { return usable_from_threads_; }
  // The `nth` read of a file whose name contains `name_part` gives only the
  // first half of the bytes asked for, as when the file was cut short at
  // that point while it was read; the reads after it see the whole file.
  void ShortReadNth(int nth, std::string name_part = "");
  // The `nth` write (of any file) and all after it fail with ENOSPC.
  void DiskFullFromWrite(int nth);
  // The `nth` operation that changes something (any kind above, counted
  // together) and every one after it fail with EIO, as on a machine whose
  // power has just gone: with PowerCut after it, the program is cut off
  // exactly there. `ChangeCount` counts those operations.
  void StopFromChange(int nth) { stop_from_change_ = nth; }
  int ChangeCount() const { return changes_; }
  // How many operations of `kind` were asked for so far (failed ones too).
  int Count(FaultOperation kind) const;
  // Forgets the faults and counts (not what was synced).
  void Reset();

  // Power cut: every file written through this file system since it was
  // made gets back the content its last Sync gave it (the content it had
  // when first opened for writing, if never synced); files made and never
  // synced are removed. Name operations (link, rename, unlink) are taken as
  // lasting at once. Files still open must not be used afterwards.
  // With kOldFilesWrittenBack, the disk had written back the changes of the
  // files that were there before (as it may at any time, unasked), but none
  // of a file made since: what a program that changes an old file only
  // after syncing the new ones must survive.
  // With kNewFilesLeftEmpty, the names of the files made since their last
  // sync were on disk but none of their data: they are left empty, as a
  // journaling file system may leave files written shortly before the cut.
  // With kEverySecondWrittenBack, the disk had written back every second
  // file changed since its last sync (in name order), whole, new or old, and
  // none of the others: unsynced writes dropped in part.
  // A power cut also changes BootId.
  enum class PowerCutKind {
    kUnsyncedLost,
    kOldFilesWrittenBack,
    kNewFilesLeftEmpty,
    kEverySecondWrittenBack
  };
  void PowerCut(PowerCutKind kind = PowerCutKind::kUnsyncedLost);

  std::optional<File> Open(const std::filesystem::path& path, OpenMode mode) override;
  bool LinkWithoutReplacing(const std::filesystem::path& from,
                            const std::filesystem::path& to) override;
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Unlink(const std::filesystem::path& path) override;
  // An unnamed file is not on disk before it is named: only its name and
  // what was synced since last through a power cut.
  std::optional<File> CreateUnnamed(const std::filesystem::path& path) override;
  bool LinkUnnamed(File& file, const std::filesystem::path& to) override;
  void SyncDirectory(const std::filesystem::path& directory) override;
  // Counts as a sync (kSync); every file written through this file system
  // is then on disk as it is now.
  void SyncFileSystem(const std::filesystem::path& directory) override;
  std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& directory) override;
  std::optional<DirectoryEntry> Status(const std::filesystem::path& path) override;
  // The host's boot id, and the number of power cuts since this was made.
  std::string BootId() override;
  std::optional<std::filesystem::path> FindExisting(const std::filesystem::path& path) override {
    return base_.FindExisting(path);
  }
  std::filesystem::path NameForCreate(const std::filesystem::path& path) override {
    return base_.NameForCreate(path);
  }

  std::size_t ReadAt(const File& file, std::uint64_t offset, std::span<char> out) override;
  void WriteAt(File& file, std::uint64_t offset, std::string_view data) override;
  void Append(File& file, std::string_view data) override;
  void Sync(File& file) override;
  std::uint64_t Size(const File& file) override;
  void Truncate(File& file, std::uint64_t length) override;

 private:
  struct Fault {
    FaultOperation kind;
    int nth;
    int error;
    std::string name_part;
    bool and_later = false;
    bool short_read = false;  // instead of failing with `error`
    int seen = 0;
  };

  // Counts the operation and throws when a fault is due for it; true when a
  // short read is due instead.
  bool Check(FaultOperation kind, const std::filesystem::path& path);
  // Notes the durable content of `path` before its first change.
  void Track(const std::filesystem::path& path);

  FileSystem& base_;
  mutable std::recursive_mutex mutex_;
  bool usable_from_threads_ = false;
  std::vector<Fault> faults_;
  std::map<FaultOperation, int> counts_;
  int disk_full_from_write_ = 0;  // 0: never
  int stop_from_change_ = 0;      // 0: never
  int changes_ = 0;
  bool unnamed_files_ = true;
  int power_cuts_ = 0;
  std::vector<std::string> write_denied_;  // name parts
  // The content each changed file would have after a power cut; nothing for
  // a file that would not exist.
  std::map<std::filesystem::path, std::optional<std::string>> durable_;
};

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
