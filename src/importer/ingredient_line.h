// An ingredient line as web recipes write it ("1 1/2 cups flour", "2
// tablespoons butter, soft", "salt to taste") split into the quantity, the
// Meal-Master unit code and the text of a database ingredient line.
//
// A list dash or bullet before the line ("- 2 eggs") is dropped. The
// quantity is the leading number: a whole number, a decimal ("1.5", ".5",
// and with a decimal comma "0,5", "2,25"), a fraction ("1/2"), a whole
// number and a fraction ("1 1/2", also "1-1/2"), a vulgar fraction
// character ("½", "1½", "1 ½"). A range ("2-3", "2 - 3", "2 to 3", "2–3") keeps its lower end as
// the quantity and its upper end at the start of the text, before the unit
// words: "2-3 large heads" gives 2, no unit, "-3 large heads", which an
// exported line shows as "2    -3 large heads". A quantity that the 7
// characters of an exported line cannot show (10,000,000 and more) is no
// quantity: the whole line is the text. The unit is the word (or the words:
// "fl oz", "cuillère à soupe") after the number, matched against the unit
// words of English, German, Dutch, the Scandinavian languages, French,
// Spanish, Italian and Portuguese below without regard to ASCII case (a
// trailing "." ignored), except the one-letter codes "t" (teaspoon) and "T"
// (tablespoon), whose case decides. A line without a leading number keeps
// its whole text, quantity 0 and no unit; a number without a known unit
// gives no unit.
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
