// Read access to a file of fixed-length records numbered from 1, by position
// (pread), so that a reader fetches only the records it needs.
#ifndef KOBU_COMMON_RECORD_FILE_H_
#define KOBU_COMMON_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/file.h"
#include "host/file_system.h"

namespace kobu {

class RecordFile {
 public:
  // Opens the existing file `path`, found without regard to letter case.
  // Throws FatalError 53 (76 when the directory is missing) when there is no
  // such file, or the error of the failed open.
  // The file is opened through `file_system`.
  RecordFile(FileSystem& file_system, const std::filesystem::path& path, std::size_t record_size);

  // As above, but nothing when the file does not exist.
  static std::optional<RecordFile> OpenIfPresent(FileSystem& file_system,
                                                 const std::filesystem::path& path,
                                                 std::size_t record_size);

  std::size_t record_size() const { return record_size_; }
  // The file as it was opened, for the messages that name it.
  const std::filesystem::path& path() const { return file_.path(); }

  // The number of whole records when the file was opened; a partial record
  // at the end does not count.
  std::size_t record_count() const { return record_count_; }

  // Reads record `number` into `out` (which holds record_size() bytes).
  // False, with `out` untouched, when `number` is 0 or beyond the last whole
  // record. A failing read throws FatalError.
  bool Read(std::size_t number, std::span<std::uint8_t> out) const;

  // Reads as many whole records as fit into `buffer`, starting at record
  // `first`, and returns how many were read (0 at the end of the file).
  std::size_t ReadRun(std::size_t first, std::span<std::uint8_t> buffer) const;

 private:
  RecordFile(File file, std::size_t record_size, std::size_t record_count);
  static std::optional<RecordFile> Open(FileSystem& file_system, const std::filesystem::path& path,
                                        std::size_t record_size, bool must_exist);
  // Reads exactly out.size() bytes at `offset` unless the file ends first;
  // returns the number of bytes read.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

  File file_;
  std::size_t record_size_ = 0;
  std::size_t record_count_ = 0;
};

}  // namespace kobu

#endif  // KOBU_COMMON_RECORD_FILE_H_
