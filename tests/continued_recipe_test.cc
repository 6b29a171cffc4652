/*
 * Checks how a recipe too long for one record is cut into several and put together again. One test
 * covers the numbered titles of the later records; the other splits generated recipes, checks each
 * record, then appends the later ones to the first and compares the result with the input.
 */
#include "common/continued_recipe.h"

#include <gtest/gtest.h>

#include <string>

#include "common/mealmaster_writer.h"

namespace kobu {
namespace {

// The number takes its room from the title: 60 letters keep 56 before " (2)".
TEST(ContinuedRecipeTest, TitlesOfTheRecordsThatContinueARecipe) {
  const struct {
    std::string title;
    std::size_t part;
    std::string expected;
  } kCases[] = {
      {"STEW", 2, "STEW (2)"},
      {"STEW", 12, "STEW (12)"},
      {std::string(60, 'A'), 2, std::string(56, 'A') + " (2)"},
      {std::string(55, 'A') + " BB", 3, std::string(55, 'A') + " (3)"},  // no blank doubled
  };
  for (const auto& c : kCases) {
    const std::string title = ContinuedTitle(c.title, c.part);
    EXPECT_EQ(title, c.expected) << c.title << " " << c.part;
    EXPECT_LE(title.size(), kTitleWidth) << c.title;
  }
}

// The limit is not a plain line total: 98 ingredients with 2 directions fit one record, 99
// ingredients alone need two.
TEST(ContinuedRecipeTest, SplitRecordsFitAndHoldEveryLineInOrder) {
  const struct {
    std::size_t ingredients;
    std::size_t directions;
    std::size_t records;
  } kCases[] = {
      {10, 90, 1}, {0, 99, 1}, {0, 100, 2},   {18, 112, 2},
      {98, 2, 1},  {99, 0, 2}, {200, 300, 6}, {0, 0, 1},
  };
  for (const auto& c : kCases) {
    Recipe recipe;
    recipe.title = "SOUP";
    recipe.categories = {"Soups"};
    recipe.yield = 4;
    recipe.yield_unit = "servings";
    for (std::size_t i = 0; i < c.ingredients; ++i) {
      // The index as text makes a lost, doubled or swapped line show in the comparison.
      recipe.ingredients.push_back({1.0, "c ", std::to_string(i)});
    }
    for (std::size_t i = 0; i < c.directions; ++i) recipe.directions.push_back(std::to_string(i));
    const std::vector<Recipe> records = SplitIntoRecords(recipe);
    // Stops before front() could meet an empty vector; even an empty recipe gives one record.
    ASSERT_EQ(records.size(), c.records) << c.ingredients << " " << c.directions;
    Recipe joined = records.front();
    EXPECT_EQ(joined.title, "SOUP");
    for (std::size_t k = 0; k < records.size(); ++k) {
      EXPECT_TRUE(RecipeFitsSlots(records[k])) << c.ingredients << " " << c.directions << " " << k;
      EXPECT_EQ(records[k].categories, recipe.categories);
      EXPECT_EQ(records[k].yield_unit, recipe.yield_unit);
      // Parts count from 1, so records[1] is "SOUP (2)".
      if (k > 0) {
        EXPECT_EQ(records[k].title, ContinuedTitle("SOUP", k + 1));
        AppendContinuation(joined, records[k]);
      }
    }
    EXPECT_EQ(joined.directions, recipe.directions) << c.ingredients << " " << c.directions;
    ASSERT_EQ(joined.ingredients.size(), recipe.ingredients.size());
    for (std::size_t i = 0; i < recipe.ingredients.size(); ++i) {
      EXPECT_EQ(joined.ingredients[i].text, recipe.ingredients[i].text);
    }
  }
}

}  // namespace
}  // namespace kobu
