/*
 * Reads, writes, deletes, lists and sorts files through the FileSystem the caller passes in.
 * Reading and deleting start from FindExisting, which finds the spelling on disk, while writing
 * asks NameForCreate for the name to use. Atomic replacement goes through a FileReplacement, which
 * is constructed, given its parts with Append and then committed; until the rename it owns a
 * temporary file that its destructor removes. Sorting reads the whole file and hands the result to
 * that same replacement.
 */
#include "host/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <system_error>
#include <vector>

#include "host/fatal_error.h"
#include "host/line_sort.h"
#include "host/paths.h"

namespace kobu {
namespace fs = std::filesystem;

std::optional<std::string> ReadFileIfPresent(FileSystem& file_system, const fs::path& path) {
  std::optional<fs::path> found = file_system.FindExisting(path);
  if (!found) return std::nullopt;
  std::optional<File> file = file_system.Open(*found, OpenMode::kRead);
  if (!file) return std::nullopt;
  return file->ReadFrom(0);
}

bool ReadFileIfPresent(FileSystem& file_system, const fs::path& path, std::string& content) {
  std::optional<fs::path> found = file_system.FindExisting(path);
  if (!found) return false;
  std::optional<File> file = file_system.Open(*found, OpenMode::kRead);
  if (!file) return false;
  // Both returns of false come before this, so `content` then still holds what the caller left in
  // it.
  file->ReadFrom(0, content);
  return true;
}

std::string ReadFile(FileSystem& file_system, const fs::path& path) {
  std::optional<std::string> content = ReadFileIfPresent(file_system, path);
  if (!content) ThrowFileError(ENOENT, path.string());
  return std::move(*content);
}

std::uintmax_t FileLength(FileSystem& file_system, const fs::path& path) {
  std::optional<fs::path> found = file_system.FindExisting(path);
  if (!found) return 0;
  std::optional<DirectoryEntry> entry = file_system.Status(*found);
  // A directory counts as length 0, as does a file gone between the lookup and this call.
  return entry && !entry->is_directory ? entry->size : 0;
}

bool FileHasContent(FileSystem& file_system, const fs::path& path) {
  return FileLength(file_system, path) > 0;
}

void WriteFile(FileSystem& file_system, const fs::path& path, std::string_view data) {
  std::optional<File> file =
      file_system.Open(file_system.NameForCreate(path), OpenMode::kCreateOrOpen);
  file->WriteAt(0, data);
  // Only a file that was longer needs the cut: 10 bytes written over 25 leave 25 until
  // Truncate(10), while 10 written over 4 already leave 10.
  if (file->Size() != data.size()) file->Truncate(data.size());
  file->Close();
}

void AppendToFile(FileSystem& file_system, const fs::path& path, std::string_view data) {
  std::optional<File> file = file_system.Open(file_system.NameForCreate(path), OpenMode::kAppend);
  file->Append(data);
  file->Close();
}

File CreateTemporary(FileSystem& file_system, const fs::path& path) {
  if (std::optional<DirectoryEntry> entry = file_system.Status(path)) {
    if (!entry->is_regular) {
      throw FatalError(
          kErrorBadFileName,
          path.string() + (entry->is_symbolic_link ? ": a symbolic link" : ": not a regular file"));
    }
    file_system.Unlink(path);
  }
  return std::move(*file_system.Open(path, OpenMode::kCreateExclusive));
}

FileReplacement::FileReplacement(FileSystem& fs, const fs::path& path)
    : fs_(fs), target_(fs.NameForCreate(path)) {
  temporary_ = target_;
  // The suffix goes on the last component, so the temporary stays beside the target and the rename
  // does not cross file systems. If CreateTemporary throws, the destructor does not run, so a link
  // or directory found under that name is not unlinked.
  temporary_ += ".$$$";
  // Created new, never through a link: a link planted under the temporary
  // name is an error naming it.
  file_ = CreateTemporary(fs_, temporary_);
}

FileReplacement::~FileReplacement() {
  if (!committed_) RemoveTemporary();
}

void FileReplacement::RemoveTemporary() {
  try {
    // Commit has closed the file already when its rename fails.
    if (file_.is_open()) file_.Close();
    fs_.Unlink(temporary_);
  } catch (...) {
    // The first failure is the one to report.
  }
}

void FileReplacement::Append(std::string_view data) {
  // size_ is the offset of the next part: parts of 5 and 3 bytes go to 0 and 5 and leave it at 8.
  file_.WriteAt(size_, data);
  size_ += data.size();
}

void FileReplacement::Commit() {
  // On disk before it takes the old file's place, so that a power cut
  // leaves the old file or the whole new one, never an empty one.
  file_.Sync();
  file_.Close();
  fs_.Rename(temporary_, target_);
  // Set between the rename and the directory sync: the temporary name is gone by now, so if the
  // sync throws, the destructor must not try to unlink it.
  committed_ = true;
  fs_.SyncDirectory(target_.parent_path());
}

void ReplaceFileAtomically(FileSystem& file_system, const fs::path& path, std::string_view data) {
  // A write cut short (a full disk) or a failed rename leaves no part behind.
  FileReplacement replacement(file_system, path);
  replacement.Append(data);
  replacement.Commit();
}

void DeleteIfExists(FileSystem& file_system, const fs::path& path) {
  std::optional<fs::path> found = file_system.FindExisting(path);
  if (found) file_system.Unlink(*found);
}

void DeleteEachIfExists(FileSystem& file_system, std::span<const fs::path> paths) {
  std::map<fs::path, std::vector<std::string>> names_by_directory;
  for (const fs::path& path : paths) {
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    names_by_directory[directory].push_back(path.filename().string());
  }
  for (const auto& [directory, names] : names_by_directory) {
    const std::optional<fs::path> found = file_system.FindExisting(directory);
    if (!found) continue;
    const std::vector<DirectoryEntry> listed = file_system.ListDirectoryNames(*found);
    for (const std::string& name : names) {
      // The name as written, else the first of its other spellings, as
      // FindExisting takes it.
      std::optional<std::string> chosen;
      // The exact name has to be ruled out over the whole listing first: with A.MSG and a.msg both
      // present, TakeFirstSpelling alone would pick A.MSG for a.msg.
      if (std::any_of(listed.begin(), listed.end(),
                      [&](const DirectoryEntry& entry) { return entry.name == name; })) {
        chosen = name;
      } else {
        for (const DirectoryEntry& entry : listed) TakeFirstSpelling(entry.name, name, chosen);
      }
      if (chosen) file_system.Unlink(*found / *chosen);
    }
  }
}

std::vector<DirectoryEntry> ListDirectory(FileSystem& file_system, const fs::path& directory) {
  std::optional<fs::path> found = file_system.FindExisting(directory);
  if (!found) return {};
  return file_system.ListDirectory(*found);
}

void SortLinesInPlace(FileSystem& file_system, const fs::path& path) {
  const std::string content = ReadFile(file_system, path);
  // The lines are views into `content`, which must stay alive and unchanged until they are copied.
  const std::vector<std::string_view> lines = SortedLines(content);
  std::string sorted;
  // One byte more per line makes room for the CR that LF-only input gains: two one-letter lines
  // ended by LF are 4 bytes and become 6.
  sorted.reserve(content.size() + lines.size());
  for (std::string_view line : lines) {
    sorted.append(line);
    sorted.append("\r\n");
  }
  ReplaceFileAtomically(file_system, path, sorted);
}

}  // namespace kobu
