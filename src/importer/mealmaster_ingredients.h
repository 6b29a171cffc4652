// The ingredient lines of a Meal-Master recipe: in Meal-Master's layout
// (one or two columns, the standard or the converted wide field layout,
// section headings) and in our export's, read by position.
#ifndef KOBU_IMPORTER_MEALMASTER_INGREDIENTS_H_
#define KOBU_IMPORTER_MEALMASTER_INGREDIENTS_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/recipe.h"
#include "importer/mealmaster_fields.h"

namespace kobu::mealmaster_text {

// An ingredient as read from its field, its texts still in the recipe's
// text. The item text is kept whole here; LayIngredient lays it into lines.
struct IngredientField {
  double quantity = 0.0;
  std::string_view unit;
  std::string_view text;
};

// Which of the two column layouts a recipe's ingredient lines follow. The
// first line with an amount or a unit code decides; from then on a line in
// the other layout is no ingredient (a direction line such as
// "  2-2 1/2 tb very cold water The flan" reads like a wide-layout line
// after a block in the standard layout). Lines without amount and unit
// ("           -(prepared)") fit either.
enum class FieldKind { kUndecided, kStandard, kWide };

// Readings are written into objects of the caller, member by member: a
// reading returned by value went through memory in pieces the processor
// could not hand on.
struct FieldReading {
  IngredientField field;
  FieldKind kind = FieldKind::kUndecided;  // kUndecided for a line that fits either layout
};

// The ingredients of one line: left column, then right column (when the
// line has two columns).
struct IngredientRow {
  bool has_left = false;
  bool has_right = false;
  FieldReading left;
  FieldReading right;

  // The layout the row shows, if any.
  FieldKind kind() const {
    if (has_left && left.kind != FieldKind::kUndecided) return left.kind;
    if (has_right) return right.kind;
    return FieldKind::kUndecided;
  }
};

// The ingredient lines of a body in Meal-Master's layout: blocks of lines
// (ended by blank lines and headings), each read column by column.
class IngredientBlocks {
 public:
  // Reads into `ingredients`; `right_column` is memory used again.
  IngredientBlocks(ListFiller<Ingredient>& ingredients, std::vector<IngredientField>& right_column)
      : ingredients_(ingredients), right_column_(right_column) {
    right_column_.clear();
  }

  // Reads ingredient lines from `i` on; returns the first direction line.
  std::size_t Read(const std::vector<std::string_view>& lines, std::size_t i);

 private:
  // A block of ingredient lines is read column by column.
  void EndBlock();

  ListFiller<Ingredient>& ingredients_;
  std::vector<IngredientField>& right_column_;  // of the block being read
  IngredientRow row_;                           // the line being read
  FieldKind field_kind_ = FieldKind::kUndecided;
};

// One ingredient line of our export ("qqqqqqq uu text", or a heading
// "-----NAME===") into `ingredients`.
void ReadOwnExportIngredient(std::string_view line, ListFiller<Ingredient>& ingredients);

}  // namespace kobu::mealmaster_text

#endif  // KOBU_IMPORTER_MEALMASTER_INGREDIENTS_H_
