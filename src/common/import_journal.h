// The import journal "KOBUEIMP.JNL": what makes an import all or nothing.
//
// Before the importer writes a database it records, in a small file beside
// the three database files, the length each of them has (or that it is
// missing), and puts that file on the disk. It then appends its records,
// puts the three files on the disk, and removes the journal. A journal that
// is still there therefore belongs to an import that was killed or cut off
// by a power failure: cutting the files back to the lengths it holds gives
// the database as it was before that import, whatever part of the import
// reached the disk.
//
// The journal is text, lines ending CR LF:
//   "KOBUEIMP journal"
//   then one line per database file: its name, a blank, and its length in
//   bytes as a decimal number, or "-" when the file did not exist.
// It is written under a temporary name and renamed, so that it is there
// whole or not at all.
#ifndef KOBU_COMMON_IMPORT_JOURNAL_H_
#define KOBU_COMMON_IMPORT_JOURNAL_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"

namespace kobu {

inline constexpr std::string_view kImportJournalFileName = "KOBUEIMP.JNL";

// The length of one database file before an import; nothing when it did not
// exist.
struct JournalEntry {
  std::string file_name;
  std::optional<std::uint64_t> length;

  bool operator==(const JournalEntry&) const = default;
};

// The text of a journal, and the entries of one; nothing when the text is
// not a whole journal.
std::string JournalText(const std::vector<JournalEntry>& entries);
std::optional<std::vector<JournalEntry>> ParseJournal(std::string_view text);

// True when `directory` holds the journal of an interrupted import (the
// database is then not to be read until it is rolled back).
bool HasImportJournal(FileSystem& files, const std::filesystem::path& directory);

// What a reader that may not write says of a database in `directory` (as
// the sysop named it) that holds such a journal.
std::string InterruptedImportText(std::string_view directory);

// Rolls back the import whose journal `directory` holds: each database file
// is cut back to the length recorded (a file that did not exist is
// removed), the files are put on the disk, and then the journal is removed.
// False when there is no journal. Throws FatalError 62 (the files untouched)
// when the journal is not a whole one.
bool RollBackInterruptedImport(FileSystem& files, const std::filesystem::path& directory);

// The journal of one import, from before its first write to after its last.
class ImportJournal {
 public:
  // Rolls back an interrupted import first, then records the lengths of the
  // three database files of `directory` and puts the journal on the disk.
  ImportJournal(FileSystem& files, std::filesystem::path directory);
  ImportJournal(const ImportJournal&) = delete;
  ImportJournal& operator=(const ImportJournal&) = delete;

  // True when the constructor rolled back an interrupted import.
  bool rolled_back() const { return rolled_back_; }

  // The import is complete: puts the three database files and their names on
  // the disk, then removes the journal (and puts that on the disk too). A
  // journal never committed stays, and the next start rolls the import back.
  void Commit();

 private:
  FileSystem& files_;
  std::filesystem::path directory_;
  bool rolled_back_ = false;
};

}  // namespace kobu

#endif  // KOBU_COMMON_IMPORT_JOURNAL_H_
