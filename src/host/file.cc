/*
 * Owns one descriptor and hands the operations on it to the bound file system, after checking here
 * that the file is open. A descriptor of -1 marks a default, moved-from or closed object; reads,
 * writes and syncs on it throw EBADF before the file system pointer, which may be null, is used.
 * Closing alone goes straight to the kernel.
 */
#include "host/file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/fatal_error.h"
#include "host/file_system.h"

namespace kobu {

File::File(File&& other) noexcept
    : file_system_(other.file_system_),
      fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      writable_(other.writable_),
      appends_(other.appends_),
      regular_size_at_open_(other.regular_size_at_open_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // An error of this close is lost, as nothing may throw here; call Close first to learn of it.
    if (fd_ >= 0) ::close(fd_);
    file_system_ = other.file_system_;
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    writable_ = other.writable_;
    appends_ = other.appends_;
    regular_size_at_open_ = other.regular_size_at_open_;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t File::ReadAt(std::uint64_t offset, std::span<char> out) const {
  if (fd_ < 0) ThrowFileError(EBADF, path_.string());
  return file_system_->ReadAt(*this, offset, out);
}

std::string File::ReadAt(std::uint64_t offset, std::size_t size) const {
  std::string data(size, '\0');
  // Cut to what was read: 64 bytes asked at offset 0 of a 37-byte file give a string of 37.
  data.resize(ReadAt(offset, std::span<char>(data.data(), data.size())));
  return data;
}

std::string File::ReadFrom(std::uint64_t offset) const {
  std::string data;
  ReadFrom(offset, data);
  return data;
}

void File::ReadFrom(std::uint64_t offset, std::string& data) const {
  const std::uint64_t length = Size();
  // With length 10 and offset 4 this makes room for 6 bytes; the comparison keeps an offset past
  // the end from wrapping the unsigned subtraction.
  data.resize(length > offset ? static_cast<std::size_t>(length - offset) : 0);
  data.resize(ReadAt(offset, std::span<char>(data.data(), data.size())));
  // The file may have grown since it was measured; read on to its end.
  char buffer[4096];
  for (;;) {
    const std::size_t n = ReadAt(offset + data.size(), std::span<char>(buffer, sizeof buffer));
    if (n == 0) break;
    data.append(buffer, n);
  }
}

void File::RequireWritable() const {
  // Checked first, since writable_ keeps its value after Close.
  if (fd_ < 0) ThrowFileError(EBADF, path_.string());
  if (!writable_)
    throw FatalError(kErrorPermissionDenied, path_.string() + ": read-only", path_.string());
}

void File::WriteAt(std::uint64_t offset, std::string_view data) {
  RequireWritable();
  file_system_->WriteAt(*this, offset, data);
}

void File::Append(std::string_view data) {
  RequireWritable();
  file_system_->Append(*this, data);
}

void File::AppendAll(std::span<const std::string> parts) {
  RequireWritable();
  file_system_->AppendAll(*this, parts);
}

void File::Sync() {
  if (fd_ < 0) ThrowFileError(EBADF, path_.string());
  file_system_->Sync(*this);
}

void File::StartWriteback() {
  // Only a hint, so a closed file is passed over without an error.
  if (fd_ >= 0) file_system_->StartWriteback(*this);
}

std::uint64_t File::Size() const {
  if (fd_ < 0) ThrowFileError(EBADF, path_.string());
  return file_system_->Size(*this);
}

void File::Truncate(std::uint64_t length) {
  RequireWritable();
  file_system_->Truncate(*this, length);
}

void File::Close() {
  if (fd_ < 0) return;
  // Cleared before closing, so that after a throw the destructor does not close a number that may
  // already belong to another file.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) ThrowFileError(errno, path_.string());
}

}  // namespace kobu
