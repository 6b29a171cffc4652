// `MappedFile`: the bytes of a whole file held in memory for reading, either
// mapped from the file (unmapped when it goes away) or read into a buffer of
// its own where the file system cannot map (FileSystem::Map). Moved, never
// copied; its bytes start on a boundary fit for any fixed-width number.
#ifndef KOBU_HOST_MAPPED_FILE_H_
#define KOBU_HOST_MAPPED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kobu {

class MappedFile {
 public:
  MappedFile() = default;
  // The bytes read into `content`.
  explicit MappedFile(std::string content);
  // The mapping of `size` bytes at `address`, which this unmaps.
  MappedFile(void* address, std::size_t size);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const;

  // Lets the pages of a mapping read so far go from this process: they stay
  // readable, and are taken again from the file (or the page cache) when
  // next read. So a process that reads a large file a part at a time holds
  // only the part it reads. Nothing for bytes read into a buffer.
  void LetReadPagesGo() const;

 private:
  void Release();

  std::string content_;
  void* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
};

}  // namespace kobu

#endif  // KOBU_HOST_MAPPED_FILE_H_
