// Reading the Meal-Master database files INDEX.MME, INGRED.MME and DIRECT.MME
// (layouts in mealmaster_format.h). Nothing here writes to them.
//
// Decoders work on memory and accept spans of any length: bytes beyond the
// end of a span read as 0, so a short or damaged record never leads to a read
// out of bounds. The file-level functions find every name without regard to
// letter case and read records by position.
//
// Which slots hold which lines (letters of the slot map compared without
// regard to case; the position of a letter is the 1-based position of its
// first occurrence, 0 when absent):
//   IngredientSlotCount = position of "X" - 1; when that is below 1, it is
//     position of "D" - 1 instead; a result of 0 becomes 1.
//   DirectionSlotCount = 100 - position of "D"; 0 becomes 1.
//   Ingredient lines are in slots 1 .. IngredientSlotCount, ascending; direction
//   lines in slots 100 down to 100 - DirectionSlotCount, descending, so the
//   first direction line is the one in slot 100.
// A slot map without "D" would let the direction range reach slot 0, and
// without "X" as well the ingredient count would be negative: such a record
// is read as a recipe without the affected lines (no direction lines, and no
// ingredient lines when the count is negative).
#ifndef KOBU_COMMON_MEALMASTER_DB_H_
#define KOBU_COMMON_MEALMASTER_DB_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/mealmaster_format.h"
#include "common/recipe.h"
#include "common/record_file.h"
#include "host/file_system.h"

namespace kobu {

// One ingredient line as INGRED.MME holds it.
using IngredientRecord = Ingredient;

// The four bytes of one slot pointer, in file order.
struct SlotPointer {
  std::array<std::uint8_t, kSlotPointerSize> bytes{};
};

// The fields of one INDEX.MME record.
struct RecipeIndexRecord {
  std::string title;                    // as stored, 0..60 characters
  std::vector<std::string> categories;  // 1..5 texts by the categories rule
  int yield = 0;                        // 16-bit signed
  std::string yield_unit;               // 0..10 characters
  std::string slot_map;                 // exactly 100 characters
  std::array<SlotPointer, kSlotCount> slot_table{};
};

// Views of the texts of one INDEX.MME record, into the record's bytes.
struct IndexRecordTexts {
  std::string_view title;
  std::array<std::string_view, kMaxCategories> categories;
  std::size_t category_count = 1;  // 1..5 by the categories rule
};

// The counted text at `offset` of `bytes` whose character area is `width`
// wide: the first L characters of the area, or the whole area when the
// length byte L is larger. Bytes beyond the span are not part of the text.
std::string_view CountedText(std::span<const std::uint8_t> bytes, std::size_t offset,
                             std::size_t width);

// Title and categories of an INDEX.MME record. The categories are category 1
// (even when empty) followed by categories 2 to 5 up to, but not including,
// the first whose length byte is 0.
IndexRecordTexts DecodeIndexTexts(std::span<const std::uint8_t> record);

RecipeIndexRecord DecodeIndexRecord(std::span<const std::uint8_t> record);

// The record number a slot refers to, or 0 when the slot is not in use
// (fourth byte not 0, or the first three all 0).
std::size_t SlotRecordNumber(const SlotPointer& slot);

// The counts of the slot map rules above; negative or 100 only for a map
// without "D".
int IngredientSlotCount(std::string_view slot_map);
int DirectionSlotCount(std::string_view slot_map);

// INGRED.MME record numbers of the recipe's ingredient slots in use, in
// ascending slot order.
std::vector<std::size_t> IngredientSlots(const RecipeIndexRecord& record);

// DIRECT.MME record numbers of the recipe's direction slots in use, in
// descending slot order (slot 100 first).
std::vector<std::size_t> DirectionSlots(const RecipeIndexRecord& record);

// True when every line slot in use of the INDEX.MME record `record` (by the
// rules of IngredientSlots and DirectionSlots) refers to one of the first
// `ingredient_records` records of INGRED.MME or `direction_records` of
// DIRECT.MME: false for a recipe some of whose lines are not there (a
// database from elsewhere, a file cut short by a disk fault).
bool RecipeLinesWithin(std::span<const std::uint8_t> record, std::size_t ingredient_records,
                       std::size_t direction_records);

// The Microsoft Binary Format single whose four bytes, least significant
// first, are `bytes`: bytes[3] is the exponent E, bytes[2] bit 7 the sign and
// the remaining 23 bits the fraction M. E <= 2 gives 0; otherwise the value is
// +-(1 + M / 2^23) * 2^(E - 129), exactly.
double MbfSingle(const std::array<std::uint8_t, 4>& bytes);

IngredientRecord DecodeIngredient(std::span<const std::uint8_t> record);
std::string DecodeDirection(std::span<const std::uint8_t> record);

// --- Files -------------------------------------------------------------------
// Each reader takes the file system to read through.

// The length of `index_file` divided by 634, rounded down; 0 for a missing or
// empty file. Recipes are records 2 .. RecipeRecordCount.
std::size_t RecipeRecordCount(FileSystem& files, const std::filesystem::path& index_file);

// Record `number` of `index_file`. Throws FatalError 53 when the file is
// missing, 63 for record 0 and 62 for a record beyond the last whole one.
RecipeIndexRecord ReadIndexRecord(FileSystem& files, const std::filesystem::path& index_file,
                                  std::size_t number);

// Record `number` of INGRED.MME; same errors as ReadIndexRecord.
IngredientRecord ReadIngredient(FileSystem& files, const std::filesystem::path& ingredient_file,
                                std::size_t number);

// Calls `visit` for every recipe record of `index_file` in ascending order:
// records 2 .. RecipeRecordCount, with the record number and its 634 bytes.
// The file is read in large runs of records; a missing file visits nothing.
void ForEachRecipeRecord(
    FileSystem& files, const std::filesystem::path& index_file,
    const std::function<void(std::size_t number, std::span<const std::uint8_t> record)>& visit);
// The same for records [first, end) of an open INDEX.MME (records past its
// end are not visited), read `records_per_read` at a time, so that several
// threads can each read a range of one file into a small buffer.
void ForEachRecipeRecordIn(
    const RecordFile& index, std::size_t first, std::size_t end, std::size_t records_per_read,
    const std::function<void(std::size_t number, std::span<const std::uint8_t> record)>& visit);

// The whole recipe of INDEX.MME record `number` in `directory`: its title,
// categories, yield and unit, then the ingredient and direction lines its
// slots refer to, read by position. A slot that refers past the end of
// INGRED.MME or DIRECT.MME is skipped. INGRED.MME and DIRECT.MME are opened
// only when the recipe has a slot in use for them; a missing one throws
// FatalError 53. Errors for INDEX.MME as in ReadIndexRecord.
Recipe ReadRecipe(FileSystem& files, const std::filesystem::path& directory, std::size_t number);

// Reads whole recipes of one database directory as ReadRecipe does, but
// keeps INDEX.MME, INGRED.MME and DIRECT.MME open from the first recipe that
// needs each to the end, and reads the lines of a recipe that lie close
// together in one read: a run of requests costs no opening per recipe and a
// few reads each.
class RecipeReader {
 public:
  RecipeReader(FileSystem& files, std::filesystem::path directory)
      : files_(files), directory_(std::move(directory)) {}

  // The recipe of INDEX.MME record `number`; errors as ReadRecipe.
  Recipe Read(std::size_t number);
  // The same, but nothing when a line slot refers past the end of INGRED.MME
  // or DIRECT.MME: a recipe never to be sent without some of its lines.
  std::optional<Recipe> ReadWhole(std::size_t number);

 private:
  // Read, and whether every line its slots refer to was there.
  Recipe Read(std::size_t number, bool& whole);

  FileSystem& files_;
  std::filesystem::path directory_;
  std::optional<RecordFile> index_;
  std::optional<RecordFile> ingredients_;
  std::optional<RecordFile> directions_;
  std::vector<std::uint8_t> buffer_;  // the records of one read
};

}  // namespace kobu

#endif  // KOBU_COMMON_MEALMASTER_DB_H_
