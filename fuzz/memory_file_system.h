// `MemoryFileSystem`: the file system of a fuzz target whose files live in
// memory, so that a reader of files runs as fast as a reader of bytes. Names
// are looked up as the host does (the exact name first, else the first match
// without regard to letter case in name order) among the files it holds; a
// folder exists where a file lies in it. Every open file holds a duplicate
// of one descriptor of /dev/null only because a `File` closes one; all reads
// and writes are this file system's.
#ifndef KOBU_FUZZ_MEMORY_FILE_SYSTEM_H_
#define KOBU_FUZZ_MEMORY_FILE_SYSTEM_H_

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/fatal_error.h"
#include "host/file_system.h"
#include "host/paths.h"

namespace kobu::fuzz {

class MemoryFileSystem : public FileSystem {
 public:
  // Puts `content` under `path`, replacing what was there.
  void Put(const std::filesystem::path& path, std::string_view content) {
    files_[path] = std::string(content);
  }
  void Remove(const std::filesystem::path& path) { files_.erase(path); }

  std::optional<File> Open(const std::filesystem::path& path, OpenMode mode) override {
    auto it = files_.find(path);
    switch (mode) {
      case OpenMode::kRead:
      case OpenMode::kReadWrite:
      case OpenMode::kReadWriteRegular:
      case OpenMode::kReadWriteListedRegular:
        if (it == files_.end()) return std::nullopt;
        break;
      case OpenMode::kDirectory:
        // The memory holds files only: a directory is there when a file
        // lies in it.
        break;
      case OpenMode::kCreateExclusive:
        if (it != files_.end()) ThrowFileError(EEXIST, path.string());
        files_[path];
        break;
      case OpenMode::kCreateOrOpen:
      case OpenMode::kCreateOrOpenNoFollow:
      case OpenMode::kAppend:
        files_[path];
        break;
      case OpenMode::kCreateOrTruncate:
        files_[path].clear();
        break;
    }
    static const int null_descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int descriptor = ::fcntl(null_descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) ThrowFileError(errno, path.string());
    return MakeFile(descriptor, path, mode != OpenMode::kRead && mode != OpenMode::kDirectory);
  }

  bool LinkWithoutReplacing(const std::filesystem::path& from,
                            const std::filesystem::path& to) override {
    if (files_.count(to) != 0) return false;
    files_[to] = Content(from);
    return true;
  }
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    std::string content = Content(from);
    files_.erase(from);
    files_[to] = std::move(content);
  }
  bool Unlink(const std::filesystem::path& path) override { return files_.erase(path) != 0; }
  void SyncDirectory(const std::filesystem::path&) override {}
  void SyncFileSystem(const std::filesystem::path&) override {}

  std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& directory) override {
    std::vector<DirectoryEntry> entries;
    for (const auto& [path, content] : files_) {  // in name order
      if (path.parent_path() != directory) continue;
      DirectoryEntry entry;
      entry.name = path.filename().string();
      entry.is_regular = true;
      entry.size = content.size();
      entries.push_back(std::move(entry));
    }
    return entries;
  }
  std::optional<DirectoryEntry> Status(const std::filesystem::path& path) override {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    DirectoryEntry entry;
    entry.name = path.filename().string();
    entry.is_regular = true;
    entry.size = it->second.size();
    return entry;
  }
  std::optional<std::filesystem::path> FindExisting(const std::filesystem::path& path) override {
    if (files_.count(path) != 0) return path;
    for (const auto& [name, content] : files_) {
      if (name.parent_path() == path.parent_path() &&
          EqualFoldedAscii(name.filename().string(), path.filename().string())) {
        return name;
      }
    }
    return std::nullopt;
  }
  std::filesystem::path NameForCreate(const std::filesystem::path& path) override {
    return FindExisting(path).value_or(path);
  }

  std::size_t ReadAt(const File& file, std::uint64_t offset, std::span<char> out) override {
    const std::string& content = Content(file.path());
    if (offset >= content.size()) return 0;
    const std::size_t n = std::min<std::size_t>(out.size(), content.size() - offset);
    std::memcpy(out.data(), content.data() + offset, n);
    return n;
  }
  void WriteAt(File& file, std::uint64_t offset, std::string_view data) override {
    std::string& content = files_[file.path()];
    if (content.size() < offset + data.size()) content.resize(offset + data.size(), '\0');
    content.replace(offset, data.size(), data);
  }
  void Append(File& file, std::string_view data) override { files_[file.path()].append(data); }
  void Sync(File&) override {}
  std::uint64_t Size(const File& file) override { return Content(file.path()).size(); }
  void Truncate(File& file, std::uint64_t length) override {
    files_[file.path()].resize(length, '\0');
  }

 private:
  const std::string& Content(const std::filesystem::path& path) {
    auto it = files_.find(path);
    if (it == files_.end()) ThrowFileError(ENOENT, path.string());
    return it->second;
  }

  std::map<std::filesystem::path, std::string> files_;
};

}  // namespace kobu::fuzz

#endif  // KOBU_FUZZ_MEMORY_FILE_SYSTEM_H_
