// An ingredient line as web recipes write it ("1 1/2 cups flour", "2
// tablespoons butter, soft", "salt to taste") split into the quantity, the
// Meal-Master unit code and the text of a database ingredient line.
//
// The quantity is the leading number: a whole number, a decimal ("1.5",
// ".5"), a fraction ("1/2"), a whole number and a fraction ("1 1/2"), a
// vulgar fraction character ("½", "1½", "1 ½"); a range after it
// ("2-3", "2 to 3", "2–3") keeps its first value, as the Meal-Master text
// reader does. The unit is the word after the number, matched against the
// unit words below without regard to case (a trailing "." ignored), except
// the one-letter codes "t" (teaspoon) and "T" (tablespoon), whose case
// decides. A line without a leading number keeps its whole text, quantity 0
// and no unit; a number without a known unit gives no unit.
#ifndef KOBU_IMPORTER_INGREDIENT_LINE_H_
#define KOBU_IMPORTER_INGREDIENT_LINE_H_

#include <string>
#include <string_view>

namespace kobu {

struct IngredientParts {
  double quantity = 0.0;    // as a single-precision value
  std::string unit = "  ";  // a Meal-Master unit code padded to 2 characters
  std::string text;         // the rest, blanks around it removed
};

// Splits one ingredient line (UTF-8 or code page 437 text; only ASCII and
// the UTF-8 fraction characters are looked at).
IngredientParts ParseIngredientLine(std::string_view line);

// The Meal-Master unit code for a unit word ("cups" gives "c", "Tbsp." gives
// "tb"); empty when the word is no unit.
std::string_view UnitCodeForWord(std::string_view word);

}  // namespace kobu

#endif  // KOBU_IMPORTER_INGREDIENT_LINE_H_
