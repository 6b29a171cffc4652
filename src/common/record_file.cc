/*
 * Gives access by number, counted from 1, to the fixed-size records of a file. Both ways of
 * opening go through Open, which sets the record count once from the length found then; Read and
 * ReadRun check against that count, turn a number into a byte offset and share ReadAt.
 */
#include "common/record_file.h"

#include <cerrno>
#include <utility>

#include "host/fatal_error.h"

namespace kobu {

RecordFile::RecordFile(File file, std::size_t record_size, std::size_t record_count)
    : file_(std::move(file)), record_size_(record_size), record_count_(record_count) {}

// The result is dereferenced untested: this relies on ThrowFileError not returning when the file
// is absent.
RecordFile::RecordFile(FileSystem& file_system, const std::filesystem::path& path,
                       std::size_t record_size)
    : RecordFile(std::move(*Open(file_system, path, record_size, /*must_exist=*/true))) {}

std::optional<RecordFile> RecordFile::OpenIfPresent(FileSystem& file_system,
                                                    const std::filesystem::path& path,
                                                    std::size_t record_size) {
  return Open(file_system, path, record_size, /*must_exist=*/false);
}

std::optional<RecordFile> RecordFile::Open(FileSystem& file_system,
                                           const std::filesystem::path& path,
                                           std::size_t record_size, bool must_exist) {
  std::optional<std::filesystem::path> found = file_system.FindExisting(path);
  std::optional<File> file;
  if (found) file = file_system.Open(*found, OpenMode::kRead);
  // Empty when no file was found and also when opening it gave none; both are reported as ENOENT.
  if (!file) {
    if (must_exist) ThrowFileError(ENOENT, path.string());
    return std::nullopt;
  }
  const std::uint64_t length = file->Size();
  // Rounds down, so a partial last record is not counted: 10 bytes in records of 4 give 2. Size 0
  // gives no records instead of a division by zero.
  const std::size_t count = record_size == 0 ? 0 : static_cast<std::size_t>(length / record_size);
  return RecordFile(std::move(*file), record_size, count);
}

std::size_t RecordFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // A short read means the file became shorter since it was opened.
  return file_.ReadAt(offset, std::span<char>(reinterpret_cast<char*>(out.data()), out.size()));
}

bool RecordFile::Read(std::size_t number, std::span<std::uint8_t> out) const {
  if (number == 0 || number > record_count_ || out.size() < record_size_) return false;
  // Widened before the multiplication, so that the offset is computed in 64 bits even where size_t
  // is narrower.
  const std::uint64_t offset = static_cast<std::uint64_t>(number - 1) * record_size_;
  return ReadAt(offset, out.first(record_size_)) == record_size_;
}

std::size_t RecordFile::ReadRun(std::size_t first, std::span<std::uint8_t> buffer) const {
  if (first == 0 || first > record_count_ || record_size_ == 0) return 0;
  std::size_t wanted = buffer.size() / record_size_;
  // Cut to the records left, `first` included: from record 9 of 10, room for 5 becomes 2. The
  // check of `first` above keeps the subtraction from wrapping.
  if (wanted > record_count_ - first + 1) wanted = record_count_ - first + 1;
  if (wanted == 0) return 0;
  const std::uint64_t offset = static_cast<std::uint64_t>(first - 1) * record_size_;
  const std::size_t got = ReadAt(offset, buffer.first(wanted * record_size_));
  // Counts whole records only; after a short read the buffer may hold part of one more.
  return got / record_size_;
}

}  // namespace kobu
