/*
 * Checks how a free-text ingredient line is split into a quantity, a two-character unit code and
 * the remaining text, and how a single unit word maps to its code. ParseIngredientLine pads the
 * code with blanks, two of them meaning no unit, while UnitCodeForWord returns it bare, or empty
 * for an unknown word.
 */
#include "importer/ingredient_line.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(IngredientLineTest, SplitsQuantityUnitAndText) {
  // A range gives its lower number, so \"2 to 3 cups\" is 2. A lone T is a tablespoon and a lone t
  // a teaspoon, though longer unit words ignore case. A unit has to follow a number directly: \"a
  // pinch of salt\" and \"1 (14 ounce) can\" keep their words in the text.
  const struct {
    std::string_view input;
    double quantity;
    std::string_view unit;
    std::string_view text;
  } kCases[] = {
      {"1 1/2 cups flour", 1.5, "c ", "flour"},
      {"2 tablespoons", 2, "tb", ""},
      {"2 Tablespoons butter, soft", 2, "tb", "butter, soft"},
      {"1/2 tsp. salt", 0.5, "ts", "salt"},
      {"3 T sugar", 3, "tb", "sugar"},
      {"3 t sugar", 3, "ts", "sugar"},
      {"1.5 lbs potatoes", 1.5, "lb", "potatoes"},
      {".25 oz yeast", 0.25, "oz", "yeast"},
      {"200 g dark chocolate", 200, "g ", "dark chocolate"},
      {"1 liter milk", 1, "l ", "milk"},
      {"4 fluid ounces cream", 4, "fl", "cream"},
      {"4 fl oz cream", 4, "fl", "cream"},
      {"1 large egg", 1, "lg", "egg"},
      {"1 (14 ounce) can tomatoes", 1, "  ", "(14 ounce) can tomatoes"},
      {"2 cans (400 g) beans", 2, "cn", "(400 g) beans"},
      {"2-3 cloves garlic", 2, "  ", "cloves garlic"},
      {"2 to 3 cups stock", 2, "c ", "stock"},
      {"2 \xE2\x80\x93 3 cups stock", 2, "c ", "stock"},
      {"\xC2\xBD cup milk", 0.5, "c ", "milk"},
      {"1\xC2\xBD cups milk", 1.5, "c ", "milk"},
      {"1 \xE2\x85\x93 cups rice", static_cast<float>(1 + 1.0 / 3), "c ", "rice"},
      {"\xAB c sugar", 0.5, "c ", "sugar"},  // code page 437 one half
      {"3 eggs", 3, "  ", "eggs"},
      {"  salt and pepper to taste ", 0, "  ", "salt and pepper to taste"},
      {"a pinch of salt", 0, "  ", "a pinch of salt"},
      {"1/0 cup water", 1, "  ", "/0 cup water"},  // no fraction: the number alone
      {"", 0, "  ", ""},
  };
  for (const auto& c : kCases) {
    const IngredientParts parts = ParseIngredientLine(c.input);
    // One third has no exact float, so the expected value is rounded to float as well before the
    // exact comparison.
    EXPECT_EQ(parts.quantity, static_cast<float>(c.quantity)) << c.input;
    EXPECT_EQ(parts.unit, c.unit) << c.input;
    EXPECT_EQ(parts.text, c.text) << c.input;
  }
}

TEST(IngredientLineTest, UnitWordsGiveMealMasterCodes) {
  // Case, a plural s and a final dot make no difference. \"clove\" has no code, which is why
  // \"cloves\" stays in the text above.
  const struct {
    std::string_view word;
    std::string_view code;
  } kCases[] = {
      {"cup", "c"},        {"Cups", "c"},     {"c.", "c"},
      {"tbsp", "tb"},      {"Tbsp.", "tb"},   {"teaspoons", "ts"},
      {"pound", "lb"},     {"quarts", "qt"},  {"pinch", "pn"},
      {"dash", "ds"},      {"package", "pk"}, {"ml", "ml"},
      {"kilograms", "kg"}, {"slices", "sl"},  {"bunch", "bn"},
      {"clove", ""},       {"flour", ""},     {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(UnitCodeForWord(c.word), c.code) << c.word;
}

}  // namespace
}  // namespace kobu
