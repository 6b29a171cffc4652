#include "importer/stored_text.h"

namespace kobu {

std::size_t BlankControlBytes(std::string& text) {
  std::size_t blanked = 0;
  for (char& c : text) {
    if (IsStoredAsBlank(c)) {
      c = ' ';
      ++blanked;
    }
  }
  return blanked;
}

std::size_t BlankControlBytes(Recipe& recipe) {
  std::size_t blanked = BlankControlBytes(recipe.title) + BlankControlBytes(recipe.yield_unit);
  for (std::string& category : recipe.categories) blanked += BlankControlBytes(category);
  for (Ingredient& ingredient : recipe.ingredients) {
    blanked += BlankControlBytes(ingredient.unit) + BlankControlBytes(ingredient.text);
  }
  for (std::string& direction : recipe.directions) blanked += BlankControlBytes(direction);
  return blanked;
}

}  // namespace kobu
