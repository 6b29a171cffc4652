#include "common/import_journal.h"

#include <charconv>

#include "common/mealmaster_format.h"
#include "host/fatal_error.h"
#include "host/files.h"

namespace kobu {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalHeading = "KOBUEIMP journal";
constexpr std::string_view kMissingMark = "-";
constexpr std::string_view kDatabaseFiles[] = {kIndexFileName, kIngredientFileName,
                                               kDirectionFileName};

// The directory as it is spelled on the disk (names are matched without
// regard to case), so that it can be synced.
fs::path Resolved(FileSystem& files, const fs::path& directory) {
  return files.FindExisting(directory).value_or(directory);
}

fs::path JournalPath(const fs::path& directory) {
  return directory / std::string(kImportJournalFileName);
}

// The next line of `text` without its line end; false at the end.
bool NextLine(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  const std::size_t end = text.find('\n');
  line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return true;
}

}  // namespace

std::string JournalText(const std::vector<JournalEntry>& entries) {
  std::string text = std::string(kJournalHeading) + "\r\n";
  for (const JournalEntry& entry : entries) {
    text += entry.file_name + " " +
            (entry.length ? std::to_string(*entry.length) : std::string(kMissingMark)) + "\r\n";
  }
  return text;
}

std::optional<std::vector<JournalEntry>> ParseJournal(std::string_view text) {
  std::string_view line;
  if (!NextLine(text, line) || line != kJournalHeading) return std::nullopt;
  std::vector<JournalEntry> entries;
  while (NextLine(text, line)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) return std::nullopt;
    JournalEntry entry{std::string(line.substr(0, blank)), std::nullopt};
    const std::string_view length = line.substr(blank + 1);
    if (length != kMissingMark) {
      std::uint64_t value = 0;
      const auto [end, error] =
          std::from_chars(length.data(), length.data() + length.size(), value);
      if (length.empty() || error != std::errc() || end != length.data() + length.size()) {
        return std::nullopt;
      }
      entry.length = value;
    }
    // Only the database's own files are ever cut back.
    bool known = false;
    for (std::string_view name : kDatabaseFiles) known = known || entry.file_name == name;
    if (!known) return std::nullopt;
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) return std::nullopt;
  return entries;
}

bool HasImportJournal(FileSystem& files, const fs::path& directory) {
  return files.FindExisting(JournalPath(directory)).has_value();
}

std::string InterruptedImportText(std::string_view directory) {
  return std::string(directory) + ": an import was interrupted (its " +
         std::string(kImportJournalFileName) +
         " is there); run KOBUEIMP or KOBUEMNT to roll it back";
}

bool RollBackInterruptedImport(FileSystem& files, const fs::path& named_directory) {
  const fs::path directory = Resolved(files, named_directory);
  const std::optional<fs::path> journal = files.FindExisting(JournalPath(directory));
  if (!journal) return false;
  const std::optional<std::vector<JournalEntry>> entries = ParseJournal(ReadFile(files, *journal));
  if (!entries) throw FatalError(kErrorInputPastEnd, journal->string() + " is not a whole journal");
  for (const JournalEntry& entry : *entries) {
    const std::optional<fs::path> path = files.FindExisting(directory / entry.file_name);
    if (!path) continue;
    if (!entry.length) {
      files.Unlink(*path);
      continue;
    }
    std::optional<File> file = files.Open(*path, OpenMode::kReadWrite);
    // Only what the import appended is cut off; a file that is shorter
    // (its end cut off before the import) is left as it is.
    if (file->Size() > *entry.length) file->Truncate(*entry.length);
    file->Sync();
    file->Close();
  }
  // The files as they were are on the disk before the journal goes.
  files.SyncDirectory(directory);
  files.Unlink(*journal);
  files.SyncDirectory(directory);
  return true;
}

ImportJournal::ImportJournal(FileSystem& files, fs::path directory)
    : files_(files), directory_(Resolved(files, directory)) {
  rolled_back_ = RollBackInterruptedImport(files_, directory_);
  std::vector<JournalEntry> entries;
  for (std::string_view name : kDatabaseFiles) {
    JournalEntry entry{std::string(name), std::nullopt};
    if (const std::optional<fs::path> path = files_.FindExisting(directory_ / std::string(name))) {
      if (const std::optional<DirectoryEntry> status = files_.Status(*path)) {
        entry.length = status->size;
      }
    }
    entries.push_back(std::move(entry));
  }
  // Synced, renamed into place, and the directory synced: on the disk whole
  // before the first byte of the import is written.
  ReplaceFileAtomically(files_, JournalPath(directory_), JournalText(entries));
}

void ImportJournal::Commit() {
  for (std::string_view name : kDatabaseFiles) {
    const std::optional<fs::path> path = files_.FindExisting(directory_ / std::string(name));
    if (!path) continue;
    std::optional<File> file = files_.Open(*path, OpenMode::kReadWrite);
    file->Sync();
    file->Close();
  }
  // New files' names are on the disk before the journal's removal is.
  files_.SyncDirectory(directory_);
  if (const std::optional<fs::path> journal = files_.FindExisting(JournalPath(directory_))) {
    files_.Unlink(*journal);
  }
  files_.SyncDirectory(directory_);
}

}  // namespace kobu
