// The importer's reader of web recipes: the input is read as a JSON-LD file
// and as a saved web page. Every recipe it returns must fit the fields of a
// database record, its numbers must stand in file order, and a JSON error
// is reported, never thrown. The helpers it is built on (HTML fragment
// text, ingredient lines, the code page conversion) keep their promises on
// the input too.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/mealmaster_writer.h"
#include "common/recipe.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "importer/html_text.h"
#include "importer/ingredient_line.h"
#include "importer/text_encoding.h"
#include "importer/web_recipe.h"
#include "stored_text_check.h"

namespace {

bool HasLowerCaseLetter(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

void CheckRecipe(const kobu::Recipe& recipe) {
  kobu::fuzz::CheckStoredTexts(recipe);
  KOBU_FUZZ_CHECK(!recipe.title.empty() && recipe.title.size() <= kobu::kTitleWidth);
  KOBU_FUZZ_CHECK(!HasLowerCaseLetter(recipe.title));
  KOBU_FUZZ_CHECK(!recipe.categories.empty() && recipe.categories.size() <= kobu::kMaxCategories);
  for (const std::string& category : recipe.categories) {
    KOBU_FUZZ_CHECK(category.size() <= kobu::kCategoryWidth);
  }
  KOBU_FUZZ_CHECK(recipe.yield >= 0 && recipe.yield <= 32767);
  KOBU_FUZZ_CHECK(recipe.yield_unit.size() <= kobu::kYieldUnitWidth);
  for (const kobu::Ingredient& ingredient : recipe.ingredients) {
    KOBU_FUZZ_CHECK(std::isfinite(ingredient.quantity) && ingredient.quantity >= 0.0);
    KOBU_FUZZ_CHECK(static_cast<double>(static_cast<float>(ingredient.quantity)) ==
                    ingredient.quantity);
    KOBU_FUZZ_CHECK(ingredient.unit.size() == kobu::kUnitCodeWidth);
    KOBU_FUZZ_CHECK(ingredient.text.size() <= kobu::kIngredientTextWidth);
  }
  for (const std::string& direction : recipe.directions) {
    KOBU_FUZZ_CHECK(direction.size() <= kobu::kDirectionTextWidth);
  }
  KOBU_FUZZ_CHECK(kobu::RecipeFitsSlots(recipe));
}

void CheckResult(const kobu::WebReadResult& result) {
  std::size_t previous = 0;
  std::size_t next_skipped = 0;
  for (const kobu::WebRecipe& recipe : result.recipes) {
    KOBU_FUZZ_CHECK(recipe.number > previous);
    previous = recipe.number;
    CheckRecipe(recipe.recipe);
    for (const kobu::Recipe& continuation : recipe.continuations) CheckRecipe(continuation);
  }
  for (const kobu::SkippedWebRecipe& skipped : result.skipped) {
    KOBU_FUZZ_CHECK(skipped.number > next_skipped);
    next_skipped = skipped.number;
    KOBU_FUZZ_CHECK(!skipped.reason.empty());
  }
  // Every recipe found has its own number from 1 on.
  KOBU_FUZZ_CHECK(std::max(previous, next_skipped) ==
                  result.recipes.size() + result.skipped.size());
  KOBU_FUZZ_CHECK((result.malformed_blocks == 0) == result.first_error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kobu::fuzz::AsText(data, size);
  CheckResult(kobu::ReadJsonLdRecipes(input));
  CheckResult(kobu::ReadWebPageRecipes(input));

  const std::string text = kobu::HtmlFragmentText(input);
  KOBU_FUZZ_CHECK(text.find("\n\n") == std::string::npos);
  KOBU_FUZZ_CHECK(text.empty() || (text.front() != ' ' && text.back() != ' '));

  const kobu::IngredientParts parts = kobu::ParseIngredientLine(input.substr(0, 200));
  KOBU_FUZZ_CHECK(std::isfinite(parts.quantity) && parts.quantity >= 0.0);
  KOBU_FUZZ_CHECK(parts.unit.size() == kobu::kUnitCodeWidth);

  // ASCII comes through the conversion unchanged; every Latin-1 byte gives
  // at least one byte.
  const kobu::Cp437Text converted = kobu::ConvertToCp437(input, kobu::TextEncoding::kUtf8);
  if (kobu::DetectEncoding(input) == kobu::TextEncoding::kCp437 && kobu::IsValidUtf8(input)) {
    KOBU_FUZZ_CHECK(converted.text == input && converted.replaced == 0);
  }
  KOBU_FUZZ_CHECK(kobu::ConvertToCp437(input, kobu::TextEncoding::kLatin1).text.size() >= size);
  return 0;
}
