// One small recipe for tests that need recipes in a database and look only
// at their titles and categories: 4 servings, one ingredient line and one
// direction line besides.
#ifndef KOBU_TESTS_SUPPORT_SMALL_RECIPE_H_
#define KOBU_TESTS_SUPPORT_SMALL_RECIPE_H_

#include <string>
#include <utility>
#include <vector>

#include "common/recipe.h"

namespace kobu::testing {

inline Recipe SmallRecipe(std::string title, std::vector<std::string> categories = {"Misc"}) {
  Recipe recipe;
  recipe.title = std::move(title);
  recipe.categories = std::move(categories);
  recipe.yield = 4;
  recipe.yield_unit = "Servings";
  recipe.ingredients = {{1.0, "c ", "Water"}};
  recipe.directions = {"Boil."};
  return recipe;
}

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_SMALL_RECIPE_H_
