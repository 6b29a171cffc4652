// The four files KOBUEMNT writes into a database directory (the title and
// category indexes and their count files, index_files.h) change as one set:
// a reader sees the old four or the new four, also after a power cut or a
// kill at any step.
//
// How: the new files are written under temporary names (the name and
// ".$$$") and put on the disk; then the commit file "KOBUEMNT.JNL" is put
// in place (written under its own temporary name, synced, renamed: there
// whole or not at all), naming each temporary file and the name it takes;
// then the four are renamed, the directory is synced and the commit file
// removed. So:
//   - without a commit file, temporary files are the leftovers of a run that
//     never got as far as its commit: the old set stands, and they are
//     removed;
//   - with one, the new set is whole on the disk, each file under its
//     temporary name or already under its own, and finishing the renames
//     gives it; a reader meanwhile reads each under the name it has
//     (IndexSetReadPath).
// The commit file is text, lines ending CR LF: "KOBUEMNT commit", then one
// line per file: its temporary name, a blank, its name.
#ifndef KOBU_COMMON_INDEX_SET_H_
#define KOBU_COMMON_INDEX_SET_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace kobu {

inline constexpr std::string_view kIndexSetCommitFileName = "KOBUEMNT.JNL";
inline constexpr std::string_view kIndexSetTemporarySuffix = ".$$$";

// One file of the set: its name in the database directory and its content.
struct IndexSetFile {
  std::string name;
  std::string content;
};

// Replaces the files of `directory` named in `set` by their new contents, as
// one set (above). A failure before the commit leaves the old set (and no
// temporary file, when the disk lets them be removed); one after it is
// finished by FinishInterruptedIndexSet.
void ReplaceIndexSet(FileSystem& files, const std::filesystem::path& directory,
                     const std::vector<IndexSetFile>& set);

// What a writer does first in a database directory: an index set whose
// commit file is there gets its renames finished; temporary files of the
// set's names that are left after that are removed. `names` are the set's
// file names. True when a commit was finished.
bool FinishInterruptedIndexSet(FileSystem& files, const std::filesystem::path& directory,
                               const std::vector<std::string_view>& names);

// The file a reader that may not write opens for the set's file `path`: the
// new one under its temporary name when a commit file lists it and it is
// not yet renamed, else `path` itself. So a reader sees the new set whole
// once it is committed, the old set whole before, and never a mix, and it
// needs to change nothing to do so.
std::filesystem::path IndexSetReadPath(FileSystem& files, const std::filesystem::path& path);

}  // namespace kobu

#endif  // KOBU_COMMON_INDEX_SET_H_
