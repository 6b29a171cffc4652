/*
 * Holds a file's bytes either in a string or in a memory mapping; a non-null mapping_ decides
 * which of the two bytes() shows. A move clears the source's mapping, so that one object alone
 * unmaps it.
 */
#include "host/mapped_file.h"

#include <sys/mman.h>

#include <utility>

namespace kobu {

MappedFile::MappedFile(std::string content) : content_(std::move(content)) {}

MappedFile::MappedFile(void* address, std::size_t size) : mapping_(address), mapping_size_(size) {}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : content_(std::move(other.content_)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(std::exchange(other.mapping_size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // Gives back the old mapping before its address is overwritten; without the self-move check
    // this would unmap the bytes to be kept.
    Release();
    content_ = std::move(other.content_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_size_ = std::exchange(other.mapping_size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { Release(); }

void MappedFile::Release() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
  mapping_ = nullptr;
  mapping_size_ = 0;
}

void MappedFile::LetReadPagesGo() const {
  // The mapping is private and never written: dropping its pages loses
  // nothing, and a later read maps the file's again.
  if (mapping_ != nullptr) ::madvise(mapping_, mapping_size_, MADV_DONTNEED);
}

// The span is good only until this object is moved, assigned to or destroyed.
std::span<const std::uint8_t> MappedFile::bytes() const {
  if (mapping_ != nullptr) return {static_cast<const std::uint8_t*>(mapping_), mapping_size_};
  return {reinterpret_cast<const std::uint8_t*>(content_.data()), content_.size()};
}

}  // namespace kobu
