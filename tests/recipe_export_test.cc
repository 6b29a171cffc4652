#include "processor/recipe_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobu {
namespace {

// Quantities are single-precision values, as the database holds them.
double Single(float value) { return static_cast<double>(value); }

TEST(RecipeExportTest, QuantityTexts) {
  const struct {
    double quantity;
    std::string_view expected;
  } kCases[] = {
      {Single(2.0f), "2"},
      {Single(1.5f), "1 1/2"},
      {Single(0.25f), "  1/4"},
      {Single(1.2f), "1.200"},  // 1.2000000476837158
      {Single(0.0f), " "},
      {Single(30000.0f), "30000"},
      {Single(12345.5f), "12345 1/2"},
      {Single(0.75f), "  3/4"},
      {Single(0.66f), "  2/3"},  // .6600000262260437
      {Single(0.3f), " .300"},   // .3000000119209290
      {Single(1.0f / 3.0f), "  1/3"},
      {Single(0.125f), "  1/8"},
      {Single(0.0625f), "  1/16"},
      {Single(0.375f), "  3/8"},
      {Single(1.0f / 6.0f), "  1/6"},
      {Single(1.0f / 7.0f), "  1/7"},
      {Single(1.0f / 9.0f), "  1/9"},
      {Single(1.0f / 24.0f), "  1/32"},  // .0416... holds the key ".041"
      {Single(0.03125f), " .031"},       // no key occurs in ".031"
      {Single(0.55f), "  1/2"},          // ".550" holds ".5"
      {Single(0.6f), " .600"},
      {Single(0.05f), " .050"},
      {Single(3.1f), "3.099"},  // 3.0999999046325684
      {Single(-0.5f), "-1 1/2"},  // floor(-0.5) is -1
      {Single(-2.0f), "-2"},
      {-0.0, " "},
      // Below 0.01 the four characters come from the plain decimal text.
      {Single(0.001f), " .001"},
      {Single(0.00001f), " "},  // ".000" has the value 0
      {Single(2.004f), "2.003"},  // 2.0039999485015869: cut, not rounded
      {Single(130000.5f), "130000 1/2"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(QuantityText(c.quantity), c.expected) << c.quantity;
  }
}

TEST(RecipeExportTest, FractionDecimalTextHasSixteenDigitsAndNoExponent) {
  const struct {
    double fraction;
    std::string_view expected;
  } kCases[] = {
      {0.0, "0"},
      {0.5, ".5"},
      {0.25, ".25"},
      {0.0625, ".0625"},
      {Single(1.0f / 3.0f), ".3333333432674408"},
      {Single(0.001f), ".001000000047497451"},
      {Single(1.00001f) - 1.0, ".00001001358032226562"},
      {0.00000095367431640625, ".00000095367431640625"},  // 2^-20
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FractionDecimalText(c.fraction), c.expected) << c.fraction;
  }
}

TEST(RecipeExportTest, IngredientLines) {
  const struct {
    Ingredient ingredient;
    std::string_view expected;
  } kCases[] = {
      {{Single(2.0f), "ts", "salt"}, "      2 ts salt"},
      {{Single(1.5f), "c ", "flour, sifted"}, "  1 1/2 c  flour, sifted"},
      {{Single(12345.5f), "g ", "water"}, "345 1/2 g  water"},
      {{0.0, "  ", "-finely chopped"}, "           -finely chopped"},
      {{Single(30000.0f), "  ", "SAUCE"}, "-----SAUCE=============================="},
      {{Single(30000.0f), "  ", "FILLING"}, "-----FILLING============================"},
      {{Single(1.0f), "  ", "30000 grains of rice"}, "-----30000 grains of rice==============="},
      {{Single(30000.0f), "  ", "A HEADING TEXT OF TWENTY-EIGHT"},
       "-----A HEADING TEXT OF TWENTY-EIGHT====="},
      {{Single(130000.5f), "ml", "milk"}, "000 1/2 ml milk"},  // the 7 shown hold no "30000"
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IngredientLine(c.ingredient), c.expected) << c.ingredient.text;
  }
  EXPECT_EQ(HeadingLine("SAUCE").size(), 40u);
  EXPECT_EQ(HeadingLine("SAUCE"), "-----SAUCE" + std::string(30, '='));
  EXPECT_EQ(HeadingLine(std::string(40, 'x')), "-----" + std::string(35, 'x'));
}

Recipe ApplePie() {
  Recipe recipe;
  recipe.title = "Apple Pie  ";
  recipe.categories = {"Desserts", "Pies"};
  recipe.yield = 8;
  recipe.yield_unit = "Servings";
  recipe.ingredients = {{Single(2.0f), "c ", "flour"},
                        {Single(30000.0f), "  ", "FILLING"},
                        {Single(0.75f), "c ", "sugar"}};
  recipe.directions = {"Mix the flour.", "", "  Bake for 45 minutes."};
  return recipe;
}

TEST(RecipeExportTest, ExportLinesOfARecipe) {
  const std::vector<std::string> expected = {
      "----- Meal-Master(tm) format via KOBU_E 1.00 - FidoNet recipe robot",
      " ",
      "    Title: APPLE PIE  ",
      "Categories: Desserts, Pies",
      "    Yield: 8 Servings",
      "\r\n",
      "      2 c  flour",
      "-----FILLING============================",
      "    3/4 c  sugar",
      "\r\n",
      "Mix the flour.",
      "",
      "  Bake for 45 minutes.",
  };
  EXPECT_EQ(ExportLines(ApplePie()), expected);
}

TEST(RecipeExportTest, CategoriesAndYieldLines) {
  const struct {
    std::vector<std::string> categories;
    int yield;
    std::string_view unit;
    std::string_view categories_line;
    std::string_view yield_line;
  } kCases[] = {
      // The reader gives category 1 and those up to the first empty one.
      {{"Main dish"}, 4, "Servings", "Categories: Main dish", "    Yield: 4 Servings"},
      {{"", "Beef"}, 0, "", "Categories: , Beef", "    Yield: 0 "},
      {{""}, -1, "Pints", "Categories: ", "    Yield:-1 Pints"},
      {{"a", "b", "c", "d", "e"}, 32767, "x", "Categories: a, b, c, d, e", "    Yield: 32767 x"},
      {{"Soup"}, -32768, "Bowls", "Categories: Soup", "    Yield:-32768 Bowls"},
  };
  for (const auto& c : kCases) {
    Recipe recipe;
    recipe.title = "t";
    recipe.categories = c.categories;
    recipe.yield = c.yield;
    recipe.yield_unit = std::string(c.unit);
    const std::vector<std::string> lines = ExportLines(recipe);
    ASSERT_EQ(lines.size(), 7u) << c.categories_line;
    EXPECT_EQ(lines[3], c.categories_line);
    EXPECT_EQ(lines[4], c.yield_line);
  }
}

TEST(RecipeExportTest, WorkFileTextEndsWithTheViaLineAndMmmmm) {
  const LocalDateTime today{1996, 3, 7, 9, 5, 3};
  const std::vector<std::string> lines = {"first", "\r\n", "", "last"};
  EXPECT_EQ(ExportWorkFileText(lines, GatewayPrefix::kNo, today),
            "first\r\n\r\n\r\nlast\r\nVia: KOBU_E , 03-07-1996\r\nMMMMM\r\n");
  EXPECT_EQ(ExportWorkFileText(lines, GatewayPrefix::kYes, today),
            ";first\r\n;\r\n;\r\n;last\r\n;Via: KOBU_E , 03-07-1996\r\n;MMMMM\r\n");
}

}  // namespace
}  // namespace kobu
