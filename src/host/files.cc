#include "host/files.h"


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include "host/fatal_error.h"
#include "host/paths.h"

namespace kobu {
namespace fs = std::filesystem;

FileSystem& HostFileSystem() {
  static PosixFileSystem host;
  return host;
}

std::optional<std::string> ReadFileIfPresent(FileSystem& file_system, const fs::path& path) {
  std::optional<fs::path> found = ResolveExisting(path);
  if (!found) return std::nullopt;
  std::optional<File> file = file_system.Open(*found, OpenMode::kRead);
  if (!file) return std::nullopt;
  return file->ReadFrom(0);
}

std::string ReadFile(FileSystem& file_system, const fs::path& path) {
  std::optional<std::string> content = ReadFileIfPresent(file_system, path);
  if (!content) ThrowFileError(ENOENT, path.string());
  return std::move(*content);
}

std::uintmax_t FileLength(FileSystem& file_system, const fs::path& path) {
  std::optional<fs::path> found = ResolveExisting(path);
  if (!found) return 0;
  std::optional<DirectoryEntry> entry = file_system.Status(*found);
  return entry && !entry->is_directory ? entry->size : 0;
}

bool FileHasContent(FileSystem& file_system, const fs::path& path) { return FileLength(file_system, path) > 0; }

void WriteFile(FileSystem& file_system, const fs::path& path, std::string_view data) {
  std::optional<File> file = file_system.Open(ResolveForCreate(path), OpenMode::kCreateOrOpen);
  file->WriteAt(0, data);
  if (file->Size() != data.size()) file->Truncate(data.size());
  file->Close();
}

void AppendToFile(FileSystem& file_system, const fs::path& path, std::string_view data) {
  std::optional<File> file = file_system.Open(ResolveForCreate(path), OpenMode::kAppend);
  file->Append(data);
  file->Close();
}

void ReplaceFileAtomically(FileSystem& file_system, const fs::path& path, std::string_view data) {
  const fs::path target = ResolveForCreate(path);
  fs::path temporary = target;
  temporary += ".$$$";
  try {
    std::optional<File> file = file_system.Open(temporary, OpenMode::kCreateOrTruncate);
    file->WriteAt(0, data);
    // On disk before it takes the old file's place, so that a power cut
    // leaves the old file or the whole new one, never an empty one.
    file->Sync();
    file->Close();
    file_system.Rename(temporary, target);
  } catch (const FatalError&) {
    // A write cut short (a full disk) or a failed rename leaves no part behind.
    try {
      file_system.Unlink(temporary);
    } catch (const FatalError&) {
      // The first failure is the one to report.
    }
    throw;
  }
  file_system.SyncDirectory(target.parent_path());
}

void DeleteIfExists(FileSystem& file_system, const fs::path& path) {
  std::optional<fs::path> found = ResolveExisting(path);
  if (found) file_system.Unlink(*found);
}

std::vector<DirectoryEntry> ListDirectory(FileSystem& file_system, const fs::path& directory) {
  std::optional<fs::path> found = ResolveExisting(directory);
  if (!found) return {};
  return file_system.ListDirectory(*found);
}

std::string ReadFile(const fs::path& path) { return ReadFile(HostFileSystem(), path); }
std::optional<std::string> ReadFileIfPresent(const fs::path& path) {
  return ReadFileIfPresent(HostFileSystem(), path);
}
std::uintmax_t FileLength(const fs::path& path) { return FileLength(HostFileSystem(), path); }
bool FileHasContent(const fs::path& path) { return FileHasContent(HostFileSystem(), path); }
void WriteFile(const fs::path& path, std::string_view data) {
  WriteFile(HostFileSystem(), path, data);
}
void AppendToFile(const fs::path& path, std::string_view data) {
  AppendToFile(HostFileSystem(), path, data);
}
void ReplaceFileAtomically(const fs::path& path, std::string_view data) {
  ReplaceFileAtomically(HostFileSystem(), path, data);
}
void DeleteIfExists(const fs::path& path) { DeleteIfExists(HostFileSystem(), path); }
void SortLinesInPlace(const fs::path& path) { SortLinesInPlace(HostFileSystem(), path); }
std::vector<DirectoryEntry> ListDirectory(const fs::path& directory) {
  return ListDirectory(HostFileSystem(), directory);
}

namespace {

// A line to sort with its first 16 bytes (0 past its end) as two numbers,
// most significant byte first, so that most comparisons are two integer
// comparisons instead of a memcmp. The work files of the maintenance
// program hold hundreds of thousands of lines, many of them equal (the
// categories) or alike in their first bytes (the titles).
struct SortKey {
  std::uint64_t high;
  std::uint64_t low;
  std::string_view line;
};

constexpr std::size_t kKeyBytes = 16;

std::uint64_t KeyWord(std::string_view line, std::size_t from) {
  std::uint64_t word = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    word = (word << 8) | (i < line.size() ? static_cast<unsigned char>(line[i]) : 0u);
  }
  return word;
}

// Byte order of the whole lines. Keys that differ decide as the bytes do
// (a line that ends first has 0 where the other has a byte, and is a
// prefix of it up to there). Equal keys of lines shorter than 16 bytes mean
// that the shorter line is a prefix of the other (or they are equal); else
// the bytes after the first 16 decide.
bool KeyLess(const SortKey& a, const SortKey& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  if (a.line.size() < kKeyBytes || b.line.size() < kKeyBytes) {
    return a.line.size() < b.line.size();
  }
  return a.line.substr(kKeyBytes) < b.line.substr(kKeyBytes);
}

}  // namespace

void SortLinesInPlace(FileSystem& file_system, const fs::path& path) {
  const std::string content = ReadFile(file_system, path);
  std::vector<SortKey> lines;
  std::string_view rest(content);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({KeyWord(line, 0), KeyWord(line, 8), line});
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Lines that compare equal are equal bytes, so an unstable sort gives the
  // same file.
  std::sort(lines.begin(), lines.end(), KeyLess);
  std::string sorted;
  sorted.reserve(content.size() + lines.size());
  for (const SortKey& key : lines) {
    sorted.append(key.line);
    sorted.append("\r\n");
  }
  ReplaceFileAtomically(file_system, path, sorted);
}

}  // namespace kobu
