// The body of one recipe of a Meal-Master text (its lines between the
// header and the end line) read into a Recipe: the label lines, the
// ingredient lines and the direction lines, in Meal-Master's layout or in
// our export's, with one ending for both.
#ifndef KOBU_IMPORTER_MEALMASTER_BODY_H_
#define KOBU_IMPORTER_MEALMASTER_BODY_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/recipe.h"
#include "importer/mealmaster_directions.h"
#include "importer/mealmaster_ingredients.h"

namespace kobu::mealmaster_text {

// Memory that the reading of one recipe after another reuses.
struct ReadingMemory {
  std::vector<std::string_view> body;  // the lines of one recipe
  std::vector<IngredientField> right_column;
  std::vector<std::string> spare_texts;
  std::vector<Ingredient> spare_ingredients;
};

// Reads a body in Meal-Master's layout, read with the tolerance real
// collections need, into `recipe`; what it held before is written over.
// False when the recipe has no Title line. With ControlBytes::kNone the
// lines must hold no control byte (LineEnds tells).
bool ReadMealMasterBody(const std::vector<std::string_view>& lines, Recipe& recipe,
                        ReadingMemory& memory, ControlBytes control_bytes = ControlBytes::kMaybe);

// The same for a body of our own export, read by position as it is written.
bool ReadOwnExportBody(const std::vector<std::string_view>& lines, Recipe& recipe,
                       ReadingMemory& memory);

}  // namespace kobu::mealmaster_text

#endif  // KOBU_IMPORTER_MEALMASTER_BODY_H_
