// `RecipeColumns`: the titles and categories of every recipe of one
// INDEX.MME in two search columns, read once per run for the GET: and CAT:
// searches.
#ifndef KOBU_COMMON_RECIPE_COLUMNS_H_
#define KOBU_COMMON_RECIPE_COLUMNS_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "common/mealmaster_db.h"
#include "common/record_file.h"
#include "common/search_column.h"
#include "host/file_system.h"

namespace kobu {

// The titles and categories of every recipe of one INDEX.MME, as the GET:
// and CAT: searches test them: one group per recipe record (records 2 ..
// `RecipeRecordCount`, in record order).
class RecipeColumns {
 public:
  // Reads `index_file` through `files` (a host path; a missing or empty one, or one holding
  // only record 1, gives no recipes). The columns are sized from the file's
  // record count before they are filled.
  static RecipeColumns Load(FileSystem& files, const std::filesystem::path& index_file);

  // The recipes of a search-columns file (common/search_columns_file.h):
  // `titles` one text per recipe, `categories` one group per recipe, the
  // same number of groups, numbered on from `first_record_number`.
  static RecipeColumns Over(SearchColumn titles, SearchColumn categories,
                            std::size_t first_record_number);

  // Empty columns with room for `count` recipes, to be filled with
  // AddStored and folded once by FoldAll: the columns the maintenance
  // program builds in its one pass over INDEX.MME, the same as Load's.
  static RecipeColumns WithRoomFor(std::size_t count);
  // Adds the next recipe's texts as stored, folded later by FoldAll.
  void AddStored(std::size_t record_number, const IndexRecordTexts& texts) {
    AddAsStored(record_number, texts.title,
                std::span(texts.categories).first(texts.category_count));
  }
  // Folds every text added by AddStored.
  void FoldAll();
  // Adds the recipes of `other`, whose record numbers follow on from these.
  void Append(const RecipeColumns& other);
  // Forgets every recipe, keeping the memory for the next ones.
  void Clear();

  // Adds the next recipe: its record number, title and categories (by the
  // categories rule: category 1, then 2 to 5 up to the first empty one).
  void Add(std::size_t record_number, std::string_view title,
           const std::vector<std::string_view>& categories);

  std::size_t size() const { return size_; }
  std::size_t record_number(std::size_t i) const {
    return consecutive_ ? first_record_number_ + i : record_numbers_[i];
  }
  // True while the record numbers follow on from record_number(0), as those
  // that Load reads do.
  bool consecutive() const { return consecutive_; }
  // Every title folded to upper case and with blanks removed at both ends.
  const SearchColumn& titles() const { return titles_; }
  // Every recipe's categories folded to upper case, otherwise as stored.
  const SearchColumn& categories() const { return categories_; }

 private:
  // Add without folding; Load folds the columns once when they are full.
  void AddAsStored(std::size_t record_number, std::string_view title,
                   std::span<const std::string_view> categories);
  // Makes room for `count` recipes, so that filling never grows by copying.
  void Reserve(std::size_t count);
  // Reads records [first, end) of `index` into this, folded.
  void LoadRange(const RecordFile& index, std::size_t first, std::size_t end);
  void AddRecordNumber(std::size_t record_number);

  SearchColumn titles_;
  SearchColumn categories_;
  std::size_t size_ = 0;
  // While the record numbers follow each other (as those of INDEX.MME do)
  // only the first is kept; else every one, in `record_numbers_`.
  bool consecutive_ = true;
  std::size_t first_record_number_ = 0;
  std::vector<std::uint32_t> record_numbers_;
};

}  // namespace kobu

#endif  // KOBU_COMMON_RECIPE_COLUMNS_H_
