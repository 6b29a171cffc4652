// The importer's reader of Meal-Master text: every recipe it returns must
// fit the fields of a database record, every skipped one must carry its
// reason, and the quantity and direction helpers keep their promises on any
// line of the input. The reader has no failure of its own: any exception is
// a finding.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/mealmaster_writer.h"
#include "common/recipe.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "importer/mealmaster_text.h"
#include "stored_text_check.h"

namespace {

// Tests the ASCII letters a to z only, so a byte above 127 never counts as lower case, whether or
// not `char` is signed.
bool HasLowerCaseLetter(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

void CheckQuantity(double quantity) {
  KOBU_FUZZ_CHECK(std::isfinite(quantity));
  KOBU_FUZZ_CHECK(std::fabs(quantity) <= kobu::kMaxQuantity);
  // The value must survive a round trip through single precision: 0.5 does, but the double 0.1
  // does not, as its nearest float widens to a different double.
  KOBU_FUZZ_CHECK(static_cast<double>(static_cast<float>(quantity)) == quantity);
}

void CheckRecipe(const kobu::Recipe& recipe) {
  kobu::fuzz::CheckStoredTexts(recipe);
  KOBU_FUZZ_CHECK(recipe.title.size() <= kobu::kTitleWidth);
  KOBU_FUZZ_CHECK(!HasLowerCaseLetter(recipe.title));
  KOBU_FUZZ_CHECK(!recipe.categories.empty());
  KOBU_FUZZ_CHECK(recipe.categories.size() <= kobu::kMaxCategories);
  for (const std::string& category : recipe.categories) {
    KOBU_FUZZ_CHECK(category.size() <= kobu::kCategoryWidth);
  }
  // The bounds are those of a signed 16-bit integer, though the field itself could hold more.
  KOBU_FUZZ_CHECK(recipe.yield >= -32768 && recipe.yield <= 32767);
  KOBU_FUZZ_CHECK(recipe.yield_unit.size() <= kobu::kYieldUnitWidth);
  for (const kobu::Ingredient& ingredient : recipe.ingredients) {
    CheckQuantity(ingredient.quantity);
    // Equality, not an upper limit: an ingredient without a unit must still carry a code of full
    // width.
    KOBU_FUZZ_CHECK(ingredient.unit.size() == kobu::kUnitCodeWidth);
    KOBU_FUZZ_CHECK(ingredient.text.size() <= kobu::kIngredientTextWidth);
  }
  for (const std::string& direction : recipe.directions) {
    KOBU_FUZZ_CHECK(direction.size() <= kobu::kDirectionTextWidth);
  }
  // The width checks above don't limit how many lines a recipe has. One that fails here would make
  // `AppendRecipes` throw instead of storing it.
  KOBU_FUZZ_CHECK(kobu::RecipeFitsSlots(recipe));
}

// Compares character counts, not the order of the text. For "ab  cd" cut into "ab" and "cd", both
// non-blank counts are 4, and the 4 characters kept are within the line's 6.
void CheckWrap(std::string_view line) {
  const std::vector<std::string> pieces = kobu::WrapDirection(line);
  // Holds for an empty line too, which must give at least one piece.
  KOBU_FUZZ_CHECK(!pieces.empty());
  std::size_t kept = 0;
  for (const std::string& piece : pieces) {
    KOBU_FUZZ_CHECK(piece.size() <= kobu::kDirectionTextWidth);
    KOBU_FUZZ_CHECK(piece.empty() || piece.back() != ' ');
    kept += piece.size();
  }
  // Wrapping drops blanks only.
  std::size_t non_blank = 0;
  // Only the space counts as blank here; a TAB is text that must be kept.
  for (char c : line) non_blank += c != ' ';
  std::size_t pieces_non_blank = 0;
  for (const std::string& piece : pieces) {
    for (char c : piece) pieces_non_blank += c != ' ';
  }
  KOBU_FUZZ_CHECK(pieces_non_blank == non_blank);
  // With the non-blank counts equal, this means the pieces hold no more blanks than the line did.
  KOBU_FUZZ_CHECK(kept <= line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content = kobu::fuzz::AsText(data, size);
  const std::vector<std::string_view> lines = kobu::SplitLines(content);

  const kobu::TextReadResult result = kobu::ReadMealMasterText(content);
  std::size_t previous = 0;
  for (const kobu::ParsedRecipe& parsed : result.recipes) {
    KOBU_FUZZ_CHECK(parsed.line_number > previous && parsed.line_number <= lines.size());
    previous = parsed.line_number;
    CheckRecipe(parsed.recipe);
  }
  for (const kobu::SkippedRecipe& skipped : result.skipped) {
    KOBU_FUZZ_CHECK(skipped.line_number >= 1 && skipped.line_number <= lines.size());
    // Compares the start only, so a reason may go on with details of its own.
    KOBU_FUZZ_CHECK(skipped.reason.starts_with(kobu::kNoTitleReason) ||
                    skipped.reason.starts_with(kobu::kTooLargeReason));
  }

  for (std::string_view line : lines) {
    CheckQuantity(kobu::ParseQuantity(line));
    // `substr` from 0 accepts a line shorter than 7 characters and passes it whole.
    CheckQuantity(kobu::ParseQuantity(line.substr(0, 7)));
    CheckWrap(line);
  }
  return 0;
}
