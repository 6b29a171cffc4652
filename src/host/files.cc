#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "host/fatal_error.h"
#include "host/paths.h"

namespace kobu {
namespace fs = std::filesystem;

namespace {

void WriteWithFlags(const fs::path& path, std::string_view data, int flags) {
  const fs::path target = ResolveForCreate(path);
  int fd = ::open(target.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) ThrowFileError(errno, target.string());
  try {
    WriteToDescriptor(fd, data, target);
  } catch (const FatalError&) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) ThrowFileError(errno, target.string());
}

}  // namespace

void WriteToDescriptor(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, path.string());
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::optional<std::string> ReadFileIfPresent(const fs::path& path) {
  std::optional<fs::path> found = ResolveExisting(path);
  if (!found) return std::nullopt;
  int fd = ::open(found->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowFileError(errno, found->string());
  }
  std::string content;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    ThrowFileError(EISDIR, found->string());
  }
  if (::fstat(fd, &st) == 0 && st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      ThrowFileError(saved, found->string());
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

std::string ReadFile(const fs::path& path) {
  std::optional<std::string> content = ReadFileIfPresent(path);
  if (!content) ThrowFileError(ENOENT, path.string());
  return std::move(*content);
}

std::uintmax_t FileLength(const fs::path& path) {
  std::optional<fs::path> found = ResolveExisting(path);
  if (!found) return 0;
  std::error_code ec;
  if (!fs::is_regular_file(*found, ec)) return 0;
  std::uintmax_t size = fs::file_size(*found, ec);
  return ec ? 0 : size;
}

bool FileHasContent(const fs::path& path) { return FileLength(path) > 0; }

void WriteFile(const fs::path& path, std::string_view data) {
  WriteWithFlags(path, data, O_TRUNC);
}

void AppendToFile(const fs::path& path, std::string_view data) {
  WriteWithFlags(path, data, O_APPEND);
}

void ReplaceFileAtomically(const fs::path& path, std::string_view data) {
  const fs::path target = ResolveForCreate(path);
  fs::path temporary = target;
  temporary += ".$$$";
  try {
    WriteWithFlags(temporary, data, O_TRUNC);
  } catch (const FatalError&) {
    ::unlink(temporary.c_str());  // a write cut short (a full disk) leaves no part behind
    throw;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    ThrowFileError(saved, target.string());
  }
}

void DeleteIfExists(const fs::path& path) {
  std::optional<fs::path> found = ResolveExisting(path);
  if (!found) return;
  if (::unlink(found->c_str()) != 0 && errno != ENOENT) ThrowFileError(errno, found->string());
}

void CopyFile(const fs::path& from, const fs::path& to) {
  ReplaceFileAtomically(to, ReadFile(from));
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

void SortLinesInPlace(const fs::path& path) {
  const std::string content = ReadFile(path);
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
  ReplaceFileAtomically(path, sorted);
}

std::vector<DirectoryEntry> ListDirectory(const fs::path& directory) {
  std::vector<DirectoryEntry> entries;
  std::optional<fs::path> found = ResolveExisting(directory);
  if (!found) return entries;
  std::error_code ec;
  fs::directory_iterator it(*found, ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    DirectoryEntry entry;
    entry.name = it->path().filename().string();
    struct stat st;
    if (::stat(it->path().c_str(), &st) == 0) {
      entry.is_directory = S_ISDIR(st.st_mode);
      entry.size = entry.is_directory ? 0 : static_cast<std::uintmax_t>(st.st_size);
      entry.modified = st.st_mtime;
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

std::string DirectoryListingText(const fs::path& path, std::string_view shown_name) {
  std::vector<DirectoryEntry> entries;
  std::optional<fs::path> found = ResolveExisting(path);
  std::error_code ec;
  if (found && fs::is_directory(*found, ec)) {
    entries = ListDirectory(*found);
  } else if (found) {
    struct stat st;
    if (::stat(found->c_str(), &st) == 0) {
      entries.push_back({found->filename().string(), false,
                         static_cast<std::uintmax_t>(st.st_size), st.st_mtime});
    }
  }
  std::string text;
  text += " Directory of ";
  text += shown_name.empty() ? path.string() : std::string(shown_name);
  text += "\r\n\r\n";
  if (entries.empty()) return text + "File Not Found\r\n";
  std::uintmax_t total = 0;
  std::size_t files = 0;
  for (const DirectoryEntry& entry : entries) {
    struct tm local;
    localtime_r(&entry.modified, &local);
    char line[64];
    std::snprintf(line, sizeof line, "%02d-%02d-%04d  %02d:%02d  ", local.tm_mon + 1,
                  local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min);
    text += line;
    if (entry.is_directory) {
      std::snprintf(line, sizeof line, "%14s  ", "<DIR>");
    } else {
      std::snprintf(line, sizeof line, "%14ju  ", entry.size);
      total += entry.size;
      ++files;
    }
    text += line;
    text += entry.name + "\r\n";
  }
  char summary[96];
  std::snprintf(summary, sizeof summary, "%10zu file(s) %14ju bytes\r\n", files, total);
  return text + summary;
}

namespace {

// Runs `sync` on `directory` opened for reading; a failure throws.
void SyncOpenDirectory(const fs::path& directory, int (*sync)(int)) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowFileError(errno, directory.string());
  const int result = sync(fd);
  const int saved = errno;
  ::close(fd);
  if (result != 0) ThrowFileError(saved, directory.string());
}

}  // namespace

void SyncFileSystem(const fs::path& directory) { SyncOpenDirectory(directory, ::syncfs); }

void SyncDirectory(const fs::path& directory) { SyncOpenDirectory(directory, ::fsync); }

}  // namespace kobu
