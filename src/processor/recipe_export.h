// The answer to GET: (request code 3), `SendRecipe`: the first recipe of the
// database in use whose title equals the request text, else the first whose
// title contains it, written out in Meal-Master export format and mailed
// back in one reply; or a not-found reply. The pure pieces of the export (quantity texts, heading lines, the
// export lines and the work file text) are here too, so that each can be
// checked on its own.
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
#ifndef KOBU_PROCESSOR_RECIPE_EXPORT_H_
#define KOBU_PROCESSOR_RECIPE_EXPORT_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/recipe.h"
#include "host/clock.h"

namespace kobu {

struct AnswerContext;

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
inline constexpr std::string_view kExportTitleLabel = "    Title: ";
inline constexpr std::string_view kExportCategoriesLabel = "Categories: ";
inline constexpr std::string_view kExportYieldLabel = "    Yield:";
inline constexpr std::string_view kExportEndLine = "MMMMM";
inline constexpr std::string_view kExportViaText = "Via: KOBU_E ";
// The ingredient-line text that turns a line into a section heading.
inline constexpr std::string_view kHeadingMark = "30000";
inline constexpr std::string_view kGatewaySpacingNote =
    "To preserve MM spacing in Internet Email, every line is prefixed by a semicolon.";
inline constexpr std::string_view kCantFindSubject = "Can't Find: ";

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

// The export line of one ingredient (a heading line when it holds "30000").
std::string IngredientLine(const Ingredient& ingredient);

// `SendRecipe`: searches the titles of the database in use (folded and
// trimmed) for the request text (folded and trimmed); the first recipe in
// record order whose title equals it, or else the first whose title is not
// empty and contains it, is read whole,
// written to "KOBUEWRK.TMP" and mailed under "db: " + database name + ", " +
// request text: for gateway mail a note on the ";" prefixes and an empty
// line, $FOUND, the work file's content and an empty line before the
// trailer. Nothing found: "Can't Find: " + request text, $FAILED, no empty
// line. Only the exported recipe's ingredient and direction lines are read.
void SendRecipe(AnswerContext& answer);

// `ExportLines` of a recipe.
std::vector<std::string> ExportLines(const Recipe& recipe);

enum class GatewayPrefix { kNo, kYes };

// The content of the work file "KOBUEWRK.TMP": every export line with CR LF
// (unless it already ends in CR LF), then "Via: KOBU_E , " and the date as
// mm-dd-yyyy, then "MMMMM"; for gateway mail every one of these lines begins
// with ";".
std::string ExportWorkFileText(const std::vector<std::string>& export_lines,
                               GatewayPrefix prefix, const LocalDateTime& today);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_RECIPE_EXPORT_H_
