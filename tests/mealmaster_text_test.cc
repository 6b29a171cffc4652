/*
 * Feeds Meal-Master recipe text, mostly built line by line, to the quantity, wrapping, header and
 * whole-text readers and compares what comes back with hand-written values. Field and TwoColumns
 * put ingredient parts at their fixed columns, Lines and RecipeWith join them into a text, and the
 * recipes read from it go to ExpectIngredients or to direct comparisons. Damaged and random texts
 * have no hand-written result, so ExpectWithinRecordLimits checks what must hold for any recipe.
 * The last tests build texts several kTextPieceBytes long from VariedRecipe and take separate
 * readings as their reference. There one MealMasterTextReader serves several texts: Start queues a
 * text, and one Deliver call hands on the oldest.
 */
#include "importer/mealmaster_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/mealmaster_writer.h"
#include "common/text.h"
#include "host/files.h"
#include "support/host_file_system.h"
#include "support/recipe_corpus.h"

namespace kobu {
namespace {

using testing::HostFileSystem;

// An ingredient field as Meal-Master lays it out: the amount right-aligned
// in columns 1-7, the unit code in 9-10, the text from column 12.
std::string Field(std::string_view amount, std::string_view unit, std::string_view text) {
  // A short amount gets leading blanks, so "1/2" gets four. The size is tested first because 7
  // minus a larger size would wrap to a huge unsigned count. A longer amount is not cut and would
  // push the unit and the text to the right of their columns.
  std::string field(amount.size() < 7 ? 7 - amount.size() : 0, ' ');
  field += amount;
  field += ' ';
  // The unit fills two characters whatever its length, so "c" becomes "c " and the text starts
  // after 7 + 1 + 2 + 1 = 11 characters, at column 12.
  field += PadOrCut(unit, 2);
  field += ' ';
  field += text;
  return field;
}

// A two-column ingredient line: the right field starts at column 42.
std::string TwoColumns(std::string left, std::string_view right) {
  // Index 41 is column 42. The resize pads a short left field with blanks, but it also cuts one
  // longer than 41 characters, so a left text has room for 41 - 11 = 30 characters here.
  left.resize(41, ' ');
  return left + std::string(right);
}

// The last line gets its `end` too, so pieces made by separate calls can be joined and still be
// whole lines. Tests about a missing final line end therefore write their texts as plain literals.
// The views are copied into the result, so temporaries in the list need to live only as long as
// the calling statement.
std::string Lines(std::initializer_list<std::string_view> lines, std::string_view end = "\r\n") {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// Three kinds of line share this shape: an ingredient with its amount and two-character unit, a
// heading with quantity 30000 and a blank unit, and a line without an amount, such as a
// continuation, with quantity 0 and a blank unit.
struct ExpectedIngredient {
  double quantity;
  std::string unit;
  std::string text;
};

// Compares in order, so a right-column entry in the wrong place fails even when all the entries
// are there.
void ExpectIngredients(const std::vector<Ingredient>& actual,
                       const std::vector<ExpectedIngredient>& expected) {
  // When the sizes differ this leaves only the helper, which keeps the loop from indexing past
  // `actual`. The calling test goes on after the call.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The comparison is exact. An expected value must therefore be one that single precision
    // holds, such as 0.75, or be rounded first with Single, as for 1/3.
    EXPECT_EQ(actual[i].quantity, expected[i].quantity) << "ingredient " << i;
    EXPECT_EQ(actual[i].unit, expected[i].unit) << "ingredient " << i;
    EXPECT_EQ(actual[i].text, expected[i].text) << "ingredient " << i;
  }
}

// The limits every returned recipe keeps, whatever the input.
void ExpectWithinRecordLimits(const Recipe& recipe) {
  EXPECT_LE(recipe.title.size(), kTitleWidth);
  // A recipe without a category still has one entry, the empty string, so the list itself is not
  // empty.
  EXPECT_GE(recipe.categories.size(), 1u);
  EXPECT_LE(recipe.categories.size(), kMaxCategories);
  for (const std::string& category : recipe.categories) EXPECT_LE(category.size(), kCategoryWidth);
  EXPECT_LE(recipe.yield_unit.size(), kYieldUnitWidth);
  // The yield must fit a signed 16-bit number. A text value beyond that is clamped rather than
  // wrapped: LabelValues below reads 99999 as 32767.
  EXPECT_GE(recipe.yield, -32768);
  EXPECT_LE(recipe.yield, 32767);
  for (const Ingredient& ingredient : recipe.ingredients) {
    EXPECT_EQ(ingredient.unit.size(), kUnitCodeWidth);
    EXPECT_LE(ingredient.text.size(), kIngredientTextWidth);
    // The quantity is a double but must hold a value that single precision can represent. The
    // double nearest to 1.2 would fail here, because going through float changes it.
    EXPECT_EQ(ingredient.quantity, static_cast<double>(static_cast<float>(ingredient.quantity)));
    EXPECT_LE(ingredient.quantity, kMaxQuantity);
    EXPECT_GE(ingredient.quantity, -kMaxQuantity);
  }
  for (const std::string& direction : recipe.directions) {
    EXPECT_LE(direction.size(), kDirectionTextWidth);
  }
  // The widths above limit single lines; this limits their number. The tests below show where the
  // limit lies: 98 ingredient lines with 1 direction line fit, 99 with 1 do not.
  EXPECT_TRUE(RecipeFitsSlots(recipe));
}

// Rounds to the nearest float. Widening the result back to double changes nothing, so it can also
// stand in the double fields of the expected tables and still compare equal.
float Single(double value) { return static_cast<float>(value); }

// The rows fix what happens to odd input: text without a usable leading number gives 0, as do a
// fraction without a denominator and one whose denominator is 0. In "-1 1/2" the sign belongs to
// the whole part alone, so the value is -1 + 1/2 = -0.5, while "-1/2" has no whole part and is
// -0.5 directly. Numbers too large are held at kMaxQuantity with their sign.
TEST(ParseQuantityTest, AmountTexts) {
  const struct {
    std::string_view input;
    float expected;
  } kCases[] = {
      {"", 0.0f},
      {"       ", 0.0f},
      {"3", 3.0f},
      {"1/2", 0.5f},
      {"1 1/2", 1.5f},
      {"  3/4", 0.75f},
      {"15 1/2", 15.5f},
      {"345 1/2", 345.5f},
      {"1 1/3", Single(1.0 + 1.0 / 3.0)},
      {"3/16", 0.1875f},
      {"3/2", 1.5f},
      {"2.5", 2.5f},
      {".5", 0.5f},
      {"1.200", Single(1.2)},
      {" .300", Single(0.3)},
      {"1.2", Single(1.2)},
      {".0625", 0.0625f},
      {"30000", 30000.0f},
      {"9999999", 9999999.0f},
      // Ranges keep their first value.
      {"1-2", 1.0f},
      {"1/2-1", 0.5f},
      {"1-1 1/2", 1.0f},
      {"8-10", 8.0f},
      // Only the leading number counts.
      {"2x", 2.0f},
      {"abc", 0.0f},
      {"-", 0.0f},
      {"/2", 0.0f},
      {"1/0", 0.0f},
      {"1/", 0.0f},
      // Our export writes a negative quantity as its floor and its fraction.
      {"-1 1/2", -0.5f},
      {"-2 1/2", -1.5f},
      {"-3", -3.0f},
      {"-1/2", -0.5f},
      {"12345678901234567890", Single(kMaxQuantity)},
      {"-12345678901234567890", Single(-kMaxQuantity)},
  };
  for (const auto& c : kCases) EXPECT_EQ(ParseQuantity(c.input), c.expected) << c.input;
}

// Our export shows a fraction it has no name for by its first three
// decimals, cut: 3/16 = 0.1875 shows as ".187", 5/6 = 0.8333... as ".833",
// and the single-precision 2.3 = 2.29999995... as "2.299".
TEST(ParseQuantityTest, ThreeDecimalsStandForTheValueTheyWereCutFrom) {
  // The whole part is read apart from the decimals: "2.833" is 2 + 5/6, not a fraction searched
  // for the full number. The rule applies to exactly three decimals, so ".0625" in the test above
  // is simply 0.0625. In the same way .428 stands for 3/7 = 0.42857... and .031 for 1/32 =
  // 0.03125.
  const struct {
    std::string_view input;
    float expected;
  } kCases[] = {
      {" .187", 0.1875f},
      {"1.187", 1.1875f},
      {" .312", 0.3125f},
      {" .031", 0.03125f},
      {" .833", Single(5.0 / 6.0)},
      {"2.833", Single(2.0 + 5.0 / 6.0)},
      {" .083", Single(1.0 / 12.0)},
      {" .428", Single(3.0 / 7.0)},
      {" .777", Single(7.0 / 9.0)},
      {"2.299", Single(2.3)},
      {" .200", Single(0.2)},
      {" .125", 0.125f},
      {" .625", 0.625f},
      // Three decimals that no simpler value shows are taken as written.
      {" .123", Single(0.123)},
      {"1.005", Single(1.005)},
  };
  // Failures print the input, because the float values alone would not tell which row was wrong.
  for (const auto& c : kCases) EXPECT_EQ(ParseQuantity(c.input), c.expected) << c.input;
}

// Blanks at the end of a line and those at a break are dropped, and an empty input still gives one
// empty line. An indent is no place to break: two blanks and 80 x give a first line of 2 + 73
// characters, not a blank line. Only blanks count as indent, so after 76 blanks a lone CR is text
// and is kept.
TEST(WrapDirectionTest, WrapsAtBlanksWithinSeventyFiveCharacters) {
  std::string seventy_five(75, 'a');
  // The words fill indexes 0 to 69, 71 to 72, 74 to 75 and 77 to 86. The last blank at or before
  // index 75 is the one at 73, so "dd" moves to the second line although its first letter would
  // still have fitted.
  std::string words = std::string(70, 'b') + " cc dd " + std::string(10, 'e');  // 87 characters
  const struct {
    std::string input;
    std::vector<std::string> expected;
  } kCases[] = {
      {"", {""}},
      {"   ", {""}},
      {"Mix well.  ", {"Mix well."}},
      {seventy_five, {seventy_five}},
      // The blank after "cc" is at index 73: "b...b cc" is 73 characters.
      {words, {std::string(70, 'b') + " cc", "dd " + std::string(10, 'e')}},
      // A blank exactly at index 75 still gives a first line of 75.
      {seventy_five + " tail", {seventy_five, "tail"}},
      // A word longer than the line is cut.
      {std::string(80, 'x'), {std::string(75, 'x'), std::string(5, 'x')}},
      {"  " + std::string(80, 'x'), {"  " + std::string(73, 'x'), std::string(7, 'x')}},
      {std::string(160, 'y'), {std::string(75, 'y'), std::string(75, 'y'), std::string(10, 'y')}},
      // An indent of a whole line or more is no line of its own.
      {std::string(76, ' ') + "Stir.", {"Stir."}},
      {std::string(75, ' ') + std::string(10, 'z'), {std::string(10, 'z')}},
      {std::string(80, ' ') + std::string(80, 'x'), {std::string(75, 'x'), std::string(5, 'x')}},
      {std::string(76, ' ') + "\r", {"\r"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(WrapDirection(c.input), c.expected) << c.input;
}

// A header needs two things: MMMMM or five dashes at the very first column, and the words
// Meal-Master somewhere after them in upper or lower case. One blank in front is enough to refuse
// it. A bare "MMMMM" or "-----" must be refused as well, since those lines end a recipe, and so
// must a FILLING line, which is an ingredient heading.
TEST(IsRecipeHeaderTest, HeaderForms) {
  const struct {
    std::string_view input;
    bool header;
  } kCases[] = {
      {"MMMMM----- Recipe via Meal-Master (tm) v8.05", true},
      {"---------- Recipe via Meal-Master (tm) v7.04", true},
      {"----- Meal-Master(tm) format via KOBU_E 1.00", true},
      {"MMMMM----------------meal-master recipe exported by AnyMeal-----", true},
      {" MMMMM----- Recipe via Meal-Master (tm) v8.05", false},
      {"MMMMM", false},
      {"-----", false},
      {"MMMMM-----------------------FILLING-----------------------", false},
      {"Recipe via Meal-Master", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsRecipeHeader(c.input), c.header) << c.input;
}

// Follows one recipe through the common layout. The empty line after the vinegar does not end the
// ingredients, because a heading and more ingredient lines come after it; the directions begin at
// the first line that fits neither form.
TEST(ReadMealMasterTextTest, SingleColumnRecipeWithHeadingsAndContinuation) {
  std::string text = Lines({
      "From: somebody",
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      " ",
      "      Title: Apricot Chutney",
      " Categories: Sauces, Preserves",
      "      Yield: 4 Cups",
      " ",
      "MMMMM-----------------------FRUIT-------------------------",
      Field("1 1/2", "lb", "Dried apricots"),
      Field("", "", "-(quartered)"),
      Field("3/4", "c", "Cider vinegar"),
      "",
      "MMMMM-----------------------SPICE-------------------------",
      Field("1", "ts", "Mustard seed"),
      Field("", "", "Salt"),
      " ",
      "  Put the fruit and vinegar in a pan.",
      "  Simmer for an hour.",
      "  ",
      "     Spoon into jars.",
      " ",
      "MMMMM",
      " ",
      "A trailer after the recipe.",
  });
  TextReadResult result = ReadMealMasterText(text);
  // Stops the test here if the count is wrong, since recipes[0] is read below.
  ASSERT_EQ(result.recipes.size(), 1u);
  EXPECT_TRUE(result.skipped.empty());
  const ParsedRecipe& parsed = result.recipes[0];
  EXPECT_EQ(parsed.line_number, 2u);
  const Recipe& recipe = parsed.recipe;
  // The title comes back in capitals. The categories and the yield unit keep the letters they were
  // written with.
  EXPECT_EQ(recipe.title, "APRICOT CHUTNEY");
  EXPECT_EQ(recipe.categories, (std::vector<std::string>{"Sauces", "Preserves"}));
  EXPECT_EQ(recipe.yield, 4);
  EXPECT_EQ(recipe.yield_unit, "Cups");
  ExpectIngredients(recipe.ingredients, {
                                            {30000.0, "  ", "FRUIT"},
                                            {1.5, "lb", "Dried apricots"},
                                            {0.0, "  ", "-(quartered)"},
                                            {0.75, "c ", "Cider vinegar"},
                                            {30000.0, "  ", "SPICE"},
                                            {1.0, "ts", "Mustard seed"},
                                            {0.0, "  ", "Salt"},
                                        });
  // Two blanks of indent are taken off each line, so the five before "Spoon" leave three. The
  // blank line between the paragraphs stays as an empty string, while those before the first and
  // after the last direction are dropped. The trailer after the end line is in no recipe.
  EXPECT_EQ(recipe.directions,
            (std::vector<std::string>{"Put the fruit and vinegar in a pan.", "Simmer for an hour.",
                                      "", "   Spoon into jars."}));
}

// Within a block the whole left column is read before the right one, and a heading closes the
// block. That is why Butter, which stands on the row below, comes before Stock, while no entry
// from below the heading moves above GRAVY.
TEST(ReadMealMasterTextTest, TwoColumnBlocksAreReadInColumnOrder) {
  std::string text = Lines({
      "---------- Recipe via Meal-Master (tm) v7.04",
      " ",
      "      Title: Garden Soup",
      " Categories: Soups",
      "   Servings:  8",
      " ",
      TwoColumns(Field("2", "c", "Navy beans"), Field("", "", "-and peeled")),
      TwoColumns(Field("4", "c", "Water"), Field("1", "lb", "Leeks, sliced")),
      TwoColumns(Field("1", "", "Onion, cut in quarters"), ""),  // a left-only row, padded
      "",
      "-------------------------------GRAVY-------------------------------",
      TwoColumns(Field("2", "tb", "Flour"), Field("1/2", "c", "Stock")),
      Field("1", "tb", "Butter"),
      " ",
      "  Cook it all.",
      " ",
      "-----",
  });
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  const Recipe& recipe = result.recipes[0].recipe;
  EXPECT_EQ(recipe.title, "GARDEN SOUP");
  EXPECT_EQ(recipe.yield, 8);
  // The value after "Servings:" is only a number, so the label itself supplies the unit.
  EXPECT_EQ(recipe.yield_unit, "Servings");
  // The continuation at the top of the right column follows the last
  // ingredient of the left column; the heading starts a new block.
  ExpectIngredients(recipe.ingredients, {
                                            {2.0, "c ", "Navy beans"},
                                            {4.0, "c ", "Water"},
                                            {1.0, "  ", "Onion, cut in quarters"},
                                            {0.0, "  ", "-and peeled"},
                                            {1.0, "lb", "Leeks, sliced"},
                                            {30000.0, "  ", "GRAVY"},
                                            {2.0, "tb", "Flour"},
                                            {1.0, "tb", "Butter"},
                                            {0.5, "c ", "Stock"},
                                        });
  EXPECT_EQ(recipe.directions, (std::vector<std::string>{"Cook it all."}));
}

TEST(ReadMealMasterTextTest, RightColumnStartsAtColumnFortyTwo) {
  // A right field one column too far left is not a second column: the line
  // is one ingredient whose text, longer than 28 characters, goes on in a
  // continuation line.
  std::string left = Field("1", "c", "Rice");
  // The right field now starts at index 40, column 41. The item text from index 11 is then "Rice",
  // 25 + 6 = 31 blanks and "2 c  Water". The 28-character limit falls among those blanks, which
  // are dropped on both sides of the break, and what follows becomes the continuation "-2 c
  // Water".
  left.resize(40, ' ');
  std::string text = Lines({
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: Rice",
      left + Field("2", "c", "Water"),
      "MMMMM",
  });
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  ExpectIngredients(result.recipes[0].recipe.ingredients,
                    {{1.0, "c ", "Rice"}, {0.0, "  ", "-2 c  Water"}});
}

TEST(ReadMealMasterTextTest, ParagraphMarksBreakDirectionLines) {
  // The second mark stands at the end of its line. The line end after it adds nothing of its own,
  // so there is one empty line before "Wait.", not two.
  std::string text = Lines({
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: Tea",
      Field("1", "ts", "Tea leaves"),
      " ",
      "  Boil water.\x14Pour it over the leaves.\x14",
      "  Wait.",
      "MMMMM",
  });
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  // Each mark ends its paragraph with an empty line.
  EXPECT_EQ(result.recipes[0].recipe.directions,
            (std::vector<std::string>{"Boil water.", "", "Pour it over the leaves.", "", "Wait."}));
}

// A recipe without an end line is closed by the next header or by the end of the text, and it
// counts as read, not as skipped.
TEST(ReadMealMasterTextTest, MissingEndLineBeforeNextHeaderAndAtEndOfText) {
  // LF line ends, as in converted copies.
  std::string text = Lines(
      {
          "MMMMM----- Recipe via Meal-Master (tm) v8.05",
          "      Title: First",
          Field("1", "c", "Flour"),
          "",
          "  Stir.",
          "MMMMM----- Recipe via Meal-Master (tm) v8.05",
          "      Title: Second",
          Field("2", "c", "Sugar"),
          "",
          "  Melt.",
      },
      "\n");
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 2u);
  EXPECT_TRUE(result.skipped.empty());
  EXPECT_EQ(result.recipes[0].line_number, 1u);
  EXPECT_EQ(result.recipes[0].recipe.title, "FIRST");
  EXPECT_EQ(result.recipes[0].recipe.directions, (std::vector<std::string>{"Stir."}));
  EXPECT_EQ(result.recipes[1].line_number, 6u);
  EXPECT_EQ(result.recipes[1].recipe.title, "SECOND");
  EXPECT_EQ(result.recipes[1].recipe.directions, (std::vector<std::string>{"Melt."}));
}

TEST(ReadMealMasterTextTest, EndLineFollowsTheHeaderFamily) {
  // After a dash header "MMMMM" is direction text; after an MMMMM header
  // "-----" is.
  std::string text = Lines({
      "---------- Recipe via Meal-Master (tm) v7.04",
      "      Title: Dashes",
      "  Line one.",
      "MMMMM",
      "  Line two.",
      "-----",
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: Letters",
      "  Line one.",
      "-----",
      "  Line two.",
      "MMMMM",
      "  Not in a recipe.",
  });
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 2u);
  // If either form could end any recipe, this one would stop at "MMMMM" and lose "Line two.". The
  // end line of the other family is kept as ordinary text instead.
  EXPECT_EQ(result.recipes[0].recipe.directions,
            (std::vector<std::string>{"Line one.", "MMMMM", "Line two."}));
  EXPECT_EQ(result.recipes[1].recipe.directions,
            (std::vector<std::string>{"Line one.", "-----", "Line two."}));
}

TEST(ReadMealMasterTextTest, RecipeTooLargeForHundredSlotsIsSkippedWithItsLine) {
  std::vector<std::string> lines = {
      "Some words before.",
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: Huge",
  };
  // With 99 ingredient lines and one direction line the recipe is one line over what fits. The
  // texts are short, so no continuation lines add to the count.
  for (int i = 0; i < 99; ++i) lines.push_back(Field("1", "c", "Item " + std::to_string(i)));
  lines.push_back("");
  lines.push_back("  The one direction line.");
  lines.push_back("MMMMM");
  lines.push_back("MMMMM----- Recipe via Meal-Master (tm) v8.05");
  lines.push_back("      Title: Small");
  lines.push_back(Field("1", "c", "Item"));
  lines.push_back("MMMMM");
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";

  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.skipped.size(), 1u);
  EXPECT_EQ(result.skipped[0].line_number, 2u);
  // Only the beginning is compared, because the reason goes on with the line counts and the title;
  // the Carrot Feast test below checks the full wording.
  EXPECT_TRUE(result.skipped[0].reason.starts_with(kTooLargeReason)) << result.skipped[0].reason;
  ASSERT_EQ(result.recipes.size(), 1u);
  EXPECT_EQ(result.recipes[0].recipe.title, "SMALL");
  EXPECT_EQ(result.recipes[0].line_number, 106u);
}

// A line that only looks like a header still opens a recipe, which its own "-----" closes. With no
// title found by then it is reported as skipped at the header's line, and reading goes on with the
// next header.
TEST(ReadMealMasterTextTest, HeaderWithoutTitleIsSkipped) {
  std::string text = Lines({
      "----- Meal-Master -----------------------",
      "  Just a note between recipes.",
      "-----",
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: Real",
      "MMMMM",
  });
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.skipped.size(), 1u);
  EXPECT_EQ(result.skipped[0].line_number, 1u);
  EXPECT_EQ(result.skipped[0].reason, kNoTitleReason);
  ASSERT_EQ(result.recipes.size(), 1u);
  EXPECT_EQ(result.recipes[0].recipe.title, "REAL");
  // Without a Categories line the recipe gets the single empty category that
  // ExpectWithinRecordLimits relies on.
  EXPECT_EQ(result.recipes[0].recipe.categories, (std::vector<std::string>{""}));
}

TEST(ReadMealMasterTextTest, EachRecipeIsHandedOverInTextOrderAsItIsRead) {
  std::string text = Lines({
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: First",
      "MMMMM",
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "  No title in this one.",
      "MMMMM",
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: Third",
      "MMMMM",
  });
  std::vector<std::string> events;
  ReadMealMasterText(
      text,
      [&](ParsedRecipe&& parsed) {
        events.push_back(parsed.recipe.title + "@" + std::to_string(parsed.line_number));
      },
      [&](SkippedRecipe&& skipped) {
        events.push_back(skipped.reason + "@" + std::to_string(skipped.line_number));
      });
  EXPECT_EQ(events,
            (std::vector<std::string>{"FIRST@1", std::string(kNoTitleReason) + "@4", "THIRD@7"}));
}

TEST(ReadMealMasterTextTest, LineEndsLoseUpToTwoCarriageReturns) {
  // CR CR LF, as some mail programs leave it, reads like CR LF; a last line
  // without LF loses one CR. A third CR is no line end: it is stored as a
  // blank, as every control byte is.
  const struct {
    // In the last row three CRs stand before the LF. Two go with the line end and the third
    // becomes the blank at the end of "Eat. ", which is not trimmed as a blank written in the text
    // would be. The middle row also has no end line, so the end of the text closes the recipe.
    std::string text;
    std::vector<std::string> directions;
  } kCases[] = {
      {"MMMMM----- Recipe via Meal-Master (tm) v8.05\r\r\n      Title: T\r\r\n  Eat.\r\r\n"
       "MMMMM\r\r\n",
       {"Eat."}},
      {"MMMMM----- Recipe via Meal-Master (tm) v8.05\n      Title: T\n  Eat.\r", {"Eat."}},
      {"MMMMM----- Recipe via Meal-Master (tm) v8.05\n      Title: T\n  Eat.\r\r\r\n  More.\n",
       {"Eat. ", "More."}},
  };
  for (const auto& c : kCases) {
    TextReadResult result = ReadMealMasterText(c.text);
    ASSERT_EQ(result.recipes.size(), 1u) << c.text;
    EXPECT_EQ(result.recipes[0].recipe.title, "T") << c.text;
    EXPECT_EQ(result.recipes[0].recipe.directions, c.directions) << c.text;
  }
}

TEST(ReadMealMasterTextTest, TextsAreCutToTheirFieldWidths) {
  std::string long_title(70, 't');
  std::string long_direction(90, 'w');
  // The joined strings are temporaries that the views in the list point to. They live until this
  // statement ends, and by then Lines has copied them.
  std::string text = Lines({
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: " + long_title,
      " Categories: Main dish, Cookies & Squares, A, , B, C, D",
      "      Yield: 2 Loaves of bread",
      Field("1", "c", "An ingredient text longer than twenty-eight"),
      "",
      "  " + long_direction,
      "MMMMM",
  });
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  const Recipe& recipe = result.recipes[0].recipe;
  // The 70 letters are cut to 60, and they come back as capitals like any title.
  EXPECT_EQ(recipe.title, std::string(60, 'T'));
  // The blank entry between the two commas is passed over and does not use up a place. After it B
  // and C still fit, and D would be the sixth, so it is dropped. "Cookies & Squares" is cut hard
  // at 11 characters, not at a word.
  EXPECT_EQ(recipe.categories,
            (std::vector<std::string>{"Main dish", "Cookies & S", "A", "B", "C"}));
  EXPECT_EQ(recipe.yield, 2);
  EXPECT_EQ(recipe.yield_unit, "Loaves of");  // "Loaves of " cut to 10, end blank dropped
  // The item text goes on in a continuation line, wrapped at a blank.
  ExpectIngredients(recipe.ingredients,
                    {{1.0, "c ", "An ingredient text longer"}, {0.0, "  ", "-than twenty-eight"}});
  // Unlike the title and the categories, a direction loses nothing: 90 letters without a blank
  // become lines of 75 and 15.
  EXPECT_EQ(recipe.directions,
            (std::vector<std::string>{std::string(75, 'w'), std::string(15, 'w')}));
}

// "None" and an empty value both give the single empty category. A yield is a leading whole number
// with the rest as its unit, so "4 .5 quarts" is 4 of ".5 quarts". The two labels differ when no
// word follows: "Yield: 12" has an empty unit, while "Servings:  8" gets "Servings", with or
// without blanks after the number.
TEST(ReadMealMasterTextTest, LabelValues) {
  const struct {
    std::string_view line;
    std::vector<std::string> categories;
    int yield;
    std::string yield_unit;
  } kCases[] = {
      {" Categories: None", {""}, 0, ""},
      {" Categories: ", {""}, 0, ""},
      {" Categories: Soups,Stews", {"Soups", "Stews"}, 0, ""},
      {"      Yield: 6 Servings", {""}, 6, "Servings"},
      {"      Yield: 4 .5 quarts", {""}, 4, ".5 quarts"},
      {"      Yield: 12", {""}, 12, ""},
      {"      Yield: 1 Batch", {""}, 1, "Batch"},
      {"      Yield: 99999 Cookies", {""}, 32767, "Cookies"},
      {"   Servings:  8", {""}, 8, "Servings"},
      {"   Servings: 10", {""}, 10, "Servings"},
      // A word after the number is the unit, cut to its field.
      {"   Servings: 42 pies", {""}, 42, "pies"},
      {"   Servings:  6 Small loaves", {""}, 6, "Small loav"},
      {"   Servings:  8   ", {""}, 8, "Servings"},
  };
  for (const auto& c : kCases) {
    // Each label line is set in a recipe that has a title, because one without would be skipped
    // and leave nothing to compare.
    std::string text = Lines(
        {"MMMMM----- Recipe via Meal-Master (tm) v8.05", "      Title: Labels", c.line, "MMMMM"});
    TextReadResult result = ReadMealMasterText(text);
    ASSERT_EQ(result.recipes.size(), 1u) << c.line;
    const Recipe& recipe = result.recipes[0].recipe;
    EXPECT_EQ(recipe.categories, c.categories) << c.line;
    EXPECT_EQ(recipe.yield, c.yield) << c.line;
    EXPECT_EQ(recipe.yield_unit, c.yield_unit) << c.line;
  }
}

// In this layout all fields stand two columns further right: the amount ends in column 9, the unit
// is in 11 and 12 and the text starts at 14. A colon in column 3 marks a line without an amount,
// which is read with quantity 0. "1. Scrub" has letters within the amount columns and so begins
// the directions.
TEST(ReadMealMasterTextTest, WideConvertedLayout) {
  std::string text = Lines({
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: Potato Salad",
      " ",
      "        6    potatoes -- 2 pounds",
      "        3 TB fresh parsley -- chopped",
      "      1/4 ts black pepper",
      "    1 1/2 ts sugar",
      "  :          bacon -- cooked",
      "  ",
      "  1. Scrub potatoes.",
      "MMMMM",
  });
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  // The unit keeps the case of the text, so "TB" is not turned into "tb".
  ExpectIngredients(result.recipes[0].recipe.ingredients,
                    {
                        {6.0, "  ", "potatoes -- 2 pounds"},
                        {3.0, "TB", "fresh parsley -- chopped"},
                        {0.25, "ts", "black pepper"},
                        {1.5, "ts", "sugar"},
                        {0.0, "  ", "bacon -- cooked"},
                    });
  EXPECT_EQ(result.recipes[0].recipe.directions, (std::vector<std::string>{"1. Scrub potatoes."}));
}

// The line "  1 1/2 cups" has a good amount in columns 1 to 7, but "cups" fills columns 9 to 12,
// where an ingredient has a two-character unit and then a blank. It starts the directions, and
// from there on even a well-formed ingredient line is text.
TEST(ReadMealMasterTextTest, DirectionsStartAtTheFirstLineThatIsNoIngredient) {
  std::string text = Lines({
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      "      Title: Ranges",
      Field("1-2", "tb", "Margarine"),
      Field("1-1 1/2", "c", "Mushrooms"),
      Field("", "", ";Pepper"),
      "  1 1/2 cups of it later.",
      Field("1", "c", "Looks like an ingredient"),
      "MMMMM",
  });
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  const Recipe& recipe = result.recipes[0].recipe;
  ExpectIngredients(recipe.ingredients, {
                                            {1.0, "tb", "Margarine"},
                                            {1.0, "c ", "Mushrooms"},
                                            {0.0, "  ", ";Pepper"},
                                        });
  // The flour-like line has six blanks before its amount. It loses two of them as a direction, so
  // four are left and its columns survive in the stored text.
  EXPECT_EQ(recipe.directions, (std::vector<std::string>{"1 1/2 cups of it later.",
                                                         "    1 c  Looks like an ingredient"}));
}

// A recipe around the given ingredient and direction lines.
std::string RecipeWith(std::initializer_list<std::string_view> ingredients,
                       std::initializer_list<std::string_view> directions) {
  // Header, title and a blank line come first, and a blank line parts the ingredients from the
  // directions. A test that turns an ingredient line into a direction will therefore find that
  // second blank line inside its directions, as an empty string.
  std::string text =
      Lines({"MMMMM----- Recipe via Meal-Master (tm) v8.05", "      Title: Fixture", " "});
  text += Lines(ingredients);
  text += Lines({" "});
  text += Lines(directions);
  return text + Lines({"MMMMM"});
}

// An amount field (columns 1-7) is blank, or holds a digit among nothing but
// digits, blanks and the marks "/", "." and "-"; a line whose field is
// neither is no ingredient but the first direction line.
TEST(ReadMealMasterTextTest, AmountFieldsMakeTheLineAnIngredientOrADirection) {
  // A digit is required, so "-" and ". -" fail although their marks are allowed, and one foreign
  // character spoils the field, as in "1,5". The byte 0xb5 and the digit after it are written as
  // two literals, because a hex escape would take the "1" as one more digit of its own.
  const struct {
    std::string amount;
    bool ingredient;
    double quantity;  // when an ingredient
  } kCases[] = {
      {"1", true, 1.0},
      {"12", true, 12.0},
      {"1/2", true, 0.5},
      {"1 1/2", true, 1.5},
      {"1.5", true, 1.5},
      {".5", true, 0.5},
      {"1-2", true, 1.0},
      {"-1", true, -1.0},
      {"1234567", true, 1234567.0},
      {"", true, 0.0},
      {"-", false, 0.0},
      {"/", false, 0.0},
      {". -", false, 0.0},
      {"1a", false, 0.0},
      {"a1", false, 0.0},
      {"1,5", false, 0.0},
      {"1+2", false, 0.0},
      {"\xb5"
       "1",
       false, 0.0},
      {"1*", false, 0.0},
      {"1/2:", false, 0.0},
  };
  for (const auto& c : kCases) {
    // Kept in a named string because the views passed to RecipeWith point into it and the
    // direction branch below compares against it.
    const std::string line = Field(c.amount, "c", "Flour");
    TextReadResult result = ReadMealMasterText(RecipeWith({line}, {"Stir."}));
    ASSERT_EQ(result.recipes.size(), 1u) << c.amount;
    const Recipe& recipe = result.recipes[0].recipe;
    // A refused amount must not be lost or read as 0. The whole line has to reappear, with its
    // amount, unit and text, as the first direction.
    if (c.ingredient) {
      ASSERT_EQ(recipe.ingredients.size(), 1u) << c.amount;
      EXPECT_EQ(recipe.ingredients[0].quantity, c.quantity) << c.amount;
      EXPECT_EQ(recipe.ingredients[0].unit, "c ") << c.amount;
      EXPECT_EQ(recipe.ingredients[0].text, "Flour") << c.amount;
      EXPECT_EQ(recipe.directions, std::vector<std::string>{"Stir."}) << c.amount;
    } else {
      EXPECT_TRUE(recipe.ingredients.empty()) << c.amount;
      // The line loses two blanks of indent; the blank line after it stays.
      EXPECT_EQ(recipe.directions, (std::vector<std::string>{line.substr(2), "", "Stir."}))
          << c.amount;
    }
  }
}

// Amounts that follow each other, alike in their first bytes or their
// length, again and again: each line's quantity is its own amount's.
TEST(ReadMealMasterTextTest, EachLineGetsTheQuantityOfItsOwnAmount) {
  // The order of the rows matters. "11/2" is 5.5 and must not be mixed up with "1/2" or "1 1/2",
  // "1.25" and "1.5" share a beginning, and the last two rows differ only in their seventh
  // character. Values repeat after others have come between, so a quantity carried over from an
  // earlier line would show.
  const struct {
    std::string amount;
    double quantity;
  } kCases[] = {
      {"1", 1.0},
      {"11", 11.0},
      {"1/2", 0.5},
      {"1/3", Single(1.0 / 3)},
      {"11/2", 5.5},
      {"1 1/2", 1.5},
      {"1", 1.0},
      {"1/2", 0.5},
      {"2 1/2", 2.5},
      {"1.25", 1.25},
      {"1.5", 1.5},
      {"1.5", 1.5},
      {"1 1/4", 1.25},
      {"1 1/2", 1.5},
      {"111", 111.0},
      {"1-2", 1.0},
      {"1", 1.0},
      {"", 0.0},
      {"3/4", 0.75},
      {"1234567", 1234567.0},
      {"1234566", 1234566.0},
  };
  std::vector<std::string> lines;
  std::vector<ExpectedIngredient> expected;
  for (const auto& c : kCases) {
    // Both lists grow together, so the size taken before each push is the same number and the item
    // texts match row by row.
    lines.push_back(Field(c.amount, "c", "Item " + std::to_string(lines.size())));
    expected.push_back({c.quantity, "c ", "Item " + std::to_string(expected.size())});
  }
  // A line of the amount alone, shorter than the others.
  lines.push_back("      7");
  expected.push_back({7.0, "  ", ""});
  std::string text =
      Lines({"MMMMM----- Recipe via Meal-Master (tm) v8.05", "      Title: Amounts", " "});
  for (const std::string& line : lines) text += line + "\r\n";
  text += Lines({" ", "Stir.", "MMMMM"});
  // Twice: the second reading finds the amounts read before.
  for (int reading = 0; reading < 2; ++reading) {
    TextReadResult result = ReadMealMasterText(text);
    ASSERT_EQ(result.recipes.size(), 1u) << reading;
    ExpectIngredients(result.recipes[0].recipe.ingredients, expected);
  }
}

// The closing dashes are removed when nothing but blanks comes after them. With a tab at the end
// they no longer close the line and stay in the name, while the blank before the name still goes.
// The last row has 28 letters, which just fills the text field, so one heading is enough.
TEST(ReadMealMasterTextTest, HeadingNamesLoseTrailingBlanksBeforeTheirDashes) {
  const struct {
    std::string heading;
    std::string name;
  } kCases[] = {
      {"MMMMM-----FILLING-------- ", "FILLING"},
      {"MMMMM-----------------------SAUCE---------------------   ", "SAUCE"},
      {"-------------------------------GRAVY------------------------------- ", "GRAVY"},
      {"MMMMM----- FOR THE TOP -----\t", "FOR THE TOP -----\t"},  // a tab is no blank
      {"MMMMM-----CRUST-----", "CRUST"},
      {"MMMMM-----" + std::string(28, 'N') + "-----", std::string(28, 'N')},
  };
  for (const auto& c : kCases) {
    TextReadResult result =
        ReadMealMasterText(RecipeWith({c.heading, Field("1", "c", "Flour")}, {"  Mix."}));
    ASSERT_EQ(result.recipes.size(), 1u) << c.heading;
    ExpectIngredients(result.recipes[0].recipe.ingredients,
                      {{30000.0, "  ", c.name}, {1.0, "c ", "Flour"}});
  }
}

// A heading name longer than the 28 characters of an ingredient text is
// kept whole, wrapped at blanks into heading lines.
TEST(ReadMealMasterTextTest, LongHeadingNamesAreWrappedIntoSeveralHeadings) {
  // "FOR THE CHOCOLATE GANACHE" has 25 characters and " AND" would make 29, one over the field, so
  // the break falls before it. A name without blanks is cut at 28.
  const struct {
    std::string heading;
    std::vector<std::string> names;
  } kCases[] = {
      {"MMMMM-----FOR THE CHOCOLATE GANACHE AND THE FROSTING-----",
       {"FOR THE CHOCOLATE GANACHE", "AND THE FROSTING"}},
      {"-----" + std::string(30, 'X') + "-----", {std::string(28, 'X'), "XX"}},
  };
  for (const auto& c : kCases) {
    TextReadResult result =
        ReadMealMasterText(RecipeWith({c.heading, Field("1", "c", "Flour")}, {"  Mix."}));
    ASSERT_EQ(result.recipes.size(), 1u) << c.heading;
    std::vector<ExpectedIngredient> expected;
    // Each part is a full heading with quantity 30000 and has no "-" in front, unlike the
    // continuation of an item text.
    for (const std::string& name : c.names) expected.push_back({30000.0, "  ", name});
    expected.push_back({1.0, "c ", "Flour"});
    ExpectIngredients(result.recipes[0].recipe.ingredients, expected);
  }
}

// An item text longer than the 28 characters of its field goes on in
// continuation lines: "-" and the rest, at most 27 characters, wrapped at
// blanks; a word longer than a line is cut.
TEST(ReadMealMasterTextTest, LongIngredientTextsGoOnInContinuationLines) {
  // Words of nine letters show the two limits. Two of them and a blank make 19 characters and
  // three make 29, which is over the 28 of the first line and over the 27 that a continuation has
  // after its "-". So each line takes two words.
  const std::string words =
      "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff "
      "ggggggggg hhhhhhhhh";  // 79 characters
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } kCases[] = {
      {std::string(28, 'x'), {std::string(28, 'x')}},
      {"abcdefghijklmnopqrstuvwxyz0123456789", {"abcdefghijklmnopqrstuvwxyz01", "-23456789"}},
      {"Beef, cut into strips about one inch long",
       {"Beef, cut into strips about", "-one inch long"}},
      // The blank at index 28 ends the first line at 28 characters.
      {std::string(28, 'y') + " rest", {std::string(28, 'y'), "-rest"}},
      {words,
       {"aaaaaaaaa bbbbbbbbb", "-ccccccccc ddddddddd", "-eeeeeeeee fffffffff",
        "-ggggggggg hhhhhhhhh"}},
      {std::string(60, 'z'), {std::string(28, 'z'), "-" + std::string(27, 'z'), "-zzzzz"}},
  };
  for (const auto& c : kCases) {
    // The second ingredient shows where the continuation lines go: directly after their own item
    // and before "Water".
    TextReadResult result =
        ReadMealMasterText(RecipeWith({Field("2", "tb", c.text), Field("1", "c", "Water")}, {}));
    ASSERT_EQ(result.recipes.size(), 1u) << c.text;
    std::vector<ExpectedIngredient> expected = {{2.0, "tb", c.lines[0]}};
    // Only the first line carries the amount and the unit. The others have quantity 0 and a blank
    // unit, so adding up the entries would not count the item twice.
    for (std::size_t i = 1; i < c.lines.size(); ++i) expected.push_back({0.0, "  ", c.lines[i]});
    expected.push_back({1.0, "c ", "Water"});
    ExpectIngredients(result.recipes[0].recipe.ingredients, expected);
    ExpectWithinRecordLimits(result.recipes[0].recipe);
  }
}

// The continuation "-temperature" has to stay in the right column, between Butter and Salt. Put in
// at the row where the long text stands, it would fall among the left entries. "Butter, softened
// at room" is 24 characters, and the next word would make 36.
TEST(ReadMealMasterTextTest, LongRightColumnTextGoesOnInItsColumn) {
  const std::string butter = Field("2", "tb", "Butter, softened at room temperature");
  TextReadResult result = ReadMealMasterText(
      RecipeWith({TwoColumns(Field("1", "c", "Rice"), butter),
                  TwoColumns(Field("3", "c", "Water"), Field("1", "ts", "Salt"))},
                 {"  Cook."}));
  ASSERT_EQ(result.recipes.size(), 1u);
  ExpectIngredients(result.recipes[0].recipe.ingredients,
                    {
                        {1.0, "c ", "Rice"},
                        {3.0, "c ", "Water"},
                        {2.0, "tb", "Butter, softened at room"},
                        {0.0, "  ", "-temperature"},
                        {1.0, "ts", "Salt"},
                    });
}

// Only when even continuation lines cannot fit the 100 slots is the recipe
// skipped, its title in the reason.
TEST(ReadMealMasterTextTest, RecipeWhoseLongTextsDoNotFitIsSkippedWithItsTitle) {
  // "Carrots, peeled and cut into" is exactly 28 characters, so the rest becomes "-thin sticks".
  const std::string long_text = "Carrots, peeled and cut into thin sticks";  // two lines each
  std::vector<std::string> lines = {"MMMMM----- Recipe via Meal-Master (tm) v8.05",
                                    "      Title: Carrot Feast"};
  // 50 items of two lines each make 100 ingredient lines. The limit counts the lines after
  // wrapping, not those in the text, which are only 50.
  for (int i = 0; i < 50; ++i) lines.push_back(Field("1", "lb", long_text));
  lines.push_back("");
  lines.push_back("  Cook them all.");
  lines.push_back("MMMMM");
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  TextReadResult result = ReadMealMasterText(text);
  EXPECT_TRUE(result.recipes.empty());
  ASSERT_EQ(result.skipped.size(), 1u);
  EXPECT_EQ(result.skipped[0].reason,
            std::string(kTooLargeReason) + " (100 ingredient and 1 direction lines): CARROT FEAST");

  // With one line fewer it fits.
  lines.erase(lines.begin() + 2);
  text.clear();
  for (const std::string& line : lines) text += line + "\r\n";
  result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  EXPECT_EQ(result.recipes[0].recipe.ingredients.size(), 98u);
  EXPECT_EQ(result.recipes[0].recipe.ingredients[1].text, "-thin sticks");
}

// After the ingredient block only lines in the block's own column layout
// are ingredients; the first line with an amount or a unit decides it.
TEST(ReadMealMasterTextTest, IngredientsKeepTheColumnLayoutOfTheBlockAbove) {
  // Read with the wide columns this is a complete ingredient: "2-2 1/2" ends in column 9, "tb" is
  // in 11 and 12, and the text starts at 14. Only the standard layout of the block above shows
  // that it is a sentence.
  const std::string wide_line =
      "  2-2 1/2 tb very cold water The low-calorie rice pudding flan is so";
  // The `ingredients` field counts entries only, since which lines were taken is clear from what
  // is left in `directions`. In the last row "Salt" has neither amount nor unit, so the layout is
  // still open and the wide pepper line after it counts as an ingredient.
  const struct {
    std::string_view name;
    std::vector<std::string> lines;
    std::size_t ingredients;
    std::vector<std::string> directions;
  } kCases[] = {
      {"wide-looking direction after a standard block",
       {Field("1/4", "c", "Cake flour"), " ", wide_line, "  delicious by itself."},
       1,
       {wide_line.substr(2), "delicious by itself."}},
      {"wide mark after a standard block",
       {Field("1", "c", "Flour"), " ", "  :          bacon", "  Stir."},
       1,
       {":          bacon", "Stir."}},
      {"standard line after a wide block",
       {"        3 TB fresh parsley", " ", Field("1", "c", "Flour"), "  Stir."},
       1,
       {"    1 c  Flour", "Stir."}},
      {"standard blocks go on",
       {Field("1", "c", "Flour"), "", Field("", "", "-sifted"), Field("2", "ts", "Salt"), " ",
        "  Stir."},
       3,
       {"Stir."}},
      {"wide blocks go on",
       {"        3 TB fresh parsley", "  :          chopped", " ", "    1 1/2 ts sugar", "  Stir."},
       3,
       {"Stir."}},
      {"lines without amount and unit do not decide",
       {Field("", "", "Salt"), "      1/4 ts black pepper", "  Stir."},
       2,
       {"Stir."}},
  };
  for (const auto& c : kCases) {
    std::string text =
        Lines({"MMMMM----- Recipe via Meal-Master (tm) v8.05", "      Title: T", " "});
    for (const std::string& line : c.lines) text += line + "\r\n";
    text += "MMMMM\r\n";
    TextReadResult result = ReadMealMasterText(text);
    ASSERT_EQ(result.recipes.size(), 1u) << c.name;
    EXPECT_EQ(result.recipes[0].recipe.ingredients.size(), c.ingredients) << c.name;
    EXPECT_EQ(result.recipes[0].recipe.directions, c.directions) << c.name;
  }
}

// 0x14 ends a paragraph: the text before it, then an empty line.
TEST(ReadMealMasterTextTest, ParagraphMarkIsKeptAsAnEmptyLine) {
  // A mark with no text before it adds one empty line, not two; that holds for a mark alone on its
  // line and for the second of two in a row. Blanks before a mark are trimmed. The blank after one
  // stays, because the indent is taken off only at the start of a line in the text.
  const struct {
    std::vector<std::string> lines;
    std::vector<std::string> directions;
  } kCases[] = {
      {{"  One.\x14Two."}, {"One.", "", "Two."}},
      {{"  One.\x14", "  Two."}, {"One.", "", "Two."}},
      {{"  One.", "\x14", "  Two."}, {"One.", "", "Two."}},
      {{"  One.\x14\x14Two."}, {"One.", "", "", "Two."}},
      {{"  One. \x14 Two."}, {"One.", "", " Two."}},
      // Empty lines before the first and after the last text are dropped.
      {{"  \x14One.\x14"}, {"One."}},
  };
  for (const auto& c : kCases) {
    std::string text = Lines({"MMMMM----- Recipe via Meal-Master (tm) v8.05", "      Title: T",
                              Field("1", "c", "Tea"), " "});
    for (const std::string& line : c.lines) text += line + "\r\n";
    text += "MMMMM\r\n";
    TextReadResult result = ReadMealMasterText(text);
    ASSERT_EQ(result.recipes.size(), 1u) << c.lines[0];
    EXPECT_EQ(result.recipes[0].recipe.directions, c.directions) << c.lines[0];
  }
}

// A heading in the directions wider than a direction line (75 characters)
// keeps its one line: its dash runs are shortened, the longer one first.
TEST(ReadMealMasterTextTest, WideHeadingInTheDirectionsLosesDashesInsteadOfWrapping) {
  const std::string d = "-";
  auto dashes = [](std::size_t n) { return std::string(n, '-'); };
  // Worked through: 40 dashes, NOTES and 36 dashes are 81 characters, 6 too many. The left run
  // goes from 40 to 36, then each side loses one more, giving 35 + 5 + 35 = 75. With 72 letters
  // there is room for 3 dashes, left as 2 and 1. Beside 74 letters a dash on each side would make
  // 76, so that line is wrapped. Blanks at the end do not count towards the width.
  const struct {
    std::string line;
    std::vector<std::string> directions;
  } kCases[] = {
      {"MMMMM" + dashes(30) + " section " + dashes(32),  // 76 characters
       {"MMMMM" + dashes(30) + " section " + dashes(31)}},
      {dashes(35) + "NOTES" + dashes(40), {dashes(35) + "NOTES" + dashes(35)}},
      {dashes(40) + "NOTES" + dashes(36), {dashes(35) + "NOTES" + dashes(35)}},
      {dashes(38) + "TIP" + dashes(38) + "  ", {dashes(36) + "TIP" + dashes(36)}},
      {dashes(80), {dashes(75)}},
      {"MMMMM" + dashes(35) + "NOTES" + dashes(30), {"MMMMM" + dashes(35) + "NOTES" + dashes(30)}},
      {dashes(5) + std::string(72, 'x') + dashes(5), {dashes(2) + std::string(72, 'x') + d}},
      // A line that begins with dashes but has none after its text, and a
      // name too long for any dashes, are wrapped like any other line.
      {dashes(5) + " " + std::string(67, 'w') + " end",
       {dashes(5) + " " + std::string(67, 'w'), "end"}},
      {dashes(5) + std::string(74, 'x') + dashes(5),
       {dashes(5) + std::string(70, 'x'), std::string(4, 'x') + dashes(5)}},
  };
  for (const auto& c : kCases) {
    // The line stands after "Steep." because by then the directions have begun. Directly after the
    // ingredients it would be read as an ingredient heading.
    TextReadResult result =
        ReadMealMasterText(RecipeWith({Field("1", "c", "Tea")}, {"  Steep.", c.line, "  Pour."}));
    ASSERT_EQ(result.recipes.size(), 1u) << c.line;
    std::vector<std::string> expected = {"Steep."};
    expected.insert(expected.end(), c.directions.begin(), c.directions.end());
    expected.push_back("Pour.");
    EXPECT_EQ(result.recipes[0].recipe.directions, expected) << c.line;
  }
}

TEST(ReadMealMasterTextTest, DosEndOfFileAndMissingLineEnd) {
  // The 0x1A follows the end line directly, with no line end between them, and "MMMMM" must still
  // end the recipe and not become a direction.
  std::string text =
      "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n"
      "      Title: Short\r\n"
      "  Eat.\r\n"
      "MMMMM\x1a";
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  EXPECT_EQ(result.recipes[0].recipe.directions, (std::vector<std::string>{"Eat."}));

  // Here the 0x1A stands alone on the last line of a recipe that has no end line. It must not add
  // a direction.
  TextReadResult unended = ReadMealMasterText(
      "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n      Title: Short\r\n  Eat.\r\n\x1a");
  ASSERT_EQ(unended.recipes.size(), 1u);
  EXPECT_EQ(unended.recipes[0].recipe.directions, (std::vector<std::string>{"Eat."}));
}

// Our export of a recipe, written out by hand from the export's rules: line
// 0 the header, a single blank, the labels, an empty line, the ingredient
// lines (quantity text right-aligned in 7, unit code, text; a heading as
// "-----" + text + "=" to 40), an empty line, the directions as stored, the
// "Via:" line and "MMMMM".
const std::vector<std::string_view> kOwnExport = {
    "----- Meal-Master(tm) format via KOBU_E 1.00 (recipe robot)",
    " ",
    "    Title: CHILI  BEANS",
    "Categories: , Beef",
    "    Yield: 4 Servings",
    "",
    "-----SAUCE==============================",
    "  1 1/2 lb Beans",
    "   .187 c  Flour",
    "345 1/2 ts Salt",
    "      2    ",
    "           -(soaked)",
    "",
    "Soak the beans.",
    "",
    "   Cook slowly; a line: with a colon.",
    "Via: KOBU_E , 01-02-2025",
    "MMMMM",
};

// Some rules differ from those for other headers. The empty category before the comma is kept,
// where a blank entry was passed over above. Directions keep their whole indent, so the three
// blanks before "Cook" all stay, and the "Via:" line is not among them. The dashes and equals
// signs around SAUCE are gone, and ".187" is again 3/16.
void ExpectOwnExportRecipe(const Recipe& recipe) {
  EXPECT_EQ(recipe.title, "CHILI  BEANS");
  EXPECT_EQ(recipe.categories, (std::vector<std::string>{"", "Beef"}));
  EXPECT_EQ(recipe.yield, 4);
  EXPECT_EQ(recipe.yield_unit, "Servings");
  ExpectIngredients(recipe.ingredients, {
                                            {30000.0, "  ", "SAUCE"},
                                            {1.5, "lb", "Beans"},
                                            {0.1875, "c ", "Flour"},
                                            {345.5, "ts", "Salt"},
                                            {2.0, "  ", ""},
                                            {0.0, "  ", "-(soaked)"},
                                        });
  EXPECT_EQ(recipe.directions, (std::vector<std::string>{"Soak the beans.", "",
                                                         "   Cook slowly; a line: with a colon."}));
}

TEST(ReadMealMasterTextTest, ReadsOurOwnExportByPosition) {
  std::string text = "Hello, here is your recipe.\r\n";
  for (std::string_view line : kOwnExport) text += std::string(line) + "\r\n";
  text += "\r\n--- the message trailer\r\n";
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  EXPECT_TRUE(result.skipped.empty());
  EXPECT_EQ(result.recipes[0].line_number, 2u);
  ExpectOwnExportRecipe(result.recipes[0].recipe);
}

TEST(ReadMealMasterTextTest, ReadsOurOwnExportForGatewayMail) {
  std::string text =
      "To preserve MM spacing in Internet Email, every line is prefixed by a semicolon.\r\n\r\n";
  // The semicolon stands before the header too, so the header has to be recognised behind it.
  // Empty lines get one as well and must still count as empty.
  for (std::string_view line : kOwnExport) text += ";" + std::string(line) + "\r\n";
  text += "\r\n--- the message trailer\r\n";
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  EXPECT_EQ(result.recipes[0].line_number, 3u);
  ExpectOwnExportRecipe(result.recipes[0].recipe);
}

// The two empty lines are the ones before the ingredients and before the directions, with nothing
// between them. The yield follows its colon without a blank and is negative, and the blank after
// it is not taken as a unit.
TEST(ReadMealMasterTextTest, OwnExportWithoutIngredientsOrDirections) {
  std::string text = Lines({
      "----- Meal-Master(tm) format via KOBU_E 1.00",
      " ",
      "    Title: PLAIN",
      "Categories: Misc",
      "    Yield:-1 ",
      "",
      "",
      "Via: KOBU_E , 01-02-2025",
      "MMMMM",
  });
  TextReadResult result = ReadMealMasterText(text);
  ASSERT_EQ(result.recipes.size(), 1u);
  const Recipe& recipe = result.recipes[0].recipe;
  EXPECT_EQ(recipe.title, "PLAIN");
  EXPECT_EQ(recipe.categories, (std::vector<std::string>{"Misc"}));
  EXPECT_EQ(recipe.yield, -1);
  EXPECT_EQ(recipe.yield_unit, "");
  EXPECT_TRUE(recipe.ingredients.empty());
  // No directions means an empty list here, not a list with one empty string as for the
  // categories.
  EXPECT_TRUE(recipe.directions.empty());
}

// A text to damage: every form the reader knows, in one file.
std::string MixedText() {
  std::string text = Lines({
      "MMMMM----- Recipe via Meal-Master (tm) v8.05",
      " ",
      "      Title: Apricot Chutney",
      " Categories: Sauces, Preserves",
      "      Yield: 4 Cups",
      "MMMMM-----------------------FRUIT-------------------------",
      TwoColumns(Field("1 1/2", "lb", "Dried apricots"), Field("", "", "-(quartered)")),
      "        3 TB fresh parsley -- chopped",
      "  Put the fruit\x14 in a pan.",
      "MMMMM",
      "---------- Recipe via Meal-Master (tm) v7.04",
      "   Servings:  8",
      "      Title: Soup",
      "-----",
  });
  // The third recipe is our own export with the semicolon in front of its lines, so the damage
  // also reaches the prefix and the fields read by position.
  for (std::string_view line : kOwnExport) text += ";" + std::string(line) + "\r\n";
  return text;
}

TEST(ReadMealMasterTextTest, SurvivesEveryTruncationAndDamagedByte) {
  std::string text = MixedText();
  // Makes sure first that the undamaged text holds three readable recipes. The loops below would
  // prove little on a text that was already broken.
  ASSERT_EQ(ReadMealMasterText(text).recipes.size(), 3u);
  // The lengths run from 0, an empty text, to the full size. Cutting the end off cannot add a
  // header, hence at most three recipes and skips together.
  for (std::size_t length = 0; length <= text.size(); ++length) {
    TextReadResult result = ReadMealMasterText(std::string_view(text).substr(0, length));
    EXPECT_LE(result.recipes.size() + result.skipped.size(), 3u) << length;
    for (const ParsedRecipe& parsed : result.recipes) ExpectWithinRecordLimits(parsed.recipe);
  }
  // Every byte in turn replaced by bytes the reader gives meaning to.
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (char byte : {'\0', '\n', '\x14', '\x1a', ';', '-', '/', 'M', '\xff'}) {
      // Starts from the undamaged text each time, so one byte is changed at a time. The number of
      // recipes is not checked here, because a changed byte can destroy a header or an end line;
      // the limits must hold for whatever is read.
      std::string damaged = text;
      damaged[i] = byte;
      TextReadResult result = ReadMealMasterText(damaged);
      for (const ParsedRecipe& parsed : result.recipes) ExpectWithinRecordLimits(parsed.recipe);
    }
  }
}

TEST(ReadMealMasterTextTest, SurvivesRandomBytesAroundHeaders) {
  // The fixed seed gives the same 300 texts on each run, so a failing round can be repeated.
  std::uint32_t state = 12345;
  auto next = [&state]() {
    // Unsigned arithmetic wraps at 32 bits, which the generator depends on. The byte is taken from
    // bits 16 to 23, because the lowest bits of such a generator repeat after very few steps.
    state = state * 1103515245u + 12345u;
    return static_cast<unsigned char>(state >> 16);
  };
  const std::string_view kPieces[] = {
      "MMMMM----- Meal-Master\n",
      "----- Meal-Master(tm) format via KOBU_E\n",
      "Title: x\n",
      "\n",
      "      1 c  ",
      "MMMMM\n",
      "-----\n",
      ";",
      "    Yield:",
      "1 1/2",
      "\x14",
      " ",
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    int pieces = next() % 60;
    for (int p = 0; p < pieces; ++p) {
      // About half of the pieces are fragments the reader gives meaning to. Purely random bytes
      // would hardly ever form a header, and the code behind it would stay untested. The other
      // half are runs of 0 to 89 random bytes.
      if (next() % 2 == 0) {
        text += kPieces[next() % std::size(kPieces)];
      } else {
        int count = next() % 90;
        for (int k = 0; k < count; ++k) text += static_cast<char>(next());
      }
    }
    TextReadResult result = ReadMealMasterText(text);
    for (const ParsedRecipe& parsed : result.recipes) ExpectWithinRecordLimits(parsed.recipe);
    for (const SkippedRecipe& skipped : result.skipped) EXPECT_FALSE(skipped.reason.empty());
  }
}

// The real collections beside the project: every recipe the header lines
// announce is read, none is skipped.
TEST(ReadMealMasterTextTest, RealCollections) {
  KOBU_SKIP_WITHOUT_RECIPE_CORPUS();
  const struct {
    std::string_view file;
    std::size_t recipes;
  } kCases[] = {
      {"0222-1.TXT", 110},
      {"31000.mmf", 132},
      {"mealmaster.mmf", 5},
      {"mealmaster_2_col.mmf", 1},
  };
  for (const auto& c : kCases) {
    std::string content = ReadFile(HostFileSystem(), testing::RecipeCorpusDirectory() / c.file);
    std::size_t headers = 0;
    // The headers are counted apart from the reading. If a collection itself differs from the
    // table, this count fails too; if only the reader loses a recipe, the count still agrees.
    for (std::string_view line : SplitLines(content)) headers += IsRecipeHeader(line) ? 1 : 0;
    EXPECT_EQ(headers, c.recipes) << c.file;
    TextReadResult result = ReadMealMasterText(content);
    EXPECT_EQ(result.recipes.size(), c.recipes) << c.file;
    for (const SkippedRecipe& skipped : result.skipped) {
      // Records the failure and goes on, so that one run lists all the skipped recipes with their
      // lines.
      ADD_FAILURE() << c.file << " line " << skipped.line_number << ": " << skipped.reason;
    }
    for (const ParsedRecipe& parsed : result.recipes) ExpectWithinRecordLimits(parsed.recipe);
  }
}

// The first recipe of the two-column collection, as its lines show it: the
// left column (13 entries) before the right one.
TEST(ReadMealMasterTextTest, RealTwoColumnRecipeInColumnOrder) {
  KOBU_SKIP_WITHOUT_RECIPE_CORPUS();
  std::string content = ReadFile(HostFileSystem(), testing::RecipeCorpusDirectory() / "0222-1.TXT");
  TextReadResult result = ReadMealMasterText(content);
  ASSERT_FALSE(result.recipes.empty());
  const Recipe& recipe = result.recipes[0].recipe;
  EXPECT_EQ(recipe.title, "HEARTY RUSSIAN BEET SOUP");
  EXPECT_EQ(recipe.categories, (std::vector<std::string>{"Soups"}));
  EXPECT_EQ(recipe.yield, 8);
  // Stops the test unless there are 26 entries, since index 25 is read below. Indexes 0 to 12 are
  // the left column and 13 to 25 the right one, so the change from 12 to 13 is where a wrong
  // column order would show.
  ASSERT_EQ(recipe.ingredients.size(), 26u);
  EXPECT_EQ(recipe.ingredients[0].text, "Navy beans, dry");
  EXPECT_EQ(recipe.ingredients[12].text, "Beets for soup");
  EXPECT_EQ(recipe.ingredients[13].text, "Small beets");
  EXPECT_EQ(recipe.ingredients[17].text, "Into eighths");
  EXPECT_EQ(recipe.ingredients[17].quantity, 0.0);
  EXPECT_EQ(recipe.ingredients[25].text, "Sour cream (opt)");
  EXPECT_EQ(recipe.ingredients[25].quantity, 0.5);
}

// ---------------------------------------------------------------------------
// Large texts, read in pieces

// Recipe `n` of a long text, in one of several forms (gateway prefixes, the
// dash family, no end line, no title, too many lines, two columns).
std::string VariedRecipe(int n) {
  const std::string number = std::to_string(n);
  std::vector<std::string> lines;
  // Form 0 has no end line, 1 adds categories, 2 uses dash lines, 3 has no yield, 4 has no title,
  // 5 has too many lines and 6 has two columns. Forms 4 and 5 are skipped by the reader. The
  // semicolon prefix depends on n % 10 instead, and as 7 and 10 share no factor it meets each form
  // within 70 values of n.
  const int form = n % 7;
  const bool dashes = form == 2;
  lines.push_back(dashes ? "----- Recipe via Meal-Master (tm) v8.05"
                         : "MMMMM----- Recipe via Meal-Master (tm) v8.05");
  if (form != 4) lines.push_back("      Title: Dish " + number);
  if (form == 1) lines.push_back(" Categories: Soups, Main dish");
  if (form != 3) lines.push_back("      Yield: " + std::to_string(n % 12) + " Servings");
  lines.emplace_back("");
  // Gives 3 to 11 rows, and form 6 has two entries in each, so up to 22. With the 2 to 6
  // directions of the other forms that stays far below the limit.
  for (int i = 0; i < 3 + n % 9; ++i) {
    std::string field =
        Field(std::to_string(i + 1), "ts", "item " + number + "/" + std::to_string(i));
    lines.push_back(form == 6 ? TwoColumns(field, Field("1/2", "c", "right " + number)) : field);
  }
  lines.emplace_back("");
  // 120 directions are too many for one recipe whatever the number of ingredients, so form 5 is
  // skipped for its size.
  const int directions = form == 5 ? 120 : 2 + n % 5;
  for (int i = 0; i < directions; ++i) {
    lines.push_back("  Stir pot " + number + " for " + std::to_string(i) + " minutes.");
  }
  if (form != 0) lines.push_back(dashes ? "-----" : "MMMMM");  // form 0: no end line
  std::string text;
  for (const std::string& line : lines) {
    if (n % 10 == 9) text += ';';  // a reply for gateway mail
    text += line;
    text += "\r\n";
  }
  return text;
}

void ExpectSameRecipe(const ParsedRecipe& actual, const ParsedRecipe& expected,
                      const std::string& label) {
  EXPECT_EQ(actual.recipe.title, expected.recipe.title) << label;
  EXPECT_EQ(actual.recipe.categories, expected.recipe.categories) << label;
  EXPECT_EQ(actual.recipe.yield, expected.recipe.yield) << label;
  EXPECT_EQ(actual.recipe.yield_unit, expected.recipe.yield_unit) << label;
  ASSERT_EQ(actual.recipe.ingredients.size(), expected.recipe.ingredients.size()) << label;
  for (std::size_t i = 0; i < expected.recipe.ingredients.size(); ++i) {
    EXPECT_EQ(actual.recipe.ingredients[i].quantity, expected.recipe.ingredients[i].quantity)
        << label;
    EXPECT_EQ(actual.recipe.ingredients[i].unit, expected.recipe.ingredients[i].unit) << label;
    EXPECT_EQ(actual.recipe.ingredients[i].text, expected.recipe.ingredients[i].text) << label;
  }
  EXPECT_EQ(actual.recipe.directions, expected.recipe.directions) << label;
  // The encoded records are compared as well, byte for byte, so a difference that the fields above
  // do not show would still be found.
  EXPECT_EQ(actual.records.records, expected.records.records) << label;
}

TEST(ReadMealMasterTextTest, ALongTextReadsAsItsRecipesReadAlone) {
  // Header lines are placed just before, at and just after piece
  // boundaries, and recipes across them, with junk lines between recipes.
  // Line numbers are those of the header lines in the whole text.
  std::string text;
  std::vector<std::string> alone;        // each recipe's own text
  std::vector<std::size_t> header_line;  // its header's line in `text`
  // The next multiple of kTextPieceBytes near which a header is to be placed.
  std::size_t boundary = kTextPieceBytes;
  // The first three offsets put the header's first byte just before, at and just after the
  // boundary. With -700 and -60 the header comes earlier, so that the recipe's own lines can run
  // across it.
  const long kOffsets[] = {-1, 0, 1, -700, -60};
  for (int n = 0; text.size() < 6 * kTextPieceBytes; ++n) {
    std::string recipe = VariedRecipe(n);
    const long offset = kOffsets[n % 5];
    // Computed as a signed number because the offset can be negative and is compared with the text
    // size below.
    const long target = static_cast<long>(boundary) + offset;
    // True when the recipe, added now, would end less than 100 bytes before the target or beyond
    // it. Junk then fills the gap so that the header starts exactly at the target. If the text is
    // already past the target, no junk is added, but the boundary still moves on.
    if (static_cast<long>(text.size() + recipe.size()) > target - 100) {
      if (static_cast<long>(text.size()) < target) {
        // At least 1, because the text is shorter than the target here. So length - 1 cannot wrap,
        // and the junk line with its LF has exactly `length` bytes.
        const std::size_t length = static_cast<std::size_t>(target) - text.size();
        // Not a header: skipped, or a direction line of a recipe without
        // an end line, in the whole text as in that recipe's own.
        const std::string junk = std::string(length - 1, 'j') + "\n";
        text += junk;
        // The junk belongs to the recipe before it in both readings. It changes that recipe when
        // there is no end line, so its own text must contain it too.
        if (!alone.empty()) alone.back() += junk;
      }
      boundary += kTextPieceBytes;
    }
    header_line.push_back(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    text += recipe;
    // Moved last, because the line above still copies from `recipe`.
    alone.push_back(std::move(recipe));
  }

  std::vector<std::string> events;
  std::vector<ParsedRecipe> recipes;
  ReadMealMasterText(
      text,
      [&](ParsedRecipe&& parsed) {
        events.push_back("recipe@" + std::to_string(parsed.line_number));
        recipes.push_back(std::move(parsed));
      },
      [&](SkippedRecipe&& skipped) {
        events.push_back(skipped.reason + "@" + std::to_string(skipped.line_number));
      });

  std::vector<std::string> expected_events;
  std::vector<ParsedRecipe> expected_recipes;
  for (std::size_t n = 0; n < alone.size(); ++n) {
    TextReadResult own = ReadMealMasterText(alone[n]);
    // Each text has one header, so it must give exactly one recipe or one skip. That keeps `alone`
    // and `header_line` in step with the events.
    ASSERT_EQ(own.recipes.size() + own.skipped.size(), 1u) << alone[n];
    const std::string at = "@" + std::to_string(header_line[n]);
    if (own.recipes.empty()) {
      expected_events.push_back(own.skipped[0].reason + at);
    } else {
      expected_events.push_back("recipe" + at);
      expected_recipes.push_back(std::move(own.recipes[0]));
    }
  }
  // Checks the kind, the order and the line number of all the events at once. After it the recipes
  // of both lists correspond by index, so the loop needs to compare only their contents.
  ASSERT_EQ(events, expected_events);
  ASSERT_EQ(recipes.size(), expected_recipes.size());
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    ExpectSameRecipe(recipes[i], expected_recipes[i], "recipe " + std::to_string(i));
  }
}

TEST(ReadMealMasterTextTest, AReaderUsedAgainKeepsNothingOfTheTextsBefore) {
  // The second text's recipes are read into the objects that held the first
  // text's longer ones, which had categories, yields and more lines.
  std::string rich;
  // n * 7 + 6 leaves 6 when divided by 7, so all of these are two-column recipes with a yield and
  // many ingredients.
  for (int n = 0; rich.size() < 3 * kTextPieceBytes; ++n) rich += VariedRecipe(n * 7 + 6);
  // 3, 10 and 24 all leave 3 when divided by 7, the form without a yield line. A yield left over
  // from a recipe of the first text would therefore show up here.
  const std::string plain = VariedRecipe(3) + VariedRecipe(10) + VariedRecipe(24);
  // A const reference makes its address a const pointer like that of `plain`. The list in the loop
  // needs one common pointer type.
  const std::string& rich_text = rich;
  MealMasterTextReader reader;
  // The texts alternate, so the reader goes from long to short and back again, and the second
  // round starts with whatever the first one left.
  for (const std::string* text : {&rich_text, &plain, &rich_text, &plain}) {
    std::vector<ParsedRecipe> recipes;
    reader.Read(
        *text, [&](ParsedRecipe&& parsed) { recipes.push_back(std::move(parsed)); },
        [](SkippedRecipe&&) {});
    TextReadResult fresh = ReadMealMasterText(*text);
    ASSERT_EQ(recipes.size(), fresh.recipes.size());
    for (std::size_t i = 0; i < recipes.size(); ++i) {
      EXPECT_EQ(recipes[i].line_number, fresh.recipes[i].line_number);
      ExpectSameRecipe(recipes[i], fresh.recipes[i], "recipe " + std::to_string(i));
    }
  }
}

// An index record with its slot pointers as EncodeRecipe leaves them (0):
// they are the writer's to set.
std::string WithoutSlotPointers(std::string record) {
  // The record is a copy, so the batch stays as it was. Only the slot table is overwritten, and
  // the rest of the record is still compared.
  std::fill_n(record.begin() + kSlotTableOffset, kSlotCount * kSlotPointerSize, '\0');
  return record;
}

// Texts started while the ones before wait to be handed on: each Deliver
// gives the recipes of the oldest one, numbered by its own lines, as reading
// it alone does; a small text started before the threads exist takes its
// turn too.
TEST(ReadMealMasterTextTest, TextsStartedAheadAreHandedOnInTurnAsTheyReadAlone) {
  std::string large;
  for (int n = 0; large.size() < 3 * kTextPieceBytes; ++n) large += VariedRecipe(n);
  std::string other;
  for (int n = 100; other.size() < 2 * kTextPieceBytes; ++n) other += VariedRecipe(n);
  const std::string small = VariedRecipe(3) + VariedRecipe(5);
  const std::vector<const std::string*> texts = {&small, &large, &small, &other, &large};
  const struct {
    const char* name;
    MealMasterTextReader::Records records;
  } kCases[] = {{"not gathered", MealMasterTextReader::Records::kNotGathered},
                {"gathered", MealMasterTextReader::Records::kGathered}};
  for (const auto& c : kCases) {
    MealMasterTextReader reader;
    // All five texts are started before the first Deliver, so they wait together. The third is
    // small but stands behind a large one and must not overtake it.
    for (const std::string* text : texts) reader.Start(*text, c.records);
    for (std::size_t t = 0; t < texts.size(); ++t) {
      const std::string label = std::string(c.name) + ", text " + std::to_string(t);
      std::vector<ParsedRecipe> recipes;
      std::vector<std::size_t> skipped;
      EncodedRecipeBatch batched;  // every batch's records, slot pointers left out
      const auto on_batch = [&](EncodedRecipeBatch& batch) {
        // A batch has one entry in `lines` for each recipe, and its index records follow one
        // another at a fixed size, so record i starts at i * kIndexRecordSize.
        for (std::size_t i = 0; i < batch.lines.size(); ++i) {
          batched.index +=
              WithoutSlotPointers(batch.index.substr(i * kIndexRecordSize, kIndexRecordSize));
        }
        batched.ingredients += batch.ingredients;
        batched.directions += batch.directions;
        batched.lines.insert(batched.lines.end(), batch.lines.begin(), batch.lines.end());
      };
      // One call hands on one text, so the loop over `texts` also checks the order. The cast to
      // std::function is needed because a lambda and nullptr have no common type for the
      // conditional expression.
      reader.Deliver([&](ParsedRecipe&& parsed) { recipes.push_back(std::move(parsed)); },
                     [&](SkippedRecipe&& skip) { skipped.push_back(skip.line_number); },
                     c.records == MealMasterTextReader::Records::kGathered
                         ? std::function<void(EncodedRecipeBatch&)>(on_batch)
                         : nullptr);
      TextReadResult alone = ReadMealMasterText(*texts[t]);
      ASSERT_EQ(recipes.size(), alone.recipes.size()) << label;
      EncodedRecipeBatch expected;  // the records of the recipes read alone
      for (std::size_t i = 0; i < recipes.size(); ++i) {
        EXPECT_EQ(recipes[i].line_number, alone.recipes[i].line_number) << label;
        // The records of one recipe lie one after another: a single index record, the ingredient
        // records and then the direction records. The split below follows that order. The view
        // points into `alone`, which lives until the end of the turn.
        const std::string_view records = alone.recipes[i].records.records;
        const std::size_t ingredient_bytes =
            alone.recipes[i].records.ingredients * kIngredientRecordSize;
        expected.index += records.substr(0, kIndexRecordSize);
        expected.ingredients += records.substr(kIndexRecordSize, ingredient_bytes);
        expected.directions += records.substr(kIndexRecordSize + ingredient_bytes);
        if (c.records == MealMasterTextReader::Records::kGathered) {
          // Gathered, the records are in the batches only.
          EXPECT_TRUE(recipes[i].records.records.empty()) << label;
          // Filled in so that ExpectSameRecipe can compare the other fields. Its check of the
          // records then compares equal copies, so for this mode the records are really checked by
          // the batch comparison below.
          recipes[i].records = alone.recipes[i].records;
        }
        ExpectSameRecipe(recipes[i], alone.recipes[i], label + ", recipe " + std::to_string(i));
      }
      ASSERT_EQ(skipped.size(), alone.skipped.size()) << label;
      for (std::size_t i = 0; i < skipped.size(); ++i) {
        EXPECT_EQ(skipped[i], alone.skipped[i].line_number) << label;
      }
      if (c.records == MealMasterTextReader::Records::kGathered) {
        // One line number per delivered recipe; the skipped ones have no records in a batch.
        EXPECT_EQ(batched.lines.size(), recipes.size()) << label;
        EXPECT_EQ(batched.index, expected.index) << label;
        EXPECT_EQ(batched.ingredients, expected.ingredients) << label;
        EXPECT_EQ(batched.directions, expected.directions) << label;
      }
    }
  }
}

// A handler that throws drops the texts started after the one it was handed
// on from; the reader then reads the next text it is given.
TEST(ReadMealMasterTextTest, AFailingHandlerDropsTheTextsStartedAfterIt) {
  std::string large;
  for (int n = 0; large.size() < 4 * kTextPieceBytes; ++n) large += VariedRecipe(n);
  const std::string small = VariedRecipe(3);
  // Each run has a different text at the front when the handler throws: a small one first, then
  // one of several pieces. The cast gives both pointers the same type, since `large` is not const.
  for (const std::string* first : {&small, static_cast<const std::string*>(&large)}) {
    const std::string label = first == &small ? "small first" : "large first";
    MealMasterTextReader reader;
    reader.Start(*first, MealMasterTextReader::Records::kNotGathered);
    reader.Start(large, MealMasterTextReader::Records::kNotGathered);
    // The handler throws at the first recipe it is given, so the rest of a large first text is not
    // handed on either. The exception has to come out of Deliver unchanged.
    EXPECT_THROW(reader.Deliver([](ParsedRecipe&&) { throw std::runtime_error("full"); },
                                [](SkippedRecipe&&) {}),
                 std::runtime_error)
        << label;
    std::size_t after_failure = 0;
    // Nothing may be waiting any more, so this call must return without handing on a recipe,
    // although a second text had been started.
    reader.Deliver([&](ParsedRecipe&&) { ++after_failure; }, [](SkippedRecipe&&) {});
    EXPECT_EQ(after_failure, 0u) << label << ": a dropped text was handed on";

    std::vector<ParsedRecipe> recipes;
    // The same reader is used after the failure. It has to give all the recipes with line numbers
    // counted from the start of this text, as a separate reading does.
    reader.Read(
        large, [&](ParsedRecipe&& parsed) { recipes.push_back(std::move(parsed)); },
        [](SkippedRecipe&&) {});
    TextReadResult fresh = ReadMealMasterText(large);
    ASSERT_EQ(recipes.size(), fresh.recipes.size()) << label;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
      EXPECT_EQ(recipes[i].line_number, fresh.recipes[i].line_number) << label;
    }
  }
}

}  // namespace
}  // namespace kobu
