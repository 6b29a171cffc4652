// The answer to GET: (request code 3), `SendRecipe`: the first recipe of the
// database in use whose title equals the request text, else the first whose
// title contains it, written out in Meal-Master export format and mailed back
// in one reply; or a not-found reply. The export lines and the work file text
// are built by common/mealmaster_export.h, which KOBUEIMP --export uses too.
#ifndef KOBU_PROCESSOR_RECIPE_EXPORT_H_
#define KOBU_PROCESSOR_RECIPE_EXPORT_H_

#include <string_view>

namespace kobu {

struct AnswerContext;

inline constexpr std::string_view kGatewaySpacingNote =
    "To preserve MM spacing in Internet Email, every line is prefixed by a semicolon.";
inline constexpr std::string_view kCantFindSubject = "Can't Find: ";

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

}  // namespace kobu

#endif  // KOBU_PROCESSOR_RECIPE_EXPORT_H_
