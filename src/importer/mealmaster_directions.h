// The direction lines of a Meal-Master recipe: in Meal-Master's layout
// (indents, paragraph marks, long lines wrapped and headings shortened to
// the width of a record) and in our export's.
#ifndef KOBU_IMPORTER_MEALMASTER_DIRECTIONS_H_
#define KOBU_IMPORTER_MEALMASTER_DIRECTIONS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "importer/mealmaster_fields.h"

namespace kobu {

// The direction line `line` wrapped at blanks into lines of at most 75
// characters (a word longer than that is cut); trailing blanks removed.
// An empty line gives one empty line.
std::vector<std::string> WrapDirection(std::string_view line);

namespace mealmaster_text {

// Whether the lines read may hold a control byte. The paragraph mark is
// one, so lines known to hold none (found with their line ends) need not be
// searched for it.
enum class ControlBytes { kMaybe, kNone };

// The lines of a body in Meal-Master's layout from `i` on, as direction
// lines of `directions`; blank lines before the first and after the last
// text line are dropped.
void ReadMealMasterDirections(const std::vector<std::string_view>& lines, std::size_t i,
                              ListFiller<std::string>& directions,
                              ControlBytes control_bytes = ControlBytes::kMaybe);

// The lines of a body of our export from `i` on, each one direction line
// (wrapped when longer than a record holds), without the closing
// "Via: KOBU_E" line.
void ReadOwnExportDirections(const std::vector<std::string_view>& lines, std::size_t i,
                             ListFiller<std::string>& directions);

}  // namespace mealmaster_text
}  // namespace kobu

#endif  // KOBU_IMPORTER_MEALMASTER_DIRECTIONS_H_
