/*
 * Cuts a recipe too long for one database record into several, and joins such records again.
 * SplitIntoRecords walks the ingredient and direction lists with one position each;
 * AppendContinuation puts the lines back when the records are added in stored order.
 */
#include "common/continued_recipe.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/mealmaster_writer.h"
#include "common/text.h"

namespace kobu {

std::string ContinuedTitle(std::string_view title, std::size_t part) {
  const std::string mark = " (" + std::to_string(part) + ")";
  // The mark's length comes off first: of 60 characters, " (2)" leaves 56 for the title. The inner
  // minimum keeps the unsigned subtraction from wrapping.
  title = TrimTrailingBlanks(title.substr(0, kTitleWidth - std::min(mark.size(), kTitleWidth)));
  return std::string(title) + mark;
}

std::vector<Recipe> SplitIntoRecords(Recipe recipe) {
  if (RecipeFitsSlots(recipe)) {
    std::vector<Recipe> records;
    records.push_back(std::move(recipe));
    return records;
  }
  std::vector<Recipe> records;
  std::size_t ingredient = 0;
  std::size_t direction = 0;
  while (ingredient < recipe.ingredients.size() || direction < recipe.directions.size()) {
    Recipe record;
    // Cut from the full title each time, so that marks do not pile up.
    record.title =
        records.empty() ? recipe.title : ContinuedTitle(recipe.title, records.size() + 1);
    record.categories = recipe.categories;
    record.yield = recipe.yield;
    record.yield_unit = recipe.yield_unit;
    const std::size_t ingredients =
        std::min(recipe.ingredients.size() - ingredient, kMaxIngredientLines);
    // Directions get only the slots this record's ingredients leave: 40 ingredient lines of 100
    // leave room for at most 60.
    const std::size_t directions = std::min(
        {recipe.directions.size() - direction, kMaxDirectionLines, kMaxRecipeLines - ingredients});
    const auto first_ingredient = recipe.ingredients.begin() + ingredient;
    record.ingredients.assign(std::make_move_iterator(first_ingredient),
                              std::make_move_iterator(first_ingredient + ingredients));
    const auto first_direction = recipe.directions.begin() + direction;
    record.directions.assign(std::make_move_iterator(first_direction),
                             std::make_move_iterator(first_direction + directions));
    ingredient += ingredients;
    direction += directions;
    records.push_back(std::move(record));
  }
  return records;
}

// Title, categories and yield of the continuation are ignored, as they repeat the first record's.
void AppendContinuation(Recipe& recipe, const Recipe& continuation) {
  recipe.ingredients.insert(recipe.ingredients.end(), continuation.ingredients.begin(),
                            continuation.ingredients.end());
  recipe.directions.insert(recipe.directions.end(), continuation.directions.begin(),
                           continuation.directions.end());
}

}  // namespace kobu
