#include "importer/mealmaster_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <thread>

#include "common/mealmaster_writer.h"
#include "common/ordered_work.h"
#include "common/text.h"

namespace kobu {
namespace {

constexpr std::string_view kMmmmmMarker = "MMMMM";
constexpr std::string_view kDashMarker = "-----";
constexpr std::string_view kMealMasterWord = "Meal-Master";
constexpr std::string_view kOwnClosingLine = "Via: KOBU_E";
constexpr std::string_view kServingsUnit = "Servings";
constexpr std::string_view kNoCategoryWord = "None";
constexpr std::string_view kOwnCategorySeparator = ", ";
constexpr char kParagraphMark = '\x14';
constexpr char kDosEndOfFile = '\x1a';
constexpr char kGatewayPrefix = ';';
constexpr std::string_view kBlankUnit = "  ";

// Column layout of one ingredient field (0-based offsets).
struct FieldLayout {
  std::size_t amount_width;
  std::size_t unit_start;
  std::size_t text_start;
};
constexpr FieldLayout kStandardField = {7, 8, 11};
constexpr FieldLayout kWideField = {9, 10, 13};
// The converted wide layout marks an amount-less line with "  :".
constexpr std::string_view kWideTextMark = "  :";
// Two-column lines: left field in columns 1-39, two blanks, right field from
// column 42.
constexpr std::size_t kLeftFieldWidth = 39;
constexpr std::size_t kRightFieldStart = 41;

constexpr std::size_t kDirectionIndent = 2;
// Label words end within the label column; a colon further right is text.
constexpr std::size_t kLabelColonLimit = 12;

constexpr int kSnapDenominators[] = {3, 6, 7, 9, 12, 16, 32};

enum class Layout { kMealMaster, kOwnExport };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// `text` trimmed of blanks at its end, cut to `width` and trimmed again, so
// a cut never leaves a blank at the end.
std::string_view CleanTail(std::string_view text, std::size_t width) {
  return TrimTrailingBlanks(TrimTrailingBlanks(text).substr(0, width));
}

std::string_view CleanBoth(std::string_view text, std::size_t width) {
  return CleanTail(TrimLeadingBlanks(text), width);
}

std::string_view Cut(std::string_view text, std::size_t width) { return text.substr(0, width); }

void AssignFolded(std::string& out, std::string_view text) {
  out.assign(text);
  for (char& c : out) c = FoldUpper(c);
}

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

// ---------------------------------------------------------------------------
// Quantities

// Digits starting at `pos`, consumed; the value stops growing past the limit.
struct Digits {
  double value = 0.0;
  std::size_t count = 0;
};

Digits ReadDigits(std::string_view text, std::size_t& pos) {
  Digits digits;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (digits.value <= kMaxQuantity) digits.value = digits.value * 10.0 + (text[pos] - '0');
    ++digits.count;
    ++pos;
  }
  return digits;
}

// True when our export would show `whole` + `fraction`, stored in single
// precision, with the three decimals `thousandths`.
bool ShowsThousandths(double whole, double fraction, int thousandths) {
  double stored = static_cast<float>(whole + fraction);
  double shown = std::floor((stored - std::floor(stored)) * 1000.0);
  return static_cast<int>(shown) == thousandths;
}

double SimplestWithThousandths(double whole, int thousandths) {
  for (int tenths = 0; tenths < 10; ++tenths) {
    if (ShowsThousandths(whole, tenths / 10.0, thousandths)) return whole + tenths / 10.0;
  }
  for (int hundredths = 0; hundredths < 100; ++hundredths) {
    if (ShowsThousandths(whole, hundredths / 100.0, thousandths)) {
      return whole + hundredths / 100.0;
    }
  }
  for (int denominator : kSnapDenominators) {
    for (int numerator = 1; numerator < denominator; ++numerator) {
      double fraction = static_cast<double>(numerator) / denominator;
      if (ShowsThousandths(whole, fraction, thousandths)) return whole + fraction;
    }
  }
  return whole + thousandths / 1000.0;
}

// `whole` plus the decimals after a "." at `pos` (consumed).
double AddDecimals(double whole, std::string_view text, std::size_t& pos) {
  constexpr std::size_t kExactDigits = 15;  // an integer of 15 digits is exact in a double
  std::int64_t mantissa = 0;
  std::size_t count = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (count < kExactDigits) mantissa = mantissa * 10 + (text[pos] - '0');
    ++count;
    ++pos;
  }
  if (count == 3) return SimplestWithThousandths(whole, static_cast<int>(mantissa));
  return whole + static_cast<double>(mantissa) / std::pow(10.0, std::min(count, kExactDigits));
}

// The fraction numerator/denominator with the denominator's digits at `pos`
// (consumed); a missing or zero denominator gives 0.
double ReadFraction(const Digits& numerator, std::string_view text, std::size_t& pos) {
  Digits denominator = ReadDigits(text, pos);
  if (denominator.count == 0 || denominator.value == 0.0) return 0.0;
  return numerator.value / denominator.value;
}

}  // namespace

double ParseQuantity(std::string_view text) {
  text = TrimBlanks(text);
  std::size_t pos = 0;
  bool negative = false;
  if (text.size() >= 2 && text[0] == '-' && IsDigit(text[1])) {
    negative = true;
    pos = 1;
  }
  double value = 0.0;
  Digits whole = ReadDigits(text, pos);
  if (whole.count == 0) {
    if (pos < text.size() && text[pos] == '.') value = AddDecimals(0.0, text, ++pos);
  } else if (pos < text.size() && text[pos] == '/') {
    value = ReadFraction(whole, text, ++pos);
    if (negative) value = -value;
  } else {
    value = negative ? -whole.value : whole.value;
    if (pos < text.size() && text[pos] == '.') {
      value = AddDecimals(value, text, ++pos);
    } else {
      std::size_t next = pos;
      while (next < text.size() && text[next] == ' ') ++next;
      if (next > pos) {
        Digits numerator = ReadDigits(text, next);
        if (numerator.count > 0 && next < text.size() && text[next] == '/') {
          value += ReadFraction(numerator, text, ++next);
        } else if (numerator.count == 0 && next < text.size() && text[next] == '.') {
          value = AddDecimals(value, text, ++next);
        }
      }
    }
  }
  value = std::clamp(value, -kMaxQuantity, kMaxQuantity);
  return static_cast<float>(value);
}

namespace {

// `line` wrapped at blanks into a first line of at most `first_width`
// characters and further lines of at most `width` (a word longer than its
// line is cut); trailing blanks removed.
std::vector<std::string> WrapText(std::string_view line, std::size_t first_width,
                                  std::size_t width) {
  std::vector<std::string> lines;
  line = TrimTrailingBlanks(line);
  std::size_t limit = first_width;
  while (line.size() > limit) {
    std::size_t blank = line.rfind(' ', limit);
    std::string_view piece;
    if (blank != std::string_view::npos) piece = TrimTrailingBlanks(line.substr(0, blank));
    if (piece.empty() && TrimBlanks(line.substr(0, limit)).empty()) {
      // An indent as wide as a whole line holds no text: the text after it
      // starts the line, so no piece of blanks alone is made.
      line = TrimLeadingBlanks(line);
      continue;
    }
    if (piece.empty()) {
      // No blank after the first word: the word is cut at the width.
      piece = line.substr(0, limit);
      line.remove_prefix(limit);
    } else {
      line.remove_prefix(blank);
    }
    line = TrimLeadingBlanks(line);
    lines.emplace_back(piece);
    limit = width;
  }
  lines.emplace_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> WrapDirection(std::string_view line) {
  return WrapText(line, kDirectionTextWidth, kDirectionTextWidth);
}

bool IsRecipeHeader(std::string_view line) {
  return (line.starts_with(kMmmmmMarker) || line.starts_with(kDashMarker)) &&
         ContainsFolded(line, kMealMasterWord);
}

namespace {

// ---------------------------------------------------------------------------
// Label lines

enum class Label { kNone, kTitle, kCategories, kYield, kServings };

struct LabelLine {
  Label label = Label::kNone;
  std::string_view value;  // everything after the colon
};

LabelLine ReadLabel(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon > kLabelColonLimit) return {};
  std::string word = FoldUpper(TrimBlanks(line.substr(0, colon)));
  LabelLine result;
  result.value = line.substr(colon + 1);
  if (word == "TITLE") {
    result.label = Label::kTitle;
  } else if (word == "CATEGORIES") {
    result.label = Label::kCategories;
  } else if (word == "YIELD") {
    result.label = Label::kYield;
  } else if (word == "SERVINGS") {
    result.label = Label::kServings;
  }
  return result;
}

// A yield number at the start of `text` (an optional "-", digits), held in
// 16 bits; `text` is left at the first character after it.
int ReadYieldNumber(std::string_view& text) {
  constexpr long kLowest = -32768;
  constexpr long kHighest = 32767;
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

// ---------------------------------------------------------------------------
// Ingredient lines

bool IsAmountField(std::string_view amount) {
  bool digit = false;
  bool blank = true;
  for (char c : amount) {
    if (IsDigit(c)) {
      digit = true;
    } else if (c != ' ' && c != '/' && c != '.' && c != '-') {
      return false;
    }
    if (c != ' ') blank = false;
  }
  return blank || digit;
}

bool IsBlankOrAbsent(std::string_view field, std::size_t index) {
  return index >= field.size() || field[index] == ' ';
}

// An ingredient as read from its field, its texts still in the recipe's
// text. The item text is kept whole here; LayIngredient lays it into lines.
struct IngredientField {
  double quantity = 0.0;
  std::string_view unit;
  std::string_view text;
};

// Writes one ingredient line over `target`: the unit cut or filled with
// blanks to its width, the text as given.
void SetIngredient(Ingredient& target, double quantity, std::string_view unit,
                   std::string_view text) {
  target.quantity = quantity;
  target.unit.assign(unit.substr(0, kUnitCodeWidth));
  target.unit.resize(kUnitCodeWidth, ' ');
  target.text.assign(text);
}

// `field` as ingredient lines of `list`: a text longer than its field goes
// on, wrapped at blanks, in continuation lines ("-" and the rest), as
// Meal-Master itself writes a long item.
void LayIngredient(const IngredientField& field, ListFiller<Ingredient>& list) {
  if (field.text.size() <= kIngredientTextWidth) {
    SetIngredient(list.Add(), field.quantity, field.unit, field.text);
    return;
  }
  constexpr std::string_view kContinuationMark = "-";
  std::vector<std::string> pieces =
      WrapText(field.text, kIngredientTextWidth, kIngredientTextWidth - kContinuationMark.size());
  SetIngredient(list.Add(), field.quantity, field.unit, pieces[0]);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    Ingredient& continuation = list.Add();
    SetIngredient(continuation, 0.0, kBlankUnit, kContinuationMark);
    continuation.text.append(pieces[i]);
  }
}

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

void SetReading(FieldReading& reading, double quantity, std::string_view unit,
                std::string_view text, FieldKind kind) {
  reading.field.quantity = quantity;
  reading.field.unit = unit;
  reading.field.text = TrimTrailingBlanks(text);
  reading.kind = kind;
}

// Reads `field` in `layout` into `reading`; false when it is no ingredient
// in that layout.
bool ReadFieldAs(std::string_view field, const FieldLayout& layout, FieldKind kind,
                 FieldReading& reading) {
  std::string_view amount = field.substr(0, layout.amount_width);
  if (!IsAmountField(amount) || !IsBlankOrAbsent(field, layout.amount_width)) return false;
  std::string_view unit = field.substr(std::min(layout.unit_start, field.size()), kUnitCodeWidth);
  if (!std::all_of(unit.begin(), unit.end(), [](char c) { return c == ' ' || IsLetter(c); })) {
    return false;
  }
  if (!IsBlankOrAbsent(field, layout.unit_start + kUnitCodeWidth)) return false;
  const bool either = TrimBlanks(amount).empty() && TrimBlanks(unit).empty();
  SetReading(reading, ParseQuantity(amount), unit,
             field.substr(std::min(layout.text_start, field.size())),
             either ? FieldKind::kUndecided : kind);
  return true;
}

// One ingredient field (a whole single-column line or one column of a
// two-column line) into `reading`; false when it is blank or not an
// ingredient in the layout `decided`.
bool ReadIngredientField(std::string_view field, FieldKind decided, FieldReading& reading) {
  field = TrimTrailingBlanks(field);
  if (field.empty()) return false;
  if (ReadFieldAs(field, kStandardField, FieldKind::kStandard, reading) &&
      (decided != FieldKind::kWide || reading.kind == FieldKind::kUndecided)) {
    return true;
  }
  if (decided == FieldKind::kStandard) return false;
  if (field.starts_with(kWideTextMark) &&
      TrimBlanks(field.substr(kWideTextMark.size(), kWideField.text_start - kWideTextMark.size()))
          .empty()) {
    SetReading(reading, 0.0, kBlankUnit,
               field.substr(std::min(kWideField.text_start, field.size())), FieldKind::kWide);
    return true;
  }
  return ReadFieldAs(field, kWideField, FieldKind::kWide, reading);
}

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

// Reads `line` into `row`; false when the line is no ingredient line.
bool ReadIngredientRow(std::string_view line, FieldKind decided, IngredientRow& row) {
  line = TrimTrailingBlanks(line);
  if (line.size() > kRightFieldStart &&
      TrimBlanks(line.substr(kLeftFieldWidth, kRightFieldStart - kLeftFieldWidth)).empty()) {
    std::string_view left_field = line.substr(0, kLeftFieldWidth);
    row.has_left = ReadIngredientField(left_field, decided, row.left);
    row.has_right = ReadIngredientField(line.substr(kRightFieldStart), decided, row.right);
    if (row.has_right && (row.has_left || TrimBlanks(left_field).empty())) return true;
  }
  row.has_right = false;
  row.has_left = ReadIngredientField(line, decided, row.left);
  return row.has_left;
}

bool IsHeadingLine(std::string_view line) {
  return line.starts_with(kDashMarker) ||
         (line.starts_with(kMmmmmMarker) && line.substr(kMmmmmMarker.size()).starts_with('-'));
}

void AddHeading(std::string_view name, ListFiller<Ingredient>& list) {
  SetIngredient(list.Add(), kHeadingQuantity, kBlankUnit, name);
}

// "MMMMM-----NAME-----" or "-----NAME-----": the name between the dashes.
std::string_view HeadingName(std::string_view line) {
  line = TrimTrailingBlanks(line);  // "MMMMM---FILLING--- " ends in dashes too
  if (line.starts_with(kMmmmmMarker)) line.remove_prefix(kMmmmmMarker.size());
  std::size_t first = line.find_first_not_of("-=");
  if (first == std::string_view::npos) return {};
  std::size_t last = line.find_last_not_of("-=");
  return CleanBoth(line.substr(first, last + 1 - first), kIngredientTextWidth);
}

// A heading line in the directions (dashes, a name, dashes) wider than a
// direction line, with its dash runs shortened (the longer one first, so
// the name stays near the middle) until it fits; nothing when it cannot be
// made to fit or has no dashes after the name (a text line that begins
// with dashes).
std::optional<std::string> ShortenedHeading(std::string_view line) {
  constexpr std::string_view kDashes = "-=";
  line = TrimTrailingBlanks(line);
  const std::size_t start = line.starts_with(kMmmmmMarker) ? kMmmmmMarker.size() : 0;
  const std::size_t name = line.find_first_not_of(kDashes, start);
  if (name == std::string_view::npos) return std::string(line.substr(0, kDirectionTextWidth));
  const std::size_t name_end = line.find_last_not_of(kDashes) + 1;
  std::size_t left = name - start;
  std::size_t right = line.size() - name_end;
  std::size_t excess = line.size() > kDirectionTextWidth ? line.size() - kDirectionTextWidth : 0;
  while (excess > 0 && (left > 1 || right > 1)) {
    if (left > right) {
      --left;
    } else {
      --right;
    }
    --excess;
  }
  if (excess > 0 || right == 0) return std::nullopt;
  return std::string(line.substr(0, start)) + std::string(line.substr(name - left, left)) +
         std::string(line.substr(name, name_end - name)) +
         std::string(line.substr(name_end, right));
}

// ---------------------------------------------------------------------------
// Recipes

// Empties the label values that the recipe read before into the same Recipe
// object left there.
void ClearLabels(Recipe& recipe) {
  recipe.title.clear();
  recipe.yield = 0;
  recipe.yield_unit.clear();
}

// The lines from `next` on, as many as a record holds: the room to reserve.
std::size_t RecipeLinesLeft(const std::vector<std::string_view>& lines, std::size_t next) {
  return std::min(lines.size() - next, kMaxRecipeLines);
}

// Memory that the reading of one recipe after another reuses.
struct ReadingMemory {
  std::vector<std::string_view> body;  // the lines of one recipe
  std::vector<IngredientField> right_column;
  std::vector<std::string> spare_texts;
  std::vector<Ingredient> spare_ingredients;
};

// Meal-Master's own layout, read with the tolerance real collections need.
class MealMasterBody {
 public:
  // Reads into `recipe`; what it held before is written over.
  MealMasterBody(Recipe& recipe, ReadingMemory& memory)
      : recipe_(recipe),
        categories_(recipe.categories, memory.spare_texts),
        ingredients_(recipe.ingredients, memory.spare_ingredients),
        directions_(recipe.directions, memory.spare_texts),
        right_column_(memory.right_column) {
    right_column_.clear();
  }

  // Returns false when the recipe has no Title line.
  bool Read(const std::vector<std::string_view>& lines) {
    ClearLabels(recipe_);
    std::size_t next = ReadLabels(lines);
    // Room for every line left, so that the lists do not grow line by line.
    recipe_.ingredients.reserve(RecipeLinesLeft(lines, next));
    next = ReadIngredients(lines, next);
    recipe_.directions.reserve(RecipeLinesLeft(lines, next));
    ReadDirections(lines, next);
    if (categories_.empty()) categories_.Add().clear();
    categories_.Finish();
    ingredients_.Finish();
    directions_.Finish();
    return has_title_;
  }

 private:
  std::size_t ReadLabels(const std::vector<std::string_view>& lines) {
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
      if (TrimBlanks(lines[i]).empty()) continue;
      LabelLine label = ReadLabel(lines[i]);
      switch (label.label) {
        case Label::kNone:
          return i;
        case Label::kTitle:
          AssignFolded(recipe_.title, CleanBoth(label.value, kTitleWidth));
          has_title_ = true;
          break;
        case Label::kCategories:
          ReadCategories(label.value, categories_);
          break;
        case Label::kYield: {
          std::string_view rest = TrimLeadingBlanks(label.value);
          recipe_.yield = ReadYieldNumber(rest);
          recipe_.yield_unit.assign(CleanBoth(rest, kYieldUnitWidth));
          break;
        }
        case Label::kServings: {
          // "Servings: 42 pies": a word after the number is the unit.
          std::string_view rest = TrimLeadingBlanks(label.value);
          recipe_.yield = ReadYieldNumber(rest);
          recipe_.yield_unit.assign(CleanBoth(rest, kYieldUnitWidth));
          if (recipe_.yield_unit.empty()) recipe_.yield_unit.assign(kServingsUnit);
          break;
        }
      }
    }
    return i;
  }

  // Reads ingredient lines from `i` on; returns the first direction line.
  std::size_t ReadIngredients(const std::vector<std::string_view>& lines, std::size_t i) {
    for (; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      if (TrimBlanks(line).empty()) {
        EndBlock();
      } else if (IsHeadingLine(line)) {
        EndBlock();
        AddHeading(HeadingName(line), ingredients_);
      } else if (ReadIngredientRow(line, field_kind_, row_)) {
        if (field_kind_ == FieldKind::kUndecided) field_kind_ = row_.kind();
        // The left column goes straight to the recipe; the right column
        // follows it when the block ends.
        if (row_.has_left) LayIngredient(row_.left.field, ingredients_);
        if (row_.has_right) right_column_.push_back(row_.right.field);
      } else {
        break;
      }
    }
    EndBlock();
    return i;
  }

  // A block of ingredient lines is read column by column.
  void EndBlock() {
    for (const IngredientField& field : right_column_) LayIngredient(field, ingredients_);
    right_column_.clear();
  }

  void ReadDirections(const std::vector<std::string_view>& lines, std::size_t i) {
    for (; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      for (std::size_t k = 0; k < kDirectionIndent && line.starts_with(' '); ++k) {
        line.remove_prefix(1);
      }
      // 0x14 is a hard paragraph break: it ends the text before it and
      // stands for an empty line, as a blank line between paragraphs does.
      std::size_t mark = line.find(kParagraphMark);
      AddDirection(line.substr(0, mark), mark == std::string_view::npos);
      while (mark != std::string_view::npos) {
        AddDirection({}, true);
        line.remove_prefix(mark + 1);
        mark = line.find(kParagraphMark);
        AddDirection(line.substr(0, mark), false);
      }
    }
    while (!directions_.empty() && directions_.back().empty()) directions_.RemoveLast();
  }

  // Adds the direction text `text`; an empty one only when `keep_empty`.
  void AddDirection(std::string_view text, bool keep_empty) {
    // Most lines fit as they are and need no wrapping.
    text = TrimTrailingBlanks(text);
    if (text.empty() && !keep_empty) return;
    if (text.size() <= kDirectionTextWidth) {
      if (!text.empty() || !directions_.empty()) directions_.Add().assign(text);
      return;
    }
    if (IsHeadingLine(text)) {
      if (std::optional<std::string> heading = ShortenedHeading(text)) {
        directions_.Add().assign(*heading);
        return;
      }
    }
    for (const std::string& piece : WrapDirection(text)) {
      // Blank lines before the first text line are the layout's, not the author's.
      if (piece.empty() && directions_.empty()) continue;
      directions_.Add().assign(piece);
    }
  }

  Recipe& recipe_;
  ListFiller<std::string> categories_;
  ListFiller<Ingredient> ingredients_;
  ListFiller<std::string> directions_;
  std::vector<IngredientField>& right_column_;  // of the block being read
  IngredientRow row_;                           // the line being read
  bool has_title_ = false;
  FieldKind field_kind_ = FieldKind::kUndecided;
};

// Our own export, read by position as it is written.
class OwnExportBody {
 public:
  // Reads into `recipe`; what it held before is written over.
  OwnExportBody(Recipe& recipe, ReadingMemory& memory)
      : recipe_(recipe),
        categories_(recipe.categories, memory.spare_texts),
        ingredients_(recipe.ingredients, memory.spare_ingredients),
        directions_(recipe.directions, memory.spare_texts) {}

  bool Read(const std::vector<std::string_view>& lines) {
    ClearLabels(recipe_);
    std::size_t i = ReadLabels(lines);
    for (; i < lines.size() && !lines[i].empty(); ++i) ReadIngredient(lines[i]);
    if (i < lines.size()) ++i;  // the empty line after the ingredients
    std::size_t end = lines.size();
    if (end > i && lines[end - 1].starts_with(kOwnClosingLine)) --end;
    for (; i < end; ++i) {
      if (lines[i].size() <= kDirectionTextWidth) {
        directions_.Add().assign(lines[i]);
      } else {
        for (const std::string& piece : WrapDirection(lines[i])) directions_.Add().assign(piece);
      }
    }
    if (categories_.empty()) categories_.Add().clear();
    categories_.Finish();
    ingredients_.Finish();
    directions_.Finish();
    return has_title_;
  }

 private:
  // Label lines up to the empty line that follows them; returns the line
  // after that empty line.
  std::size_t ReadLabels(const std::vector<std::string_view>& lines) {
    bool seen_label = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty() && seen_label) return i + 1;
      LabelLine label = ReadLabel(lines[i]);
      if (label.label != Label::kNone) seen_label = true;
      switch (label.label) {
        case Label::kNone:
          break;
        case Label::kTitle:
          AssignFolded(recipe_.title, Cut(DropOneBlank(label.value), kTitleWidth));
          has_title_ = true;
          break;
        case Label::kCategories:
          ReadOwnCategories(DropOneBlank(label.value), categories_);
          break;
        case Label::kYield:
        case Label::kServings: {
          std::string_view rest = DropOneBlank(label.value);
          recipe_.yield = ReadYieldNumber(rest);
          recipe_.yield_unit.assign(Cut(DropOneBlank(rest), kYieldUnitWidth));
          break;
        }
      }
    }
    return lines.size();
  }

  void ReadIngredient(std::string_view line) {
    if (line.starts_with(kDashMarker)) {
      std::string_view name = line.substr(kDashMarker.size());
      std::size_t last = name.find_last_not_of('=');
      name = last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
      AddHeading(Cut(name, kIngredientTextWidth), ingredients_);
      return;
    }
    FieldLayout layout = kStandardField;
    if (line.size() > layout.amount_width && line[layout.amount_width] != ' ') {
      // A quantity longer than its 7 characters, written whole by the exact
      // export: the unit and the text follow it one blank apart.
      const std::size_t width = std::min(line.find(' '), line.size());
      layout = {width, width + 1, width + 1 + kUnitCodeWidth + 1};
    }
    SetIngredient(ingredients_.Add(), ParseQuantity(line.substr(0, layout.amount_width)),
                  line.substr(std::min(layout.unit_start, line.size()), kUnitCodeWidth),
                  Cut(line.substr(std::min(layout.text_start, line.size())), kIngredientTextWidth));
  }

  Recipe& recipe_;
  ListFiller<std::string> categories_;
  ListFiller<Ingredient> ingredients_;
  ListFiller<std::string> directions_;
  bool has_title_ = false;
};

std::string TooLargeReason(const Recipe& recipe) {
  return std::string(kTooLargeReason) + " (" + std::to_string(recipe.ingredients.size()) +
         " ingredient and " + std::to_string(recipe.directions.size()) +
         " direction lines): " + recipe.title;
}

// The text without DOS end-of-file bytes (and line ends or blanks mixed with
// them) at its very end.
std::string_view WithoutEndOfFile(std::string_view content) {
  std::size_t last = content.find_last_not_of(std::string_view("\x1a\r\n ", 4));
  std::size_t keep = last == std::string_view::npos ? 0 : last + 1;
  if (content.find(kDosEndOfFile, keep) == std::string_view::npos) return content;
  return content.substr(0, keep);
}

// A header line, alone or behind the gateway prefix.
struct HeaderProbe {
  bool is_header = false;
  bool gateway = false;
};

HeaderProbe ProbeHeader(std::string_view line) {
  if (IsRecipeHeader(line)) return {true, false};
  if (line.starts_with(kGatewayPrefix) && IsRecipeHeader(line.substr(1))) return {true, true};
  return {};
}

// The lines of a text one at a time from a line start `begin` on, each
// without its line end (LF, and up to two CR before it; a last line without
// LF loses one CR), numbered from 1. Reading them one by one spares a list of
// every line of a large file. The lines that start before `stop` are
// counted on the way.
class LineCursor {
 public:
  LineCursor(std::string_view text, std::size_t begin, std::size_t stop)
      : text_(text), next_(begin), stop_(stop) {
    Next();
  }

  bool done() const { return done_; }
  std::string_view line() const { return line_; }
  std::size_t number() const { return number_; }
  // Where the line starts in the text.
  std::size_t start() const { return start_; }
  // The lines passed so far that start before `stop`.
  std::size_t lines_before_stop() const { return lines_before_stop_; }

  void Next() {
    start_ = next_;
    if (next_ >= text_.size()) {
      done_ = true;
      line_ = {};
      return;
    }
    ++number_;
    if (next_ < stop_) lines_before_stop_ = number_;
    const std::size_t end = text_.find('\n', next_);
    line_ = text_.substr(next_, end == std::string_view::npos ? end : end - next_);
    if (end != std::string_view::npos && line_.ends_with('\r')) line_.remove_suffix(1);
    if (line_.ends_with('\r')) line_.remove_suffix(1);
    next_ = end == std::string_view::npos ? text_.size() : end + 1;
  }

 private:
  std::string_view text_;
  std::size_t next_;  // start of the line after this one
  std::size_t stop_;
  std::size_t start_ = 0;
  std::string_view line_;
  std::size_t number_ = 0;
  std::size_t lines_before_stop_ = 0;
  bool done_ = false;
};

using RecipeHandler = std::function<void(ParsedRecipe&&)>;
using SkipHandler = std::function<void(SkippedRecipe&&)>;
using BatchHandler = std::function<void(EncodedRecipeBatch&)>;

// What one piece of a text gives: the recipes whose header lines start in
// it, numbered from its first line as line 1, and how many lines it has.
// A piece's Piece object is used again for a later piece, so the recipes
// are read into the objects that held the earlier piece's recipes.
struct Piece {
  std::size_t begin = 0;  // a line start
  std::size_t end = 0;    // the next piece's begin
  std::size_t lines = 0;
  std::vector<ParsedRecipe> recipes;  // this piece's are the first recipe_count
  std::size_t recipe_count = 0;
  std::vector<SkippedRecipe> skipped;
  EncodedRecipeBatch batch;  // the records of the recipes, when gathered
  ReadingMemory memory;
};

// The object the piece's next recipe is read into.
ParsedRecipe& NextRecipe(Piece& piece) {
  if (piece.recipe_count == piece.recipes.size()) piece.recipes.emplace_back();
  return piece.recipes[piece.recipe_count];
}

// The lines of the recipe whose header is the cursor's line (in `body`,
// which is cleared first), the cursor left after them; its layout.
Layout ReadRecipeLines(LineCursor& lines, std::vector<std::string_view>& body) {
  HeaderProbe probe = ProbeHeader(lines.line());
  std::string_view header = probe.gateway ? lines.line().substr(1) : lines.line();
  Layout layout = ContainsFolded(header, kOwnExportMark) ? Layout::kOwnExport : Layout::kMealMaster;
  std::string_view end_marker = (layout == Layout::kOwnExport || header.starts_with(kMmmmmMarker))
                                    ? kMmmmmMarker
                                    : kDashMarker;
  body.clear();
  for (lines.Next(); !lines.done(); lines.Next()) {
    std::string_view line = lines.line();
    if (ProbeHeader(line).is_header) break;  // a missing end line
    if (probe.gateway && line.starts_with(kGatewayPrefix)) line.remove_prefix(1);
    if (TrimTrailingBlanks(line) == end_marker) {
      lines.Next();
      break;
    }
    body.push_back(line);
  }
  return layout;
}

// Reads the recipes of `text` whose header lines start in the piece (the
// last of them may go on past its end), and counts the piece's lines. With
// `gather`, their records are also gathered into the piece's batch.
void ReadPiece(std::string_view text, Piece& piece, bool gather) {
  piece.recipe_count = 0;
  piece.skipped.clear();
  piece.batch.Clear();
  LineCursor lines(text, piece.begin, piece.end);
  while (!lines.done() && lines.start() < piece.end) {
    if (!ProbeHeader(lines.line()).is_header) {
      lines.Next();
      continue;
    }
    const std::size_t header_number = lines.number();
    std::vector<std::string_view>& body = piece.memory.body;
    const Layout layout = ReadRecipeLines(lines, body);
    ParsedRecipe& parsed = NextRecipe(piece);
    Recipe& recipe = parsed.recipe;
    bool has_title = layout == Layout::kOwnExport ? OwnExportBody(recipe, piece.memory).Read(body)
                                                  : MealMasterBody(recipe, piece.memory).Read(body);
    if (!has_title) {
      piece.skipped.push_back({header_number, std::string(kNoTitleReason)});
    } else if (!RecipeFitsSlots(recipe)) {
      piece.skipped.push_back({header_number, TooLargeReason(recipe)});
    } else {
      parsed.line_number = header_number;
      if (gather) {
        AddToBatch(recipe, piece.batch);
        parsed.records.records.clear();
        parsed.records.ingredients = 0;
        parsed.records.directions = 0;
      } else {
        EncodeRecipe(recipe, parsed.records);
      }
      ++piece.recipe_count;
    }
  }
  piece.lines = lines.lines_before_stop();
}

// Hands on a piece's recipes and skipped ones in text order, numbered from
// the `lines_before` lines of the pieces before it.
void DeliverPiece(Piece& piece, std::size_t lines_before, const RecipeHandler& on_recipe,
                  const SkipHandler& on_skipped, const BatchHandler& on_batch) {
  std::size_t recipe = 0;
  auto skipped = piece.skipped.begin();
  while (recipe < piece.recipe_count || skipped != piece.skipped.end()) {
    if (skipped == piece.skipped.end() ||
        (recipe < piece.recipe_count && piece.recipes[recipe].line_number < skipped->line_number)) {
      ParsedRecipe& parsed = piece.recipes[recipe++];
      parsed.line_number += lines_before;
      on_recipe(std::move(parsed));
    } else {
      skipped->line_number += lines_before;
      on_skipped(std::move(*skipped++));
    }
  }
  if (on_batch) on_batch(piece.batch);
}

// ---------------------------------------------------------------------------
// Large texts, read in pieces side by side

// The threads that read pieces: every processor but those kept busy by the
// importer's own threads (handing on the recipes, writing the records,
// reading the next file), at most 16.
std::size_t ReadingThreads() {
  constexpr std::size_t kOwnThreads = 3;
  constexpr std::size_t kMostThreads = 16;
  const std::size_t processors = std::thread::hardware_concurrency();
  if (processors <= kOwnThreads + 1) return processors;
  return std::min(processors - kOwnThreads, kMostThreads);
}

// The start of the first line that starts at or after `position`.
std::size_t LineStartFrom(std::string_view text, std::size_t position) {
  if (position == 0 || position >= text.size()) return std::min(position, text.size());
  if (text[position - 1] == '\n') return position;
  const std::size_t end = text.find('\n', position);
  return end == std::string_view::npos ? text.size() : end + 1;
}

}  // namespace

TextReadResult ReadMealMasterText(std::string_view content) {
  TextReadResult result;
  ReadMealMasterText(
      content, [&](ParsedRecipe&& parsed) { result.recipes.push_back(std::move(parsed)); },
      [&](SkippedRecipe&& skipped) { result.skipped.push_back(std::move(skipped)); });
  return result;
}

void ReadMealMasterText(std::string_view content,
                        const std::function<void(ParsedRecipe&&)>& on_recipe,
                        const std::function<void(SkippedRecipe&&)>& on_skipped) {
  MealMasterTextReader().Read(content, on_recipe, on_skipped);
}

// A text started and not yet handed on.
struct StartedText {
  std::string_view content;
  std::vector<std::size_t> starts;  // of its pieces, and its end
  std::size_t first_piece = 0;      // in the sequence of the pieces of all texts
  bool gather = false;
  bool alone = false;  // read on the calling thread when handed on
};

struct MealMasterTextReader::State {
  std::vector<Piece> slots;  // piece i of the sequence is read into slot i % window
  std::size_t window = 1;
  Piece alone;  // for the pieces read on the calling thread
  std::deque<StartedText> texts;
  std::size_t pieces = 0;  // of all texts given to the threads
  // Started by the first large text. Last, so that its threads end before
  // the texts and slots they use go.
  std::unique_ptr<OrderedWork> workers;
};

MealMasterTextReader::MealMasterTextReader() : state_(std::make_unique<State>()) {}
MealMasterTextReader::~MealMasterTextReader() = default;

void MealMasterTextReader::Read(std::string_view content,
                                const std::function<void(ParsedRecipe&&)>& on_recipe,
                                const std::function<void(SkippedRecipe&&)>& on_skipped,
                                const std::function<void(EncodedRecipeBatch&)>& on_batch) {
  Start(content, on_batch ? Records::kGathered : Records::kNotGathered);
  Deliver(on_recipe, on_skipped, on_batch);
}

void MealMasterTextReader::Start(std::string_view content, Records records) {
  State& state = *state_;
  StartedText& text = state.texts.emplace_back();
  text.content = WithoutEndOfFile(content);
  text.gather = records == Records::kGathered;
  // Every header line starts a recipe, whatever comes before it, so pieces
  // that start at line starts are read alone, side by side, each recipe by
  // the piece its header line starts in.
  const std::size_t count =
      std::max<std::size_t>((text.content.size() + kTextPieceBytes - 1) / kTextPieceBytes, 1);
  text.starts.resize(count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    text.starts[i] = LineStartFrom(text.content, i * kTextPieceBytes);
  }
  text.starts[count] = text.content.size();
  if (count > 1 && !state.workers) {
    state.workers = std::make_unique<OrderedWork>(ReadingThreads());
    // A slot is free again once the piece read into it has been handed on;
    // pieces read ahead keep the threads going while one piece is slow.
    state.window = std::max<std::size_t>(4 * state.workers->threads(), 1);
    state.slots.resize(state.window);
  }
  if (!state.workers) {
    text.alone = true;
    return;
  }
  text.first_piece = state.pieces;
  state.pieces += count;
  state.workers->Add(count, state.window, [&state, &text](std::size_t i) {
    Piece& piece = state.slots[(text.first_piece + i) % state.window];
    piece.begin = text.starts[i];
    piece.end = text.starts[i + 1];
    ReadPiece(text.content, piece, text.gather);
  });
}

void MealMasterTextReader::Deliver(const std::function<void(ParsedRecipe&&)>& on_recipe,
                                   const std::function<void(SkippedRecipe&&)>& on_skipped,
                                   const std::function<void(EncodedRecipeBatch&)>& on_batch) {
  State& state = *state_;
  if (state.texts.empty()) return;
  StartedText& text = state.texts.front();
  std::size_t lines_before = 0;
  try {
    if (text.alone) {
      for (std::size_t i = 0; i + 1 < text.starts.size(); ++i) {
        state.alone.begin = text.starts[i];
        state.alone.end = text.starts[i + 1];
        ReadPiece(text.content, state.alone, text.gather);
        DeliverPiece(state.alone, lines_before, on_recipe, on_skipped, on_batch);
        lines_before += state.alone.lines;
      }
    } else {
      state.workers->Deliver([&](std::size_t i) {
        Piece& piece = state.slots[(text.first_piece + i) % state.window];
        DeliverPiece(piece, lines_before, on_recipe, on_skipped, on_batch);
        lines_before += piece.lines;
      });
    }
  } catch (...) {
    // The texts after this one are dropped too; the threads end their work
    // on them first.
    if (state.workers) state.workers->DropAll();
    state.texts.clear();
    throw;
  }
  state.texts.pop_front();
}

}  // namespace kobu
