/*
 * Derives what replies need from the configured databases: the facts of the selected one, the
 * table of them all, and the address and trailer texts. Counts stay text from the count file to
 * the reply, so they are aligned as strings and never parsed. Nothing is kept here between calls.
 */
#include "processor/database_table.h"

#include "common/index_files.h"
#include "common/interrupted_write.h"
#include "common/program_identity.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/paths.h"

namespace kobu {

namespace {

// Both "y" and "Y" pass; "Yes" and an empty flag do not.
bool IsExactlyY(const std::string& flag) { return FoldUpper(flag) == "Y"; }
bool BeginsWithY(const std::string& flag) { return !flag.empty() && FoldUpper(flag[0]) == 'Y'; }

// Keeps the last `width` characters: "1234" at width 9 becomes 13 characters, of which the final 9
// are five blanks and the number. A longer text loses its beginning.
std::string RightAligned(const std::string& text, std::size_t width) {
  std::string padded = std::string(width, ' ') + text;
  return padded.substr(padded.size() - width);
}

// The first line of a database's count file, by its configured directory.
std::string CountOf(FileSystem& files, const DatabaseEntry& entry, std::string_view file_name) {
  return ReadCountFileLine(files, MapPath(entry.directory + std::string(file_name)));
}

}  // namespace

SelectedDatabase SelectDatabase(FileSystem& files, const Config& config, int row,
                                const Switches& switches) {
  // Checked before the cast below, where a row of 0 or less would wrap to a huge index. Row 1 is
  // element 0.
  if (row < 1 || row > static_cast<int>(config.databases.size())) {
    throw FatalError(kErrorSubscriptOutOfRange, "database " + std::to_string(row));
  }
  const DatabaseEntry& entry = config.databases[static_cast<std::size_t>(row - 1)];
  // A database that KOBUEIMP or KOBUEMNT left half written is not read.
  RefuseInterruptedWrite(files, MapPath(entry.directory), entry.directory);
  SelectedDatabase selected;
  selected.row = row;
  selected.directory = entry.directory;
  selected.title_count = CountOf(files, entry, kTitleCountReadName);
  selected.category_count = CountOf(files, entry, kCategoryCountReadName);
  // Either the database's own flag or the run's switch is enough to suppress; the switch can't
  // allow what the flag forbids.
  selected.titles_suppressed = !IsExactlyY(entry.all_titles) || switches.no_titles;
  selected.categories_suppressed = !IsExactlyY(entry.all_categories) || switches.no_cat;
  return selected;
}

std::vector<std::string> BuildDbListTable(FileSystem& files, const Config& config) {
  std::vector<std::string> table = {
      "-------- --------------------------------  ------- req  ---------- req",
      "DBNAME   DESCRIPTION                       TITLES  all  CATEGORIES all",
      "-------- --------------------------------  ------- ---  ---------- ---",
  };
  for (const DatabaseEntry& entry : config.databases) {
    std::string titles = CountOf(files, entry, kTitleCountReadName);
    std::string categories = CountOf(files, entry, kCategoryCountReadName);
    // The widths add up to the 70 characters of the headings: 9 + 32 + 9 + 5 + 11 + 4. Changing
    // one column means changing the headings too.
    table.push_back(PadOrCut(entry.name, 9) + PadOrCut(entry.description, 32) +
                    RightAligned(titles, 9) + (BeginsWithY(entry.all_titles) ? " yes " : "  no ") +
                    RightAligned(categories, 11) +
                    (BeginsWithY(entry.all_categories) ? " yes" : "  no"));
  }
  return table;
}

std::string OwnAddressText(const OwnAddress& address) {
  return "(" + address.zone + ":" + address.net + "/" + address.node + "." + address.point + ")";
}

std::string MessageTrailer(const std::string& own_address_text, const LocalDateTime& run_start) {
  std::string trailer = "---\r\n* Origin: ";
  trailer += std::string(kProgramName) + std::string(kVersionText) + std::string(kNoticeText);
  trailer += ", " + DateText(run_start) + " " + own_address_text + "\r\n";
  // Appended as a single character, because a NUL inside a string literal would end the text
  // there. It counts in the trailer's size().
  trailer += '\0';
  return trailer;
}

}  // namespace kobu
