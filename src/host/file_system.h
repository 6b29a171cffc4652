// `FileSystem`: every operation of the programs on files and directories,
// behind one small interface, so that tests can put a file system that fails
// on purpose (tests/support/fault_file_system.h) in place of the real one.
// Only a program's main creates the real one (`PosixFileSystem`) and hands
// it to the run; the helpers of host/files.h work through it.
//
// Paths are host paths as given; the lookup without regard to letter case
// (host/paths.h) is asked of the file system too (FindExisting,
// NameForCreate), so that one that keeps its files elsewhere (in memory)
// finds its own names. Failures throw FatalError with the number of
// the error table (missing file 53, missing directory 76, access denied 70,
// full disk 61).
#ifndef KOBU_HOST_FILE_SYSTEM_H_
#define KOBU_HOST_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "host/mapped_file.h"

namespace kobu {

// Every mode that creates a file never follows a symbolic link at the name
// itself (a link throws 64, bad file name, naming it), so that a link
// planted in the working or netmail directory cannot have its target
// written; and every mode opens without blocking, so that a FIFO cannot
// hold the run (a FIFO is never opened for writing: 64 too).
enum class OpenMode {
  // An existing regular file, for reading: a FIFO, device or directory
  // throws 64 (bad file name) and is not read, so that nothing blocks or
  // reads for ever. A symbolic link to a regular file is read.
  kRead,
  kReadWrite,  // an existing file, for reading and writing, else for reading only
  // As kReadWrite, but only a regular file, and never through a symbolic
  // link: a link, a directory, a FIFO or a device throws 64 (bad file name)
  // and is not opened, so that nothing blocks or reaches outside the folder.
  kReadWriteRegular,
  // As kReadWriteRegular, for a name that a listing has just shown to be a
  // regular file itself: opened without a second look first (the file
  // opened is still checked to be a regular one).
  kReadWriteListedRegular,
  kCreateExclusive,   // a new file; fails (EEXIST) when the name exists, a link too
  kCreateOrOpen,      // an existing file as it is, or a new empty one; for writing
  kCreateOrTruncate,  // an existing file emptied, or a new one; for writing
  kAppend,            // an existing file or a new one; every write goes to its end
  // An existing file or a new empty one, for reading and writing, never
  // through a symbolic link (a link throws 64): what a lock file is opened as.
  kCreateOrOpenNoFollow,
  // An existing directory, for reading only: what a run locks to keep a
  // second one out of it without making a file there. Nothing when missing;
  // a file that is no directory throws.
  kDirectory
};

// The two kinds of advisory lock (flock): many may hold a shared one at
// once, an exclusive one only while nobody else holds either.
enum class LockMode { kShared, kExclusive };

// The end of the text of the error (64) that a file to be taken
// (kReadWriteRegular) has more than one name: a hard link into the netmail
// directory must not have a file that lives elsewhere changed.
inline constexpr std::string_view kMoreThanOneLinkText = ": more than one link";

struct DirectoryEntry {
  std::string name;
  bool is_directory = false;
  bool is_regular = false;  // a regular file itself, not a link to one
  bool is_symbolic_link = false;
  std::uintmax_t size = 0;
  std::time_t modified = 0;
  // The same time to the nanosecond, where the host gives it (else 0): what
  // tells a file rewritten within one second from the one before.
  std::int64_t modified_nanoseconds = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when several threads may open and read files through it at once
  // (the host's); a file system that counts or fails operations in turn, as
  // a test's does, is used from one thread.
  virtual bool UsableFromThreads() const { return false; }

  // Opens `path`. Nothing when an existing file is asked for (kRead,
  // kReadWrite) and there is none; every other failure throws.
  virtual std::optional<File> Open(const std::filesystem::path& path, OpenMode mode) = 0;

  // Gives the file `from` the second name `to` unless `to` exists (false
  // then); `from` keeps its name. Where the file system has no hard links,
  // `from` is renamed without replacing instead (and is then gone).
  virtual bool LinkWithoutReplacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to) = 0;
  // Renames `from` to `to`, replacing `to` in one step.
  virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Removes the name; false when there was none.
  virtual bool Unlink(const std::filesystem::path& path) = 0;
  // A new, empty file in the directory of `path` that has no name yet, so
  // that no other program sees it half written and nothing is left of it
  // when the process dies; `LinkUnnamed` gives it its name. Until then
  // `path` names it in messages only. Nothing where the file system cannot
  // make such files: the caller then writes under a temporary name.
  virtual std::optional<File> CreateUnnamed(const std::filesystem::path& path);
  // Gives the file `CreateUnnamed` made the name `to`, unless `to` exists
  // (false then).
  virtual bool LinkUnnamed(File& file, const std::filesystem::path& to);
  // Puts the directory's entries (names made, renamed, removed) on the disk.
  virtual void SyncDirectory(const std::filesystem::path& directory) = 0;
  // Puts everything written on the file system that holds `directory` on
  // the disk (syncfs): one call for a batch of files, cheaper than a sync
  // of each. The entries of a directory need `SyncDirectory` too.
  virtual void SyncFileSystem(const std::filesystem::path& directory) = 0;
  // The entries of a directory in name order; empty when it cannot be read.
  virtual std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& directory) = 0;
  // The same entries with their names and whether each is a directory only
  // (size and time 0): what the netmail scan needs of a directory of
  // thousands of messages, which the host lists without a stat of each. The
  // host's throws FatalError when the directory cannot be opened, so that an
  // unreadable directory is never taken for an empty one.
  virtual std::vector<DirectoryEntry> ListDirectoryNames(const std::filesystem::path& directory) {
    return ListDirectory(directory);
  }
  // The entry of this exact name, or nothing. A symbolic link stands for
  // what it points to; one that points nowhere for itself.
  virtual std::optional<DirectoryEntry> Status(const std::filesystem::path& path) = 0;
  // `ResolveExisting` and `ResolveForCreate` (host/paths.h) on this file
  // system; the host's lookups unless a file system keeps its own names.
  virtual std::optional<std::filesystem::path> FindExisting(const std::filesystem::path& path);
  virtual std::filesystem::path NameForCreate(const std::filesystem::path& path);

  // The operations of an open `File`, which calls these. A file system that
  // wraps another forwards them to the one that opened the file.
  virtual std::size_t ReadAt(const File& file, std::uint64_t offset, std::span<char> out) = 0;
  virtual void WriteAt(File& file, std::uint64_t offset, std::string_view data) = 0;
  virtual void Append(File& file, std::string_view data) = 0;
  // As Append of the parts joined; the host's writes many parts per call.
  virtual void AppendAll(File& file, std::span<const std::string> parts);
  virtual void Sync(File& file) = 0;
  // Starts writing what was written to the file to the disk, without
  // waiting for it, so that a later Sync has less to wait for; nothing
  // where the host cannot. A failure is the later Sync's to report.
  virtual void StartWriteback(File& /*file*/) {}
  virtual std::uint64_t Size(const File& file) = 0;
  virtual void Truncate(File& file, std::uint64_t length) = 0;
  // The whole of the open `file` as read-only memory, as it is now: mapped
  // where the host can (pages are read as they are touched), else read. A
  // file that changes while it is mapped is the caller's to rule out.
  virtual MappedFile Map(const File& file);
  // Takes the advisory lock `mode` on the open file without waiting; false
  // when another open file holds one that conflicts. The kernel drops the
  // lock when the file is closed or the process dies, so it is never stale.
  virtual bool TryLock(File& file, LockMode mode);
  // The identity of the machine's current boot (the kernel's boot id): what
  // was written but not synced survives while it stays the same (a killed
  // process loses nothing of it), and may be lost once it has changed.
  virtual std::string BootId();

 protected:
  // For a file system of its own: an open `File` on `descriptor` (which the
  // File closes) whose operations come to this file system.
  File MakeFile(int descriptor, const std::filesystem::path& path, bool writable);
};

// The host's file system, through POSIX calls.
class PosixFileSystem : public FileSystem {
 public:
  bool UsableFromThreads() const override { return true; }
  std::optional<File> Open(const std::filesystem::path& path, OpenMode mode) override;
  bool LinkWithoutReplacing(const std::filesystem::path& from,
                            const std::filesystem::path& to) override;
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Unlink(const std::filesystem::path& path) override;
  std::optional<File> CreateUnnamed(const std::filesystem::path& path) override;
  bool LinkUnnamed(File& file, const std::filesystem::path& to) override;
  void SyncDirectory(const std::filesystem::path& directory) override;
  void SyncFileSystem(const std::filesystem::path& directory) override;
  std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& directory) override;
  std::vector<DirectoryEntry> ListDirectoryNames(const std::filesystem::path& directory) override;
  std::optional<DirectoryEntry> Status(const std::filesystem::path& path) override;

  std::size_t ReadAt(const File& file, std::uint64_t offset, std::span<char> out) override;
  void WriteAt(File& file, std::uint64_t offset, std::string_view data) override;
  void Append(File& file, std::string_view data) override;
  void AppendAll(File& file, std::span<const std::string> parts) override;
  void Sync(File& file) override;
  void StartWriteback(File& file) override;
  std::uint64_t Size(const File& file) override;
  void Truncate(File& file, std::uint64_t length) override;
  MappedFile Map(const File& file) override;
};

}  // namespace kobu

#endif  // KOBU_HOST_FILE_SYSTEM_H_
