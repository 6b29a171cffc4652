#include "common/index_set.h"

#include <optional>

#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"

namespace kobu {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCommitHeading = "KOBUEMNT commit";

fs::path Resolved(FileSystem& files, const fs::path& directory) {
  return files.FindExisting(directory).value_or(directory);
}

fs::path CommitPath(const fs::path& directory) {
  return directory / std::string(kIndexSetCommitFileName);
}

std::string TemporaryName(std::string_view name) {
  return std::string(name) + std::string(kIndexSetTemporarySuffix);
}

// True when `name` is one of `names`, without regard to case (the names
// as the directory spells them).
bool IsOneOf(std::string_view name, const std::vector<std::string_view>& names) {
  for (std::string_view known : names) {
    if (FoldUpper(name) == FoldUpper(known)) return true;
  }
  return false;
}

// The (temporary, final) names of a commit file's text; nothing when it is
// not a whole one, or names a file outside the directory or a temporary
// name that is not the final one and ".$$$".
std::optional<std::vector<std::pair<std::string, std::string>>> ParseCommit(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> renames;
  bool heading = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!heading) {
      if (line != kCommitHeading) return std::nullopt;
      heading = true;
      continue;
    }
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view final_name = line.substr(blank + 1);
    if (final_name.empty() || final_name.find_first_of("/\\") != std::string_view::npos ||
        line.substr(0, blank) != TemporaryName(final_name)) {
      return std::nullopt;
    }
    renames.emplace_back(std::string(line.substr(0, blank)), std::string(final_name));
  }
  if (!heading || renames.empty()) return std::nullopt;
  return renames;
}

}  // namespace

void ReplaceIndexSet(FileSystem& files, const fs::path& named_directory,
                     const std::vector<IndexSetFile>& set) {
  const fs::path directory = Resolved(files, named_directory);
  std::string commit = std::string(kCommitHeading) + "\r\n";
  std::vector<std::pair<fs::path, fs::path>> renames;
  try {
    for (const IndexSetFile& file : set) {
      const fs::path final_path = files.NameForCreate(directory / file.name);
      fs::path temporary = final_path;
      temporary += std::string(kIndexSetTemporarySuffix);
      // Made new, never through a link planted under the temporary name.
      File out = CreateTemporary(files, temporary);
      renames.emplace_back(temporary, final_path);
      out.WriteAt(0, file.content);
      out.Sync();
      out.Close();
      commit += temporary.filename().string() + " " + final_path.filename().string() + "\r\n";
    }
    // The commit: from here on the new set stands.
    ReplaceFileAtomically(files, CommitPath(directory), commit);
  } catch (const FatalError&) {
    for (const auto& [temporary, final_path] : renames) {
      try {
        files.Unlink(temporary);
      } catch (const FatalError&) {
        // The first failure is the one to report; the next run removes it.
      }
    }
    throw;
  }
  std::size_t renamed = 0;
  try {
    for (const auto& [temporary, final_path] : renames) {
      files.Rename(temporary, final_path);
      ++renamed;
    }
  } catch (const FatalError&) {
    // Before the first rename the old set still stands whole: the commit is
    // taken back. After it, the next writer's start finishes the renames.
    if (renamed == 0) {
      try {
        files.Unlink(CommitPath(directory));
        for (const auto& [temporary, final_path] : renames) files.Unlink(temporary);
        files.SyncDirectory(directory);
      } catch (const FatalError&) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
  // The renames stand before the commit goes: a commit left behind by a
  // power cut names temporaries no longer there, and the next writer only
  // removes it, so its removal needs no sync of its own.
  files.SyncDirectory(directory);
  files.Unlink(CommitPath(directory));
}

bool FinishInterruptedIndexSet(FileSystem& files, const fs::path& named_directory,
                               const std::vector<std::string_view>& names) {
  const fs::path directory = Resolved(files, named_directory);
  bool finished = false;
  if (const std::optional<fs::path> commit = files.FindExisting(CommitPath(directory))) {
    auto renames = ParseCommit(ReadFile(files, *commit));
    if (renames) {
      for (const auto& rename : *renames) {
        if (!IsOneOf(rename.second, names)) renames.reset();
        if (!renames) break;
      }
    }
    // A commit file that is not whole was never renamed into place by us:
    // it commits nothing.
    if (renames) {
      for (const auto& [temporary, final_name] : *renames) {
        const std::optional<DirectoryEntry> entry = files.Status(directory / temporary);
        if (entry && entry->is_regular) {
          files.Rename(directory / temporary, files.NameForCreate(directory / final_name));
        }
      }
      files.SyncDirectory(directory);
      finished = true;
    }
    files.Unlink(*commit);
    files.SyncDirectory(directory);
  }
  // Leftovers of a run cut off before its commit, and of the commit file's
  // own temporary name.
  std::vector<std::string> leftovers;
  for (std::string_view name : names) leftovers.push_back(TemporaryName(name));
  leftovers.push_back(TemporaryName(kIndexSetCommitFileName));
  // Only regular files: anything else there (a link planted under such a
  // name) is named when the name is written next (CreateTemporary).
  for (const std::string& leftover : leftovers) {
    const std::optional<fs::path> found = files.FindExisting(directory / leftover);
    const std::optional<DirectoryEntry> entry = found ? files.Status(*found) : std::nullopt;
    if (entry && entry->is_regular) files.Unlink(*found);
  }
  return finished;
}

fs::path IndexSetReadPath(FileSystem& files, const fs::path& path) {
  const fs::path directory = path.parent_path();
  const std::optional<fs::path> commit = files.FindExisting(CommitPath(directory));
  if (!commit) return path;
  const std::optional<std::string> text = ReadFileIfPresent(files, *commit);
  const auto renames = text ? ParseCommit(*text) : std::nullopt;
  if (!renames) return path;
  for (const auto& [temporary, final_name] : *renames) {
    if (!IsOneOf(path.filename().string(), {final_name})) continue;
    // Not yet renamed: the new file is still under its temporary name.
    if (const std::optional<fs::path> found = files.FindExisting(directory / temporary)) {
      return *found;
    }
  }
  return path;
}

}  // namespace kobu
