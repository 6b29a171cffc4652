#include "importer/mealmaster_body.h"

#include <algorithm>
#include <cstddef>

#include "common/mealmaster_writer.h"
#include "importer/mealmaster_directions.h"
#include "importer/mealmaster_fields.h"
#include "importer/mealmaster_labels.h"

namespace kobu::mealmaster_text {
namespace {

// Empties the label values that the recipe read before into the same Recipe
// object left there.
void ClearLabels(Recipe& recipe) {
  recipe.title.clear();
  recipe.yield = 0;
  recipe.yield_unit.clear();
}

// The lines from `next` on, as many as a record holds: the room to reserve.
std::size_t RecipeLinesLeft(const std::vector<std::string_view>& lines, std::size_t next) {
  return std::min(lines.size() - next, kMaxRecipeLines);
}

}  // namespace

bool ReadMealMasterBody(const std::vector<std::string_view>& lines, Recipe& recipe,
                        ReadingMemory& memory, ControlBytes control_bytes) {
  RecipeInPlace body(recipe, memory.spare_texts, memory.spare_ingredients);
  IngredientBlocks ingredients(body.ingredients, memory.right_column);
  ClearLabels(recipe);
  std::size_t next = ReadMealMasterLabels(lines, body);
  // Room for every line left, so that the lists do not grow line by line.
  recipe.ingredients.reserve(RecipeLinesLeft(lines, next));
  next = ingredients.Read(lines, next);
  recipe.directions.reserve(RecipeLinesLeft(lines, next));
  ReadMealMasterDirections(lines, next, body.directions, control_bytes);
  return body.Finish();
}

bool ReadOwnExportBody(const std::vector<std::string_view>& lines, Recipe& recipe,
                       ReadingMemory& memory) {
  RecipeInPlace body(recipe, memory.spare_texts, memory.spare_ingredients);
  ClearLabels(recipe);
  std::size_t i = ReadOwnExportLabels(lines, body);
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    ReadOwnExportIngredient(lines[i], body.ingredients);
  }
  if (i < lines.size()) ++i;  // the empty line after the ingredients
  ReadOwnExportDirections(lines, i, body.directions);
  return body.Finish();
}

}  // namespace kobu::mealmaster_text
