// The label lines that open a Meal-Master recipe ("Title:", "Categories:",
// "Yield:" or "Servings:"), in Meal-Master's own layout and in our export's.
#ifndef KOBU_IMPORTER_MEALMASTER_LABELS_H_
#define KOBU_IMPORTER_MEALMASTER_LABELS_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "importer/mealmaster_fields.h"

namespace kobu::mealmaster_text {

// The label lines at the start of a body in Meal-Master's layout, in any
// order and with blank lines among them, into `body`; returns the first
// line that is no label line.
std::size_t ReadMealMasterLabels(const std::vector<std::string_view>& lines, RecipeInPlace& body);

// The label lines of our export, read by position, into `body`; returns the
// line after the empty line that follows them.
std::size_t ReadOwnExportLabels(const std::vector<std::string_view>& lines, RecipeInPlace& body);

}  // namespace kobu::mealmaster_text

#endif  // KOBU_IMPORTER_MEALMASTER_LABELS_H_
