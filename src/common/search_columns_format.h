// The search-columns file "KOBU_ES.COL": what the request processor's GET:,
// ALL: and CAT: searches read of one database, in the form they search it,
// written by the maintenance program beside the index files and mapped by
// the request processor, which searches it in place instead of reading
// INDEX.MME and the title index into memory. It is one of the set of files
// that the maintenance program replaces together (common/index_set.h),
// written after the title index. It is used only while it matches the files
// it was built from: INDEX.MME of the size and modification time it names,
// and a title index of the size it names and no newer than itself;
// otherwise the request processor reads those as it would without it.
//
// All numbers are little-endian. The file is the header, then 13 tables,
// each starting on a multiple of 8 bytes (zero bytes fill the gaps):
//
//   offset size  field
//        0    8  magic "KOBUSCOL"
//        8    4  format version (kSearchColumnsVersion)
//       12    4  zero
//       16    8  length of the whole file
//       24    8  size of INDEX.MME it was built from
//       32    8  modification time of that INDEX.MME, nanoseconds since 1970
//       40    8  size of the title index "KOBU_Et.CDF" written with it
//       48    8  zero
//       56    8  record number of the first recipe (2); the rest follow on
//      64  208  13 table places, each offset (8) then length (8) in bytes:
//                  0 titles: every recipe's title folded to upper case and
//                    trimmed, each followed by a line feed, in record order
//                  1 title starts: 32-bit offset of every title in table 0,
//                    and the table's length after the last (one per recipe,
//                    plus one)
//                  2 categories: every recipe's categories (category 1, then
//                    2 to 5 up to the first empty one) folded to upper case,
//                    each followed by a line feed
//                  3 category starts: as table 1, for table 2
//                  4 recipe starts: 32-bit index in table 3 of every recipe's
//                    first category, and the category count after the last
//                  5 title entries: the entries of the title index, split at
//                    "," and trimmed and folded as the ALL: search reads them,
//                    each followed by a line feed, in file order
//                  6 entry starts: as table 1, for table 5
//                  7 title runs: where the list of each key of runs of
//                    three bytes (a power of two keys, 2^4 to 2^18) starts
//                    in table 8, and its end after the last
//                    (common/trigram_index.h)
//                  8 title lists: the groups (titles) holding each key
//                  9, 10 category runs and lists: as 7 and 8, of the
//                    recipes' categories (a group is a recipe)
//                 11, 12 entry runs and lists: as 7 and 8, of the title
//                    entries
//      272       the tables
#ifndef KOBU_COMMON_SEARCH_COLUMNS_FORMAT_H_
#define KOBU_COMMON_SEARCH_COLUMNS_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kobu {

inline constexpr std::string_view kSearchColumnsFileName = "KOBU_ES.COL";

inline constexpr std::string_view kSearchColumnsMagic = "KOBUSCOL";
inline constexpr std::uint32_t kSearchColumnsVersion = 2;

inline constexpr std::size_t kSearchColumnsVersionOffset = 8;
inline constexpr std::size_t kSearchColumnsFileLengthOffset = 16;
inline constexpr std::size_t kSearchColumnsIndexSizeOffset = 24;
inline constexpr std::size_t kSearchColumnsIndexTimeOffset = 32;
inline constexpr std::size_t kSearchColumnsTitleIndexSizeOffset = 40;
inline constexpr std::size_t kSearchColumnsFirstRecordOffset = 56;
inline constexpr std::size_t kSearchColumnsTablesOffset = 64;

// The tables in their order in the file.
enum class SearchColumnsTable : std::size_t {
  kTitles,
  kTitleStarts,
  kCategories,
  kCategoryStarts,
  kRecipeStarts,
  kEntries,
  kEntryStarts,
  kTitleRuns,
  kTitleLists,
  kCategoryRuns,
  kCategoryLists,
  kEntryRuns,
  kEntryLists,
};
inline constexpr std::size_t kSearchColumnsTableCount = 13;
inline constexpr std::size_t kSearchColumnsTablePlaceSize = 16;  // offset, length
inline constexpr std::size_t kSearchColumnsTableAlignment = 8;

inline constexpr std::size_t kSearchColumnsHeaderSize =
    kSearchColumnsTablesOffset + kSearchColumnsTableCount * kSearchColumnsTablePlaceSize;

static_assert(kSearchColumnsMagic.size() == kSearchColumnsVersionOffset);
static_assert(static_cast<std::size_t>(SearchColumnsTable::kEntryLists) + 1 ==
              kSearchColumnsTableCount);
static_assert(kSearchColumnsHeaderSize == 272);
static_assert(kSearchColumnsHeaderSize % kSearchColumnsTableAlignment == 0);

}  // namespace kobu

#endif  // KOBU_COMMON_SEARCH_COLUMNS_FORMAT_H_
