#include "importer/mealmaster_labels.h"

#include <algorithm>
#include <string>

#include "common/integer_limits.h"
#include "common/text.h"

namespace kobu::mealmaster_text {
namespace {

constexpr std::string_view kServingsUnit = "Servings";
constexpr std::string_view kNoCategoryWord = "None";
constexpr std::string_view kOwnCategorySeparator = ", ";
// Label words end within the label column; a colon further right is text.
constexpr std::size_t kLabelColonLimit = 12;

enum class Label { kNone, kTitle, kCategories, kYield, kServings };

struct LabelLine {
  Label label = Label::kNone;
  std::string_view value;  // everything after the colon
};

// True when `word` folded to upper case is `upper`; nothing is made for
// it (every line of a recipe's head is looked at).
bool EqualsFolded(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (FoldUpper(word[i]) != upper[i]) return false;
  }
  return true;
}

LabelLine ReadLabel(std::string_view line) {
  // The colon within the label column, looked for there only.
  std::size_t colon = line.substr(0, kLabelColonLimit + 1).find(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view word = TrimBlanks(line.substr(0, colon));
  LabelLine result;
  result.value = line.substr(colon + 1);
  if (EqualsFolded(word, "TITLE")) {
    result.label = Label::kTitle;
  } else if (EqualsFolded(word, "CATEGORIES")) {
    result.label = Label::kCategories;
  } else if (EqualsFolded(word, "YIELD")) {
    result.label = Label::kYield;
  } else if (EqualsFolded(word, "SERVINGS")) {
    result.label = Label::kServings;
  }
  return result;
}

// A yield number at the start of `text` (an optional "-", digits), held in
// 16 bits; `text` is left at the first character after it.
int ReadYieldNumber(std::string_view& text) {
  constexpr long kLowest = kLowestInteger;
  constexpr long kHighest = kHighestInteger;
  bool negative = text.size() >= 2 && text[0] == '-' && IsDigit(text[1]);
  if (negative) text.remove_prefix(1);
  long value = 0;
  while (!text.empty() && IsDigit(text[0])) {
    if (value <= kHighest + 1) value = value * 10 + (text[0] - '0');
    text.remove_prefix(1);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp(value, kLowest, kHighest));
}

std::string_view DropOneBlank(std::string_view text) {
  if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  return text;
}

// Categories as Meal-Master writes them: comma separated, "None" for none.
void ReadCategories(std::string_view value, ListFiller<std::string>& categories) {
  categories.Clear();
  while (true) {
    std::size_t comma = value.find(',');
    std::string_view category = CleanBoth(value.substr(0, comma), kCategoryWidth);
    if (!category.empty() && categories.size() < kMaxCategories) {
      categories.Add().assign(category);
    }
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  if (categories.size() == 1 && categories.back() == kNoCategoryWord) categories.Clear();
  if (categories.empty()) categories.Add().clear();
}

// Categories as our export writes them: joined by ", ", empty ones kept.
void ReadOwnCategories(std::string_view value, ListFiller<std::string>& categories) {
  categories.Clear();
  while (categories.size() < kMaxCategories) {
    std::size_t separator = value.find(kOwnCategorySeparator);
    categories.Add().assign(Cut(value.substr(0, separator), kCategoryWidth));
    if (separator == std::string_view::npos) break;
    value.remove_prefix(separator + kOwnCategorySeparator.size());
  }
}

}  // namespace

std::size_t ReadMealMasterLabels(const std::vector<std::string_view>& lines, RecipeInPlace& body) {
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (TrimTrailingBlanks(lines[i]).empty()) continue;
    LabelLine label = ReadLabel(lines[i]);
    switch (label.label) {
      case Label::kNone:
        return i;
      case Label::kTitle:
        AssignFolded(body.recipe.title, CleanBoth(label.value, kTitleWidth));
        body.has_title = true;
        break;
      case Label::kCategories:
        ReadCategories(label.value, body.categories);
        break;
      case Label::kYield: {
        std::string_view rest = TrimLeadingBlanks(label.value);
        body.recipe.yield = ReadYieldNumber(rest);
        body.recipe.yield_unit.assign(CleanBoth(rest, kYieldUnitWidth));
        break;
      }
      case Label::kServings: {
        // "Servings: 42 pies": a word after the number is the unit.
        std::string_view rest = TrimLeadingBlanks(label.value);
        body.recipe.yield = ReadYieldNumber(rest);
        body.recipe.yield_unit.assign(CleanBoth(rest, kYieldUnitWidth));
        if (body.recipe.yield_unit.empty()) body.recipe.yield_unit.assign(kServingsUnit);
        break;
      }
    }
  }
  return i;
}

// Label lines up to the empty line that follows them; returns the line
// after that empty line.
std::size_t ReadOwnExportLabels(const std::vector<std::string_view>& lines, RecipeInPlace& body) {
  bool seen_label = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() && seen_label) return i + 1;
    LabelLine label = ReadLabel(lines[i]);
    if (label.label != Label::kNone) seen_label = true;
    switch (label.label) {
      case Label::kNone:
        break;
      case Label::kTitle:
        AssignFolded(body.recipe.title, Cut(DropOneBlank(label.value), kTitleWidth));
        body.has_title = true;
        break;
      case Label::kCategories:
        ReadOwnCategories(DropOneBlank(label.value), body.categories);
        break;
      case Label::kYield:
      case Label::kServings: {
        std::string_view rest = DropOneBlank(label.value);
        body.recipe.yield = ReadYieldNumber(rest);
        body.recipe.yield_unit.assign(Cut(DropOneBlank(rest), kYieldUnitWidth));
        break;
      }
    }
  }
  return lines.size();
}

}  // namespace kobu::mealmaster_text
