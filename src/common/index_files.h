// The title and category index files and the two count files of a database
// directory. The maintenance program builds them from INDEX.MME; the request
// processor only reads them.
//
// An index passes through two forms:
//   Work form: fixed-length lines, one per recipe (titles) or per category of
//     each recipe (categories), in INDEX.MME order; then sorted by whole line.
//     Title line (63 bytes): the title folded to upper case, padded with
//     blanks or cut to 60 characters, ".", CR LF.
//     Category line (14 bytes): the category folded to upper case, padded or
//     cut to 11 characters, ".", CR LF; when that 12-character field begins
//     with a line feed, the field becomes its last 11 characters followed by
//     "." (so it ends in two dots).
//   Final form: the distinct entries of the sorted work form (each line
//     without its last character and without trailing blanks), joined by ","
//     into lines that never reach 72 characters, each ended by CR LF.
//
// File names are matched without regard to letter case: the maintenance
// program writes "KOBU_Et.CDF", the request processor opens "KOBU_ET.CDF",
// and both reach the same file.
#ifndef KOBU_COMMON_INDEX_FILES_H_
#define KOBU_COMMON_INDEX_FILES_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/recipe_columns.h"
#include "host/file_system.h"

namespace kobu {

// Names as the maintenance program writes them.
inline constexpr std::string_view kTitleIndexFileName = "KOBU_Et.CDF";
inline constexpr std::string_view kCategoryIndexFileName = "KOBU_Ec.CDF";
inline constexpr std::string_view kTitleCountFileName = "KOBU_ET.MAX";
inline constexpr std::string_view kCategoryCountFileName = "KOBU_EC.MAX";

// Names as the request processor opens them (the same files).
inline constexpr std::string_view kTitleIndexReadName = "KOBU_ET.CDF";
inline constexpr std::string_view kCategoryIndexReadName = "KOBU_EC.CDF";
inline constexpr std::string_view kTitleCountReadName = "KOBU_Et.MAX";
inline constexpr std::string_view kCategoryCountReadName = "KOBU_Ec.MAX";

// Sizes of the work-form lines, CR LF included.
inline constexpr std::size_t kTitleIndexRecordSize = 63;
inline constexpr std::size_t kCategoryIndexRecordSize = 14;

// A final index line is shorter than this.
inline constexpr std::size_t kIndexLineLimit = 72;

// The work-form line of one title / one category, CR LF included, appended
// to `out` or returned.
void AppendTitleIndexRecord(std::string_view title, std::string& out);
void AppendCategoryIndexRecord(std::string_view category, std::string& out);
std::string TitleIndexRecord(std::string_view title);
std::string CategoryIndexRecord(std::string_view category);

// Both work forms of one database, unsorted, each one buffer of its
// fixed-length lines.
struct WorkIndexes {
  std::string titles;      // one TitleIndexRecord per recipe
  std::string categories;  // one CategoryIndexRecord per category of each recipe
  std::size_t title_records = 0;
  // The recipes left out because some of their lines are not there (only
  // when the line files' lengths were given), by record number.
  std::vector<std::size_t> incomplete;
  std::size_t category_records = 0;
  // The search columns of every recipe, those left out too (only when the
  // line files' lengths were given): built in the same pass.
  RecipeColumns recipes;
};

// Called once per recipe, in record order, with the work lines just made:
// the title line and the category lines (1..5), CR LF included, as views
// into the work forms that are valid during the call.
using WorkIndexObserver = std::function<void(std::string_view title_record,
                                             std::span<const std::string_view> category_records)>;

// The work forms from the recipes of `index_file` (records 2 onwards, read in
// large runs; a missing file gives empty work forms): for each recipe its
// TitleIndexRecord, and a CategoryIndexRecord for category 1 and each of
// categories 2 to 5 up to the first empty one.
WorkIndexes BuildWorkIndexes(FileSystem& files, const std::filesystem::path& index_file,
                             const WorkIndexObserver& observer = {});

// The records INGRED.MME and DIRECT.MME hold.
struct LineRecordCounts {
  std::size_t ingredients = 0;
  std::size_t directions = 0;
};

// The same, leaving out every recipe with a line slot past `lines`
// (RecipeLinesWithin, mealmaster_db.h): a list should not offer a recipe
// that GET: cannot send whole. Their record numbers are in `incomplete`.
// Also fills `recipes` from the same reading, folded as RecipeColumns::Load
// folds them.
WorkIndexes BuildWorkIndexes(FileSystem& files, const std::filesystem::path& index_file,
                             const WorkIndexObserver& observer, const LineRecordCounts& lines);

// Turns the lines of a sorted work form (without their line ends, as
// SortedLines gives them) into the final form, appended to `final_index`.
// Returns the number of distinct entries. Every line written (without CR LF)
// is also passed to `echo` when given. Entries are taken in the order given:
// equal neighbours collapse into one, and empty entries at the start are
// dropped. When there is no entry at all the final index is one empty line
// (CR LF), an index that lists nothing, not a missing one (readers treat a
// file of length 0 so).
std::size_t PackIndex(std::span<const std::string_view> sorted_lines, std::string& final_index,
                      const std::function<void(std::string_view line)>& echo = {});

// The same for a sorted work form as text (lines ending at LF, a CR before
// it dropped).
std::size_t PackIndex(std::string_view sorted_work, std::string& final_index,
                      const std::function<void(std::string_view line)>& echo = {});

// Replaces the count file `path` atomically with one line: the decimal number
// and CR LF. An existing file whose name differs only in case is replaced.
void WriteCountFile(FileSystem& files, const std::filesystem::path& path, long long number);

// The text of the first line of a count file. Throws FatalError 53 when the
// file is missing and 62 when it is empty.
std::string ReadCountFileLine(FileSystem& files, const std::filesystem::path& path);

// The content of a final index file, or nothing when it is missing or has
// length 0 (a reader treats both alike).
std::optional<std::string> ReadIndexFileIfPresent(FileSystem& files,
                                                  const std::filesystem::path& path);

}  // namespace kobu

#endif  // KOBU_COMMON_INDEX_FILES_H_
