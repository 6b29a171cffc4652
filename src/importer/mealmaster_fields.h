// The pieces that the readers of a Meal-Master text's lines share
// (mealmaster_text.h): the markers of header and heading lines, texts
// cleaned and cut to the widths of the record fields, wrapping at blanks, and
// the recipe read into the objects of the recipe before it, its lists
// filled in place.
#ifndef KOBU_IMPORTER_MEALMASTER_FIELDS_H_
#define KOBU_IMPORTER_MEALMASTER_FIELDS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/recipe.h"

namespace kobu::mealmaster_text {

inline constexpr std::string_view kMmmmmMarker = "MMMMM";
inline constexpr std::string_view kDashMarker = "-----";

// `text` trimmed of blanks at its end, cut to `width` and trimmed again, so
// a cut never leaves a blank at the end.
std::string_view CleanTail(std::string_view text, std::size_t width);

// `text` without its leading blanks, then as CleanTail.
std::string_view CleanBoth(std::string_view text, std::size_t width);

// The first `width` characters of `text`.
std::string_view Cut(std::string_view text, std::size_t width);

// `text` folded to upper case into `out`.
void AssignFolded(std::string& out, std::string_view text);

// `line` wrapped at blanks into a first line of at most `first_width`
// characters and further lines of at most `width` (a word longer than its
// line is cut); trailing blanks removed.
std::vector<std::string> WrapText(std::string_view line, std::size_t first_width,
                                  std::size_t width);

// A heading line: "-----NAME-----" or "MMMMM-----NAME-----".
bool IsHeadingLine(std::string_view line);

// A list of a recipe read into the Recipe object that held an earlier one:
// its elements are written over, keeping their strings' memory, rather than
// made anew for every recipe. Finish cuts the list to what was added; the
// elements cut off wait in `spare` for a later, longer list.
template <typename T>
class ListFiller {
 public:
  ListFiller(std::vector<T>& list, std::vector<T>& spare) : list_(list), spare_(spare) {}

  T& Add() {
    if (used_ == list_.size()) {
      if (spare_.empty()) {
        list_.emplace_back();
      } else {
        list_.push_back(std::move(spare_.back()));
        spare_.pop_back();
      }
    }
    return list_[used_++];
  }
  bool empty() const { return used_ == 0; }
  std::size_t size() const { return used_; }
  T& back() { return list_[used_ - 1]; }
  void RemoveLast() { --used_; }
  void Clear() { used_ = 0; }
  void Finish() {
    while (list_.size() > used_) {
      spare_.push_back(std::move(list_.back()));
      list_.pop_back();
    }
  }

 private:
  std::vector<T>& list_;
  std::vector<T>& spare_;
  std::size_t used_ = 0;
};

// The recipe a body is read into (the object that held the recipe read
// before), its lists filled in place.
struct RecipeInPlace {
  RecipeInPlace(Recipe& read_into, std::vector<std::string>& spare_texts,
                std::vector<Ingredient>& spare_ingredients)
      : recipe(read_into),
        categories(read_into.categories, spare_texts),
        ingredients(read_into.ingredients, spare_ingredients),
        directions(read_into.directions, spare_texts) {}

  // The end of every body: a recipe without a category holds one empty
  // one, and each list is cut to what was read. True when the recipe had a
  // Title line.
  bool Finish();

  Recipe& recipe;
  ListFiller<std::string> categories;
  ListFiller<Ingredient> ingredients;
  ListFiller<std::string> directions;
  bool has_title = false;
};

}  // namespace kobu::mealmaster_text

#endif  // KOBU_IMPORTER_MEALMASTER_FIELDS_H_
