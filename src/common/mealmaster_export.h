// The Meal-Master text export format that KOBU_E mails for GET: and that
// KOBUEIMP --export writes for a whole database: one header for the format,
// used by both, so that what one writes the other reads back.
//
// Export lines of a recipe, numbered from 0 (an empty line is held as CR LF):
//   0  "----- Meal-Master(tm) format via KOBU_E 1.00" and the notice text
//   1  " "
//   2  "    Title: " and the title folded to upper case, as stored
//   3  "Categories: " and the categories as stored, joined by ", "
//   4  "    Yield:" and the yield with a blank (or "-") before it, a blank and
//      the yield unit
//   5  empty
//   then one line per ingredient: the `QuantityText` right-aligned in 7
//   characters (a longer one keeps its last 7), a blank, the 2-character unit
//   code, a blank, the ingredient text; a line holding "30000" anywhere is
//   replaced by the `HeadingLine` of its text;
//   then an empty line and every direction line as it stands.
#ifndef KOBU_COMMON_MEALMASTER_EXPORT_H_
#define KOBU_COMMON_MEALMASTER_EXPORT_H_

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_identity.h"
#include "common/recipe.h"
#include "host/clock.h"

namespace kobu {

// `FractionTable`: tried in this order; the first row whose key occurs in a
// fraction text replaces the whole text by its value.
struct FractionRow {
  std::string_view key;
  std::string_view replacement;
};
inline constexpr std::array<FractionRow, 12> kFractionTable = {{
    {".041", " 1/32"},
    {".062", " 1/16"},
    {".111", " 1/9"},
    {".125", " 1/8"},
    {".142", " 1/7"},
    {".166", " 1/6"},
    {".25", " 1/4"},
    {".375", " 3/8"},
    {".5", " 1/2"},
    {".33", " 1/3"},
    {".66", " 2/3"},
    {".75", " 3/4"},
}};

inline constexpr std::string_view kExportHeaderText = "----- Meal-Master(tm) format via ";
// The part of the first line by which a reader knows our own export.
inline constexpr std::string_view kExportMark = "format via KOBU_E";
static_assert(kExportHeaderText.ends_with(kExportMark.substr(0, kExportMark.size() -
                                                                    kProgramName.size())) &&
              kExportMark.ends_with(kProgramName));
inline constexpr std::string_view kExportTitleLabel = "    Title: ";
inline constexpr std::string_view kExportCategoriesLabel = "Categories: ";
inline constexpr std::string_view kExportYieldLabel = "    Yield:";
inline constexpr std::string_view kExportEndLine = "MMMMM";
inline constexpr std::string_view kExportViaText = "Via: KOBU_E ";
// The ingredient-line text that turns a line into a section heading.
inline constexpr std::string_view kHeadingMark = "30000";
// The decimal text of a fraction 0 <= f < 1 with 16 significant digits,
// without exponent, without a leading zero and without trailing zeros:
// 0.5 gives ".5", 0.001 gives ".001", 0 gives "0".
std::string FractionDecimalText(double fraction);

// The 4-character fraction text of a fraction after the `FractionTable`:
// empty when its value is 0, a table value when a key occurs in it, else
// the 4 characters (".300").
std::string FractionText(double fraction);

// `QuantityText`: the whole number (a blank when it is 0) followed by the
// fraction text. 2 gives "2", 1.5 "1 1/2", 0.25 "  1/4", 0 " ".
std::string QuantityText(double quantity);

// `HeadingLine`: "-----", the text, then "=", cut to exactly 40 characters.
std::string HeadingLine(std::string_view ingredient_text);

// The text of a quantity that reads back as exactly that single-precision
// value, for KOBUEIMP --export (importer/database_export.h); GET: shows
// `QuantityText` instead.
using ExactQuantityWriter = std::function<std::string(double quantity)>;

// The export line of one ingredient (a heading line when it holds "30000").
// With `exact`, the quantity is written in its exact text in place of
// `QuantityText` (the heading rule is GET:'s all the same): right-aligned in
// the 7 characters when it fits, else whole, with the unit and the text
// after it one blank apart as ever. Column 8 is blank in every line of
// GET:'s, so a line whose column 8 is not blank has such a long quantity.
std::string IngredientLine(const Ingredient& ingredient, const ExactQuantityWriter& exact = {});

// `ExportLines` of a recipe; `exact` as for IngredientLine.
std::vector<std::string> ExportLines(const Recipe& recipe, const ExactQuantityWriter& exact = {});

enum class GatewayPrefix { kNo, kYes };

// The content of the work file "KOBUEWRK.TMP": every export line with CR LF
// (unless it already ends in CR LF), then "Via: KOBU_E , " and the date as
// mm-dd-yyyy, then "MMMMM"; for gateway mail every one of these lines begins
// with ";".
std::string ExportWorkFileText(const std::vector<std::string>& export_lines, GatewayPrefix prefix,
                               const LocalDateTime& today);

}  // namespace kobu

#endif  // KOBU_COMMON_MEALMASTER_EXPORT_H_
