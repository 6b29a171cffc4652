#include "common/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/fatal_error.h"
#include "host/paths.h"

namespace kobu {

RecordFile::RecordFile(int fd, std::string path, std::size_t record_size,
                       std::size_t record_count)
    : fd_(fd), path_(std::move(path)), record_size_(record_size), record_count_(record_count) {}

RecordFile::RecordFile(const std::filesystem::path& path, std::size_t record_size)
    : RecordFile(std::move(*Open(path, record_size, /*must_exist=*/true))) {}

std::optional<RecordFile> RecordFile::OpenIfPresent(const std::filesystem::path& path,
                                                    std::size_t record_size) {
  return Open(path, record_size, /*must_exist=*/false);
}

std::optional<RecordFile> RecordFile::Open(const std::filesystem::path& path,
                                           std::size_t record_size, bool must_exist) {
  std::optional<std::filesystem::path> found = ResolveExisting(path);
  if (!found) {
    if (must_exist) ThrowFileError(ENOENT, path.string());
    return std::nullopt;
  }
  int fd = ::open(found->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && !must_exist) return std::nullopt;
    ThrowFileError(errno, found->string());
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int saved = errno;
    ::close(fd);
    ThrowFileError(saved, found->string());
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    ThrowFileError(EISDIR, found->string());
  }
  const std::uint64_t length = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  const std::size_t count = record_size == 0 ? 0 : static_cast<std::size_t>(length / record_size);
  return RecordFile(fd, found->string(), record_size, count);
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      record_size_(other.record_size_),
      record_count_(other.record_count_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    record_size_ = other.record_size_;
    record_count_ = other.record_count_;
  }
  return *this;
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t RecordFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, path_);
    }
    if (n == 0) break;  // the file became shorter since it was opened
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool RecordFile::Read(std::size_t number, std::span<std::uint8_t> out) const {
  if (number == 0 || number > record_count_ || out.size() < record_size_) return false;
  const std::uint64_t offset = static_cast<std::uint64_t>(number - 1) * record_size_;
  return ReadAt(offset, out.first(record_size_)) == record_size_;
}

std::size_t RecordFile::ReadRun(std::size_t first, std::span<std::uint8_t> buffer) const {
  if (first == 0 || first > record_count_ || record_size_ == 0) return 0;
  std::size_t wanted = buffer.size() / record_size_;
  if (wanted > record_count_ - first + 1) wanted = record_count_ - first + 1;
  if (wanted == 0) return 0;
  const std::uint64_t offset = static_cast<std::uint64_t>(first - 1) * record_size_;
  const std::size_t got = ReadAt(offset, buffer.first(wanted * record_size_));
  return got / record_size_;
}

}  // namespace kobu
