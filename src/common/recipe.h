// A recipe held in memory: what the Meal-Master database files store of it,
// already decoded. The database reader gives recipes in this form, the
// database writer stores them, and the importer reads them from text.
#ifndef KOBU_COMMON_RECIPE_H_
#define KOBU_COMMON_RECIPE_H_

#include <string>
#include <vector>

namespace kobu {

// Field widths of the database records.
inline constexpr std::size_t kTitleWidth = 60;
inline constexpr std::size_t kCategoryWidth = 11;
inline constexpr std::size_t kMaxCategories = 5;
inline constexpr std::size_t kYieldUnitWidth = 10;
inline constexpr std::size_t kUnitCodeWidth = 2;
inline constexpr std::size_t kIngredientTextWidth = 28;
inline constexpr std::size_t kDirectionTextWidth = 75;
inline constexpr std::size_t kSlotCount = 100;

// The quantity that marks an ingredient line as a section heading.
inline constexpr double kHeadingQuantity = 30000.0;

struct Ingredient {
  double quantity = 0.0;  // exactly a single-precision value
  std::string unit;       // 2 characters as stored
  std::string text;       // 0..28 characters
};

struct Recipe {
  std::string title;                    // 0..60 characters
  std::vector<std::string> categories;  // 1..5 texts of 0..11 characters
  int yield = 0;                        // 16-bit signed
  std::string yield_unit;               // 0..10 characters
  std::vector<Ingredient> ingredients;  // in slot order
  std::vector<std::string> directions;  // 0..75 characters each, first line first
};

}  // namespace kobu

#endif  // KOBU_COMMON_RECIPE_H_
