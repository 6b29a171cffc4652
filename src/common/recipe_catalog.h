// The titles and categories of every recipe of one INDEX.MME, loaded once and
// held compactly, so that the searches of a run go over memory and only the
// recipe that is exported is read from the database files again.
#ifndef KOBU_COMMON_RECIPE_CATALOG_H_
#define KOBU_COMMON_RECIPE_CATALOG_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/recipe.h"

namespace kobu {

class RecipeCatalog {
 public:
  // An empty catalog.
  RecipeCatalog() = default;

  // Reads `index_file` (found without regard to letter case) in large runs of
  // records: one entry per recipe record (records 2 .. RecipeRecordCount) in
  // record order, with its title as stored and its categories by the
  // categories rule. A partial record at the end is ignored; a missing or
  // empty file, or one holding only record 1, gives an empty catalog. Memory
  // held: the texts themselves plus 12 bytes per recipe.
  static RecipeCatalog Load(const std::filesystem::path& index_file);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Accessors for entry i (0-based, in record order). An i of size() or more
  // throws FatalError 9. Views stay valid as long as the catalog.
  std::size_t record_number(std::size_t i) const;
  std::string_view title(std::size_t i) const;
  std::size_t category_count(std::size_t i) const;  // 1..5
  std::string_view category(std::size_t i, std::size_t k) const;  // k < category_count(i)
  std::vector<std::string_view> categories(std::size_t i) const;

 private:
  // Texts of one recipe in `arena_`: the title at `offset`, then its
  // categories one after the other.
  struct Entry {
    std::uint32_t offset = 0;
    std::uint8_t title_length = 0;
    std::uint8_t category_count = 0;
    std::uint8_t category_lengths[kMaxCategories] = {};
  };

  const Entry& At(std::size_t i) const;

  std::string arena_;
  std::vector<Entry> entries_;
};

}  // namespace kobu

#endif  // KOBU_COMMON_RECIPE_CATALOG_H_
