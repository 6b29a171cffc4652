/*
 * Checks how one line of recipe text is split into a quantity, a two-character unit code and the
 * remaining text. Three of the tests run tables of lines through ParseIngredientLine, and the
 * fourth looks up single words with UnitCodeForWord. The tables also fix the fallback: what cannot
 * be taken as a quantity or a unit stays in the text, so that words of the recipe are not lost.
 * The tests share no state, and a failed expectation prints its input and lets the remaining rows
 * run.
 */
#include "importer/ingredient_line.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

// Covers the plain forms: whole numbers, fractions, decimals, fraction characters in UTF-8 and in
// code page 437, and lines with no number. Capitals matter for the single letter, where T gives tb
// and t gives ts, but not for the full word, where Tablespoons and tablespoons both give tb.
TEST(IngredientLineTest, SplitsQuantityUnitAndText) {
  const struct {
    std::string_view input;
    // Zero stands for a line without a usable number; its unit is then blank and the text keeps
    // the words, less the blanks at both ends.
    double quantity;
    // Exactly two characters: a one-letter code is padded, as in "c ", and no unit is two blanks.
    // The unit has to follow the number directly, so "1 (14 ounce) can tomatoes" gets no unit and
    // keeps "can" in the text, while "2 cans (400 g) beans" gives cn.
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
    // The comparison is exact, so the expected double is first rounded to float. Values such as
    // 0.5 are the same in both types, but 1 1/3 is not.
    EXPECT_EQ(parts.quantity, static_cast<float>(c.quantity)) << c.input;
    EXPECT_EQ(parts.unit, c.unit) << c.input;
    EXPECT_EQ(parts.text, c.text) << c.input;
  }
}

// Covers the lines where a dash, a comma or the size of the number decides how much of it is the
// quantity. A range keeps its lower end as the quantity and leaves the unit blank, because the
// unit word follows the upper end in the text: "2 to 3 cups stock" gives 2 and "-3 cups stock".
TEST(IngredientLineTest, RangesDecimalCommasDashesAndLargeQuantities) {
  const struct {
    std::string_view input;
    // A quantity has to fit in seven characters as it is written out, with fractions counted in
    // that form. 9999999 and "123 1/2" just fit; 10000000 and "1234 1/2" need eight, so the
    // quantity becomes 0 and the whole line, number and unit included, goes to the text.
    double quantity;
    std::string_view unit;
    // In a range this begins with a plain dash, whether the line had "to", a hyphen or an en dash,
    // and a fraction character after it is spelled out, as in "-3/4 cup cream". Some literals are
    // split in two because a hex escape takes in all hex digits that follow: without the split,
    // the d after \xB8 would become part of the escape.
    std::string_view text;
  } kCases[] = {
      // A range: the lower end, then the upper end before the unit words.
      {"2-3 cloves garlic", 2, "  ", "-3 cloves garlic"},
      {"2-3 large heads of broccoli", 2, "  ", "-3 large heads of broccoli"},
      {"2 to 3 cups stock", 2, "  ", "-3 cups stock"},
      {"2 \xE2\x80\x93 3 cups stock", 2, "  ", "-3 cups stock"},
      {"1 - 3 pound chicken", 1, "  ", "-3 pound chicken"},
      {"\xC2\xBD to \xC2\xBE cup cream", 0.5, "  ", "-3/4 cup cream"},
      {"1 to 1\xC2\xBD cups sugar", 1, "  ", "-1 1/2 cups sugar"},
      {"1-2", 1, "  ", "-2"},
      {"2 - the rest", 2, "  ", "- the rest"},  // no number after the dash: no range
      // A whole number and a fraction joined by a dash is one number.
      {"1-1/2 cups flour", 1.5, "c ", "flour"},
      {"2-1/4 tsp yeast", 2.25, "ts", "yeast"},
      {"1-3/2 cups flour", 1, "  ", "-3/2 cups flour"},  // no proper fraction: a range
      {"1 - 1/2 cup", 1, "  ", "-1/2 cup"},              // blanks around: as written
      // Decimal commas.
      {"0,5 stk. r\xC3\xB8"
       "dl\xC3\xB8k",
       0.5, "ea",
       "r\xC3\xB8"
       "dl\xC3\xB8k"},
      {"2,5 deciliter mj\xC3\xB8lk", 2.5, "dl", "mj\xC3\xB8lk"},
      {"1,25 kg Mehl", 1.25, "kg", "Mehl"},
      {"1,000 g flour", 1, "  ", ",000 g flour"},  // three digits: no decimal
      {"2, 3 eggs", 2, "  ", ", 3 eggs"},
      // A list dash or bullet.
      {"- 2 eggs", 2, "  ", "eggs"},
      {"\xE2\x80\xA2 1 cup milk", 1, "c ", "milk"},
      {"- salt", 0, "  ", "salt"},
      {"-2 eggs", 0, "  ", "-2 eggs"},  // no blank after it: no list dash
      // Quantities the quantity column cannot show stay in the text.
      {"12345678901234567890 lb flour", 0, "  ", "12345678901234567890 lb flour"},
      {"10000000 g sugar", 0, "  ", "10000000 g sugar"},
      {"12345.5 g sugar", 0, "  ", "12345.5 g sugar"},  // "12345 1/2" is 9 characters
      {"9999999 g sugar", 9999999, "g ", "sugar"},
      {"1234.5 g sugar", 0, "  ", "1234.5 g sugar"},  // "1234 1/2" is 8 characters
      {"123.5 g sugar", 123.5, "g ", "sugar"},        // "123 1/2" is 7
  };
  // Rows are independent, so a new form can be added anywhere in the table.
  for (const auto& c : kCases) {
    const IngredientParts parts = ParseIngredientLine(c.input);
    EXPECT_EQ(parts.quantity, static_cast<float>(c.quantity)) << c.input;
    EXPECT_EQ(parts.unit, c.unit) << c.input;
    EXPECT_EQ(parts.text, c.text) << c.input;
  }
}

// Looks up words on their own, without a line around them. Capitals, plurals and a closing period
// do not change the result: "Tbsp." gives tb just as "tbsp" does.
TEST(IngredientLineTest, UnitWordsGiveMealMasterCodes) {
  const struct {
    std::string_view word;
    // Not padded here, unlike the unit of a parsed line: "cup" gives "c", where a parsed line
    // holds "c ". A word that is no unit, such as flour, gives an empty code.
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

// Some units are phrases, and the whole phrase has to win over its first word: "c." alone is a
// cup, but "2 c. à soupe d'huile" gives tb. In Portuguese the last word decides, "de sopa" for tb
// and "de chá" for ts.
TEST(IngredientLineTest, UnitWordsOfOtherLanguages) {
  const struct {
    // Only labels the failure message; the parser is given the line alone and has to recognise the
    // words without being told the language.
    std::string_view language;
    std::string_view line;
    std::string_view unit;
    // Linking words after the unit stay, so "1 pizca de sal" leaves "de sal".
    std::string_view text;
  } kCases[] = {
      {"German", "2 EL \xC3\x96l", "tb", "\xC3\x96l"},
      {"German", "1 TL Salz", "ts", "Salz"},
      {"German",
       "3 Essl\xC3\xB6"
       "ffel Zucker",
       "tb", "Zucker"},
      {"German", "1 Prise Salz", "pn", "Salz"},
      {"German", "1 Dose Tomaten", "cn", "Tomaten"},
      {"German", "1 Pck. Vanillezucker", "pk", "Vanillezucker"},
      {"German", "2 Tassen Mehl", "c ", "Mehl"},
      {"German", "1 Bund Petersilie", "bn", "Petersilie"},
      {"Dutch", "2 el suiker", "tb", "suiker"},
      {"Dutch", "1 tl zout", "ts", "zout"},
      {"Dutch", "2 eetlepels bloem", "tb", "bloem"},
      {"Dutch", "1 snufje zout", "pn", "zout"},
      {"Danish", "2 spsk sm\xC3\xB8r", "tb", "sm\xC3\xB8r"},
      {"Danish", "1 tsk salt", "ts", "salt"},
      {"Norwegian", "2 ss sukker", "tb", "sukker"},
      {"Swedish", "1 msk sm\xC3\xB6r", "tb", "sm\xC3\xB6r"},
      {"Swedish", "3 dl mj\xC3\xB6lk", "dl", "mj\xC3\xB6lk"},
      {"Swedish", "1 nypa salt", "pn", "salt"},
      {"Finnish", "1 rkl sokeria", "tb", "sokeria"},
      {"French", "2 c. \xC3\xA0 soupe d'huile", "tb", "d'huile"},
      {"French", "1 cuill\xC3\xA8re \xC3\xA0 caf\xC3\xA9 de sel", "ts", "de sel"},
      {"French",
       "1 pinc\xC3\xA9"
       "e de sel",
       "pn", "de sel"},
      {"French", "2 tranches de pain", "sl", "de pain"},
      {"Spanish",
       "2 cucharadas de az\xC3\xBA"
       "car",
       "tb",
       "de az\xC3\xBA"
       "car"},
      {"Spanish", "1 cucharadita de sal", "ts", "de sal"},
      {"Spanish", "1 taza de leche", "c ", "de leche"},
      {"Spanish", "1 pizca de sal", "pn", "de sal"},
      {"Italian", "2 cucchiai di olio", "tb", "di olio"},
      {"Italian", "1 cucchiaino di sale", "ts", "di sale"},
      {"Italian", "1 pizzico di sale", "pn", "di sale"},
      {"Italian", "200 grammi di farina", "g ", "di farina"},
      {"Portuguese",
       "2 colheres de sopa de a\xC3\xA7\xC3\xBA"
       "car",
       "tb",
       "de a\xC3\xA7\xC3\xBA"
       "car"},
      {"Portuguese", "1 colher de ch\xC3\xA1 de sal", "ts", "de sal"},
      {"Portuguese",
       "2 x\xC3\xAD"
       "caras de farinha",
       "c ", "de farinha"},
      {"Portuguese", "1 pitada de sal", "pn", "de sal"},
      {"any", "100 gr flour", "g ", "flour"},
  };
  for (const auto& c : kCases) {
    // The quantity is not compared here; these rows are about the unit and where the text begins.
    const IngredientParts parts = ParseIngredientLine(c.line);
    EXPECT_EQ(parts.unit, c.unit) << c.language << ": " << c.line;
    EXPECT_EQ(parts.text, c.text) << c.language << ": " << c.line;
  }
}

}  // namespace
}  // namespace kobu
