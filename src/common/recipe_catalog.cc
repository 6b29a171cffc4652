/*
 * Packs the texts of all recipes into one string and keeps a small table that says where each
 * recipe's part begins and how long its pieces are. Load counts the records, reserves room for the
 * worst case, then appends each title and its categories in record order and adds the matching
 * table row. The accessors work out positions from the stored lengths and return views into that
 * string, so they copy no characters. Each accessor that takes a recipe index checks it through
 * At.
 */
#include "common/recipe_catalog.h"

#include <limits>

#include "common/mealmaster_db.h"
#include "host/fatal_error.h"

namespace kobu {
namespace {

// The most text one record can contribute.
constexpr std::size_t kMaxTextPerRecipe = kTitleWidth + kMaxCategories * kCategoryWidth;

}  // namespace

RecipeCatalog RecipeCatalog::Load(const std::filesystem::path& index_file) {
  RecipeCatalog catalog;
  const std::size_t records = RecipeRecordCount(index_file);
  // Record 1 is no recipe. Leaving here also keeps the subtraction below from wrapping round when
  // the count is 0.
  if (records < 2) return catalog;
  const std::size_t recipes = records - 1;
  // Reserving the largest possible size once keeps the arena from being
  // copied while it grows; the unused part is given back at the end.
  const std::size_t most = recipes * kMaxTextPerRecipe;
  // Entry offsets are 32 bits wide. The test uses the worst case, so a file can be refused
  // although its actual texts would have fitted.
  if (most > std::numeric_limits<std::uint32_t>::max()) {
    throw FatalError(kErrorOverflow, index_file.string() + ": too many recipes");
  }
  catalog.arena_.reserve(most);
  catalog.entries_.reserve(recipes);
  ForEachRecipeRecord(index_file, [&](std::size_t, std::span<const std::uint8_t> record) {
    // The file may have grown since it was counted; offsets must still fit.
    if (catalog.arena_.size() > std::numeric_limits<std::uint32_t>::max() - kMaxTextPerRecipe) {
      throw FatalError(kErrorOverflow, index_file.string() + ": too many recipes");
    }
    const IndexRecordTexts texts = DecodeIndexTexts(record);
    Entry entry;
    // Taken before the title is appended, so that it marks the title's first character.
    entry.offset = static_cast<std::uint32_t>(catalog.arena_.size());
    entry.title_length = static_cast<std::uint8_t>(texts.title.size());
    catalog.arena_.append(texts.title);
    entry.category_count = static_cast<std::uint8_t>(texts.category_count);
    for (std::size_t k = 0; k < texts.category_count; ++k) {
      entry.category_lengths[k] = static_cast<std::uint8_t>(texts.categories[k].size());
      catalog.arena_.append(texts.categories[k]);
    }
    catalog.entries_.push_back(entry);
  });
  catalog.arena_.shrink_to_fit();
  return catalog;
}

const RecipeCatalog::Entry& RecipeCatalog::At(std::size_t i) const {
  if (i >= entries_.size()) {
    throw FatalError(kErrorSubscriptOutOfRange, "catalog entry " + std::to_string(i));
  }
  return entries_[i];
}

std::size_t RecipeCatalog::record_number(std::size_t i) const {
  // Called only for its range check.
  At(i);
  // Every whole record from 2 on is a recipe, so entry i is record i + 2.
  return i + 2;
}

std::string_view RecipeCatalog::title(std::size_t i) const {
  const Entry& entry = At(i);
  return std::string_view(arena_).substr(entry.offset, entry.title_length);
}

std::size_t RecipeCatalog::category_count(std::size_t i) const { return At(i).category_count; }

std::string_view RecipeCatalog::category(std::size_t i, std::size_t k) const {
  const Entry& entry = At(i);
  if (k >= entry.category_count) {
    throw FatalError(kErrorSubscriptOutOfRange, "category " + std::to_string(k));
  }
  // Categories have no offsets of their own. With offset 100, a title of 12 and category lengths
  // 6, 4 and 5, category 2 starts at 100 + 12 + 6 + 4 = 122 and is 5 long.
  std::size_t offset = entry.offset + entry.title_length;
  for (std::size_t j = 0; j < k; ++j) offset += entry.category_lengths[j];
  return std::string_view(arena_).substr(offset, entry.category_lengths[k]);
}

std::vector<std::string_view> RecipeCatalog::categories(std::size_t i) const {
  const Entry& entry = At(i);
  std::vector<std::string_view> result;
  result.reserve(entry.category_count);
  // A running offset finds all categories in one pass, where calling category() for each k would
  // add up the earlier lengths again.
  std::size_t offset = entry.offset + entry.title_length;
  for (std::size_t k = 0; k < entry.category_count; ++k) {
    result.push_back(std::string_view(arena_).substr(offset, entry.category_lengths[k]));
    offset += entry.category_lengths[k];
  }
  return result;
}

}  // namespace kobu
