// The check shared by the targets of the importer's readers: no text they
// store holds a byte the importer stores as a blank (importer/stored_text.h),
// so no recipe can carry a kludge line or an escape sequence into a reply.
#ifndef KOBU_FUZZ_STORED_TEXT_CHECK_H_
#define KOBU_FUZZ_STORED_TEXT_CHECK_H_

#include <algorithm>
#include <string>
#include <string_view>

#include "common/recipe.h"
#include "fuzz_check.h"
#include "importer/stored_text.h"

namespace kobu::fuzz {

inline bool HoldsNoControlByte(std::string_view text) {
  return std::none_of(text.begin(), text.end(), IsStoredAsBlank);
}

inline void CheckStoredTexts(const Recipe& recipe) {
  KOBU_FUZZ_CHECK(HoldsNoControlByte(recipe.title) && HoldsNoControlByte(recipe.yield_unit));
  for (const std::string& category : recipe.categories) {
    KOBU_FUZZ_CHECK(HoldsNoControlByte(category));
  }
  for (const Ingredient& ingredient : recipe.ingredients) {
    KOBU_FUZZ_CHECK(HoldsNoControlByte(ingredient.unit) && HoldsNoControlByte(ingredient.text));
  }
  for (const std::string& direction : recipe.directions) {
    KOBU_FUZZ_CHECK(HoldsNoControlByte(direction));
  }
}

}  // namespace kobu::fuzz

#endif  // KOBU_FUZZ_STORED_TEXT_CHECK_H_
