#include "host/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <system_error>

#include "host/fatal_error.h"
#include "host/paths.h"

namespace kobu {
namespace fs = std::filesystem;

namespace {

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY | O_NONBLOCK | O_NOCTTY;
    case OpenMode::kReadWrite:
      return O_RDWR | O_NONBLOCK | O_NOCTTY;
    case OpenMode::kReadWriteRegular:
    case OpenMode::kReadWriteListedRegular:
      // Not opened when it is no regular file; O_NONBLOCK keeps a FIFO that
      // took its place since the look from blocking the open, O_NOCTTY a
      // terminal from becoming the program's.
      return O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    // O_EXCL follows no link already.
    case OpenMode::kCreateExclusive:
      return O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY;
    case OpenMode::kCreateOrOpen:
      return O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    case OpenMode::kCreateOrTruncate:
      return O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    case OpenMode::kAppend:
      return O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    case OpenMode::kCreateOrOpenNoFollow:
      return O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    case OpenMode::kDirectory:
      return O_RDONLY | O_DIRECTORY;
  }
  return O_RDONLY;
}

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

MappedFile FileSystem::Map(const File& file) { return MappedFile(file.ReadFrom(0)); }

MappedFile PosixFileSystem::Map(const File& file) {
  const std::uint64_t size = Size(file);
  if (size == 0) return MappedFile(std::string());
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
  if (address == MAP_FAILED) return FileSystem::Map(file);
  return MappedFile(address, size);
}

std::optional<fs::path> FileSystem::FindExisting(const fs::path& path) {
  return ResolveExisting(path);
}

fs::path FileSystem::NameForCreate(const fs::path& path) { return ResolveForCreate(path); }

File FileSystem::MakeFile(int descriptor, const fs::path& path, bool writable) {
  return File(*this, descriptor, path, writable);
}

std::optional<File> PosixFileSystem::Open(const fs::path& path, OpenMode mode) {
  const bool listed_regular = mode == OpenMode::kReadWriteListedRegular;
  const bool regular_only = mode == OpenMode::kReadWriteRegular || listed_regular;
  const bool existing_only = mode == OpenMode::kRead || mode == OpenMode::kReadWrite ||
                             mode == OpenMode::kDirectory || regular_only;
  struct stat st;
  if (regular_only && !listed_regular && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw FatalError(kErrorBadFileName, path.string() + ": not a regular file", path.string());
  }
  int fd = ::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0644);
  bool writable = mode != OpenMode::kRead && mode != OpenMode::kDirectory;
  if (fd < 0 && (mode == OpenMode::kReadWrite || regular_only) &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A file we may only read can still be read; only writing it fails.
    fd = ::open(path.c_str(),
                O_RDONLY | O_CLOEXEC | (regular_only ? O_NOFOLLOW | O_NONBLOCK | O_NOCTTY : 0));
    writable = false;
  }
  if (fd < 0) {
    if (errno == ENOENT && existing_only) return std::nullopt;
    if (errno == ELOOP && (OpenFlags(mode) & O_NOFOLLOW) != 0) {
      throw FatalError(kErrorBadFileName, path.string() + ": a symbolic link", path.string());
    }
    // A FIFO that nobody reads, opened for writing without blocking.
    if (errno == ENXIO) throw FatalError(kErrorBadFileName, path.string() + ": not a regular file");
    ThrowFileError(errno, path.string());
  }
  // Opening a directory for writing fails with EISDIR already. A file to be
  // read or taken must still be a regular one once open; a FIFO that
  // another program reads is no file to write either (a device such as
  // /dev/null may take a log); a file to be taken (and so changed) must have
  // no other name.
  const bool read_only = mode == OpenMode::kRead;
  const bool measured = mode != OpenMode::kDirectory && ::fstat(fd, &st) == 0;
  if (measured) {
    const bool regular = S_ISREG(st.st_mode);
    if (!regular && (read_only || regular_only || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
      ::close(fd);
      throw FatalError(kErrorBadFileName, path.string() + ": not a regular file", path.string());
    }
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      ThrowFileError(EISDIR, path.string());
    }
    if (regular_only && st.st_nlink > 1) {
      ::close(fd);
      throw FatalError(kErrorBadFileName, path.string() + std::string(kMoreThanOneLinkText),
                       path.string());
    }
  }
  File file(*this, fd, path, writable);
  file.appends_ = mode == OpenMode::kAppend;
  if (measured && S_ISREG(st.st_mode)) {
    file.regular_size_at_open_ = static_cast<std::uint64_t>(st.st_size);
  }
  return file;
}

bool PosixFileSystem::LinkWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EEXIST) return false;
  }
  ThrowFileError(errno, to.string());
}

void PosixFileSystem::Rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowFileError(errno, to.string());
}

bool PosixFileSystem::Unlink(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  ThrowFileError(errno, path.string());
}

std::optional<File> FileSystem::CreateUnnamed(const fs::path&) { return std::nullopt; }

bool FileSystem::TryLock(File& file, LockMode mode) {
  const int operation = (mode == LockMode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (::flock(file.descriptor(), operation) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) ThrowFileError(errno, file.path().string());
  }
  return true;
}

std::string FileSystem::BootId() {
  // One line of text; a host without it has no boot to tell apart.
  std::optional<File> file = Open("/proc/sys/kernel/random/boot_id", OpenMode::kRead);
  if (!file) return "";
  std::string id = file->ReadAt(0, 64);
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

bool FileSystem::LinkUnnamed(File& file, const fs::path&) {
  ThrowFileError(EOPNOTSUPP, file.path().string());
}

namespace {

// The name by which an open file is linked: /proc/self/fd/N names the file
// itself (linkat follows it), for any user; without /proc there is none.
std::string DescriptorName(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

bool DescriptorNamesExist() {
  static const bool exist = ::access("/proc/self/fd", X_OK) == 0;
  return exist;
}

}  // namespace

std::optional<File> PosixFileSystem::CreateUnnamed(const fs::path& path) {
  if (!DescriptorNamesExist()) return std::nullopt;
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A kernel or file system without unnamed files.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    ThrowFileError(errno, path.string());
  }
  return File(*this, fd, path, true);
}

bool PosixFileSystem::LinkUnnamed(File& file, const fs::path& to) {
  // The descriptor itself is the quicker way, but only a process that may
  // search any directory can link by it; the others get ENOENT, once.
  static std::atomic<bool> by_descriptor{true};
  if (by_descriptor.load(std::memory_order_relaxed)) {
    if (::linkat(file.descriptor(), "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != ENOENT) ThrowFileError(errno, to.string());
    by_descriptor.store(false, std::memory_order_relaxed);
  }
  const std::string from = DescriptorName(file.descriptor());
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  ThrowFileError(errno, to.string());
}

void PosixFileSystem::SyncDirectory(const fs::path& directory) {
  const fs::path name = directory.empty() ? fs::path(".") : directory;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowFileError(errno, name.string());
  const int result = ::fsync(fd);
  const int saved = errno;
  ::close(fd);
  if (result != 0 && saved != EINVAL) ThrowFileError(saved, name.string());
}

void PosixFileSystem::SyncFileSystem(const fs::path& directory) {
  const fs::path name = directory.empty() ? fs::path(".") : directory;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowFileError(errno, name.string());
  const int result = ::syncfs(fd);
  const int saved = errno;
  ::close(fd);
  if (result != 0) ThrowFileError(saved, name.string());
}

namespace {

enum class EntryDetails { kKindOnly, kSizeAndTime };

// The entries of `directory` in name order. With kKindOnly the kind comes
// with the listing, and only a symbolic link (or a file system that does not
// tell kinds) costs a stat, to see what it points to.
enum class UnreadableDirectory { kEmpty, kThrows };

std::vector<DirectoryEntry> ListEntries(const fs::path& directory, EntryDetails details,
                                        UnreadableDirectory unreadable) {
  std::vector<DirectoryEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) {
    if (unreadable == UnreadableDirectory::kThrows) ThrowFileError(ec.value(), directory.string());
    return entries;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    DirectoryEntry entry;
    entry.name = it->path().filename().string();
    std::error_code kind_error;
    // Both from the kind the listing gives, where it gives one.
    entry.is_symbolic_link = it->is_symlink(kind_error);
    entry.is_regular = !entry.is_symbolic_link && it->is_regular_file(kind_error);
    if (details == EntryDetails::kKindOnly) {
      entry.is_directory = it->is_directory(kind_error);
    } else if (struct stat st; ::stat(it->path().c_str(), &st) == 0) {
      entry.is_directory = S_ISDIR(st.st_mode);
      entry.size = entry.is_directory ? 0 : static_cast<std::uintmax_t>(st.st_size);
      entry.modified = st.st_mtime;
      entry.modified_nanoseconds = Nanoseconds(st.st_mtim);
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace

std::vector<DirectoryEntry> PosixFileSystem::ListDirectory(const fs::path& directory) {
  return ListEntries(directory, EntryDetails::kSizeAndTime, UnreadableDirectory::kEmpty);
}

std::vector<DirectoryEntry> PosixFileSystem::ListDirectoryNames(const fs::path& directory) {
  return ListEntries(directory, EntryDetails::kKindOnly, UnreadableDirectory::kThrows);
}

std::optional<DirectoryEntry> PosixFileSystem::Status(const fs::path& path) {
  // One call for a name that is not there, the common case.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  struct stat target;
  DirectoryEntry entry;
  entry.name = path.filename().string();
  entry.is_regular = S_ISREG(st.st_mode);  // of the name itself
  entry.is_symbolic_link = S_ISLNK(st.st_mode);
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0) st = target;
  entry.is_directory = S_ISDIR(st.st_mode);
  entry.size = entry.is_directory ? 0 : static_cast<std::uintmax_t>(st.st_size);
  entry.modified = st.st_mtime;
  entry.modified_nanoseconds = Nanoseconds(st.st_mtim);
  return entry;
}

std::size_t PosixFileSystem::ReadAt(const File& file, std::uint64_t offset, std::span<char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(file.descriptor(), out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, file.path().string());
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<std::size_t>(n);
    if (done < out.size() && offset + done >= file.regular_size_at_open_) break;
  }
  return done;
}

void PosixFileSystem::WriteAt(File& file, std::uint64_t offset, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(file.descriptor(), data.data() + done, data.size() - done,
                               static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, file.path().string());
    }
    done += static_cast<std::size_t>(n);
  }
}

void PosixFileSystem::Append(File& file, std::string_view data) {
  // At the end as it is now; a file opened with kAppend stays at the end
  // even when another program appends to it meanwhile, with no seek.
  if (!file.appends_ && ::lseek(file.descriptor(), 0, SEEK_END) < 0) {
    ThrowFileError(errno, file.path().string());
  }
  while (!data.empty()) {
    const ssize_t n = ::write(file.descriptor(), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, file.path().string());
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FileSystem::AppendAll(File& file, std::span<const std::string> parts) {
  for (const std::string& part : parts) Append(file, part);
}

void PosixFileSystem::AppendAll(File& file, std::span<const std::string> parts) {
  // At the end as it is now, as Append.
  if (!file.appends_ && ::lseek(file.descriptor(), 0, SEEK_END) < 0) {
    ThrowFileError(errno, file.path().string());
  }
  std::size_t next = 0;    // the first part not wholly written
  std::size_t offset = 0;  // bytes of it written
  while (next < parts.size()) {
    std::vector<iovec> pieces;
    for (std::size_t i = next; i < parts.size() && pieces.size() < IOV_MAX; ++i) {
      const std::size_t skip = i == next ? offset : 0;
      if (parts[i].size() == skip) continue;
      pieces.push_back({const_cast<char*>(parts[i].data()) + skip, parts[i].size() - skip});
    }
    if (pieces.empty()) return;
    const ssize_t n = ::writev(file.descriptor(), pieces.data(), static_cast<int>(pieces.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, file.path().string());
    }
    // Past the parts written, to the first one that is not.
    auto written = static_cast<std::size_t>(n);
    while (next < parts.size() && written >= parts[next].size() - offset) {
      written -= parts[next].size() - offset;
      offset = 0;
      ++next;
    }
    offset += written;
  }
}

void PosixFileSystem::Sync(File& file) {
  if (::fdatasync(file.descriptor()) != 0) ThrowFileError(errno, file.path().string());
}

void PosixFileSystem::StartWriteback(File& file) {
  // Of the whole file; where the file system has no such thing, or the
  // disk fails, the fdatasync that follows says so.
  (void)::sync_file_range(file.descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::uint64_t PosixFileSystem::Size(const File& file) {
  struct stat st;
  if (::fstat(file.descriptor(), &st) != 0) ThrowFileError(errno, file.path().string());
  return st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void PosixFileSystem::Truncate(File& file, std::uint64_t length) {
  if (::ftruncate(file.descriptor(), static_cast<off_t>(length)) != 0) {
    ThrowFileError(errno, file.path().string());
  }
}

}  // namespace kobu
