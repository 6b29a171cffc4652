// `File`: one open file of the host, owned (closed when it goes away) and
// moved, never copied. It is opened by a `FileSystem` (host/file_system.h),
// and every read, write and sync goes through that file system, so that a
// test's file system sees (and may fail) each of them. Failures throw
// FatalError with the number of the error table (host/fatal_error.h).
#ifndef KOBU_HOST_FILE_H_
#define KOBU_HOST_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kobu {

class FileSystem;

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  // False for a file opened for reading only; writing it throws 70.
  bool writable() const { return writable_; }

  // Reads up to out.size() bytes at `offset`; fewer where the file ends.
  std::size_t ReadAt(std::uint64_t offset, std::span<char> out) const;
  std::string ReadAt(std::uint64_t offset, std::size_t size) const;
  // Every byte from `offset` to the end of the file, also bytes added since
  // the file was measured.
  std::string ReadFrom(std::uint64_t offset) const;
  // The same into `out`, whose memory is used again.
  void ReadFrom(std::uint64_t offset, std::string& out) const;

  // Writes all of `data` at `offset`.
  void WriteAt(std::uint64_t offset, std::string_view data);
  // Writes all of `data` at the end of the file.
  void Append(std::string_view data);
  // Writes the parts at the end of the file, one after the other.
  void AppendAll(std::span<const std::string> parts);
  // Puts the written data on the disk (fdatasync).
  void Sync();
  // Starts putting it there, without waiting (FileSystem::StartWriteback).
  void StartWriteback();
  std::uint64_t Size() const;
  // Cuts the file to (or fills it with zero bytes up to) `length`.
  void Truncate(std::uint64_t length);
  // Closes now; a failed close (a delayed write error) throws.
  void Close();

  // For file systems only (host/file_system.h): the descriptor, and the file
  // system that sees this file's operations.
  int descriptor() const { return fd_; }
  void BindTo(FileSystem& file_system) { file_system_ = &file_system; }

 private:
  // Open, and opened for writing: else throws (EBADF, or 70 "read-only").
  void RequireWritable() const;

  friend class FileSystem;
  friend class PosixFileSystem;
  File(FileSystem& file_system, int fd, std::filesystem::path path, bool writable)
      : file_system_(&file_system), fd_(fd), path_(std::move(path)), writable_(writable) {}

  FileSystem* file_system_ = nullptr;
  int fd_ = -1;
  std::filesystem::path path_;
  bool writable_ = false;
  // Opened with O_APPEND: every write lands at the end without a seek.
  bool appends_ = false;
  // The length of a regular file when it was opened (else the largest
  // value): a read that comes back short there met the end, and needs no
  // second read to see it.
  std::uint64_t regular_size_at_open_ = UINT64_MAX;
};

}  // namespace kobu

#endif  // KOBU_HOST_FILE_H_
