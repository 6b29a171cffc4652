// File operations of the programs, done in-process (no shell): reading,
// appending, atomic replacement, deletion, sorting lines and listing
// directories. Every name is resolved without regard to letter case
// (host/paths.h). Failures throw FatalError with the number of the error
// table (missing file 53, missing directory 76, access denied 70, full disk 61).
#ifndef KOBU_HOST_FILES_H_
#define KOBU_HOST_FILES_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace kobu {

// Every helper works through the file system it is given (host/file_system.h):
// in a program, the one its main created.

// The whole content of an existing file; throws 53 (or 76) when it is missing.
std::string ReadFile(FileSystem& fs, const std::filesystem::path& path);

// The content, or nothing when the file does not exist.
std::optional<std::string> ReadFileIfPresent(FileSystem& fs, const std::filesystem::path& path);
// The same into `content`, whose memory is used again (the importer reads
// file after file); false when the file does not exist.
bool ReadFileIfPresent(FileSystem& fs, const std::filesystem::path& path, std::string& content);

// Length in bytes; 0 for a missing file.
std::uintmax_t FileLength(FileSystem& fs, const std::filesystem::path& path);

// True when the file exists and holds at least one byte.
bool FileHasContent(FileSystem& fs, const std::filesystem::path& path);

// Makes the file's content `data`, creating it when missing. An existing
// file is written over from offset 0 and then cut to the length of `data`,
// so that rewriting a file of about the same size frees no disk blocks.
void WriteFile(FileSystem& fs, const std::filesystem::path& path, std::string_view data);

// Appends `data`, creating the file when it is missing.
void AppendToFile(FileSystem& fs, const std::filesystem::path& path, std::string_view data);

// A new file `path` for a temporary, created exclusively (O_EXCL), so
// never through a symbolic link: a leftover regular file of that name (of
// a run that died) is removed first; a symbolic link, a directory or any
// other file there throws 64 (bad file name) naming it.
File CreateTemporary(FileSystem& fs, const std::filesystem::path& path);

// A file written in parts that takes the place of `path` only when
// complete: the parts go to a temporary (CreateTemporary: `path` + ".$$$",
// in the same directory); Commit syncs it, renames it over `path` (a
// symbolic link at `path` is replaced as a name, never followed) and syncs
// the directory. Until then, and when a write, the sync or the rename
// fails, `path` is as it was; a replacement that is not committed removes
// its temporary.
class FileReplacement {
 public:
  FileReplacement(FileSystem& fs, const std::filesystem::path& path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  void Append(std::string_view data);
  void Commit();

 private:
  void RemoveTemporary();

  FileSystem& fs_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  File file_;
  std::uint64_t size_ = 0;
  bool committed_ = false;
};

// Writes `data` to a temporary name in the same directory, syncs it and
// renames it over `path`, then syncs the directory: readers, and the disk
// after a power cut, see the old file or the new one, never a part. When the
// write, the sync or the rename fails, the temporary file is removed and the
// old file stays.
void ReplaceFileAtomically(FileSystem& fs, const std::filesystem::path& path,
                           std::string_view data);

// Deletes the file when it exists; a missing file is no error.
void DeleteIfExists(FileSystem& fs, const std::filesystem::path& path);
// DeleteIfExists of each path, listing each directory once: a netmail
// directory of thousands of files is not read through for every name.
void DeleteEachIfExists(FileSystem& fs, std::span<const std::filesystem::path> paths);

// Sorts the lines of the file in ascending byte order of the whole line (line
// end excluded) and replaces the file atomically; lines end with CR LF after.
void SortLinesInPlace(FileSystem& fs, const std::filesystem::path& path);

// The entries of a directory in name order; empty when it cannot be read.
std::vector<DirectoryEntry> ListDirectory(FileSystem& fs, const std::filesystem::path& directory);

}  // namespace kobu

#endif  // KOBU_HOST_FILES_H_
