// File operations of both programs, done in-process (no shell): reading,
// appending, atomic replacement, deletion, copying, sorting lines and listing
// directories. Every name is resolved without regard to letter case
// (host/paths.h). Failures throw FatalError with the number of the error
// table (missing file 53, missing directory 76, access denied 70, full disk 61).
#ifndef KOBU_HOST_FILES_H_
#define KOBU_HOST_FILES_H_

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// The whole content of an existing file; throws 53 (or 76) when it is missing.
std::string ReadFile(const std::filesystem::path& path);

// The content, or nothing when the file does not exist.
std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path);

// Length in bytes; 0 for a missing file.
std::uintmax_t FileLength(const std::filesystem::path& path);

// True when the file exists and holds at least one byte.
bool FileHasContent(const std::filesystem::path& path);

// Creates the file (or truncates it) and writes `data`.
void WriteFile(const std::filesystem::path& path, std::string_view data);

// Writes all of `data` to an open file descriptor; a failure throws the
// FatalError for `path`. The descriptor stays open either way.
void WriteToDescriptor(int fd, std::string_view data, const std::filesystem::path& path);

// Appends `data`, creating the file when it is missing.
void AppendToFile(const std::filesystem::path& path, std::string_view data);

// Writes `data` to a temporary name in the same directory and renames it over
// `path`, so readers see the old file or the new one, never a part. When the
// write fails, the temporary file is removed and the old file stays.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view data);

// Deletes the file when it exists; a missing file is no error.
void DeleteIfExists(const std::filesystem::path& path);

// Copies `from` to `to` (replacing `to` atomically).
void CopyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Sorts the lines of the file in ascending byte order of the whole line (line
// end excluded) and replaces the file atomically; lines end with CR LF after.
void SortLinesInPlace(const std::filesystem::path& path);

// Makes what was written on the file system that holds `directory` durable
// (syncfs): one call for a batch of files. Then `SyncDirectory`.
void SyncFileSystem(const std::filesystem::path& directory);

// Makes the names made or removed in `directory` durable (fsync).
void SyncDirectory(const std::filesystem::path& directory);

struct DirectoryEntry {
  std::string name;
  bool is_directory = false;
  std::uintmax_t size = 0;
  std::time_t modified = 0;
};

// The entries of a directory in name order; empty when it cannot be read.
std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& directory);

// A listing text for the debug report: a " Directory of" heading with
// `shown_name` (the name as configured; the host path when empty), then for
// a directory its entries, for a file that one file, one line each (date,
// time, size or <DIR>, name), ended by a count line; "File Not Found" when
// nothing is there. Lines end CR LF.
std::string DirectoryListingText(const std::filesystem::path& path,
                                 std::string_view shown_name = {});

}  // namespace kobu

#endif  // KOBU_HOST_FILES_H_
