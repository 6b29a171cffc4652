#include "importer/mealmaster_ingredients.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/text.h"
#include "importer/mealmaster_quantity.h"

namespace kobu::mealmaster_text {
namespace {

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

// What a byte is in an amount field, as bits: digits, the marks between
// them, and the bytes that make a field no amount (all but those and blanks).
constexpr std::uint8_t kAmountDigit = 1;
constexpr std::uint8_t kAmountMark = 2;
constexpr std::uint8_t kNotAmount = 4;
constexpr std::array<std::uint8_t, 256> kAmountBytes = [] {
  std::array<std::uint8_t, 256> bytes{};
  for (std::size_t c = 0; c < bytes.size(); ++c) {
    if (c >= '0' && c <= '9') {
      bytes[c] = kAmountDigit;
    } else if (c == '/' || c == '.' || c == '-') {
      bytes[c] = kAmountMark;
    } else if (c != ' ') {
      bytes[c] = kNotAmount;
    }
  }
  return bytes;
}();

// Blank, or digits with blanks and marks among them. The bytes' kinds are
// gathered without a branch per byte: which comes where in the few columns
// of an amount follows no pattern a processor could foresee.
bool IsAmountField(std::string_view amount) {
  std::uint8_t kinds = 0;
  for (char c : amount) kinds |= kAmountBytes[static_cast<unsigned char>(c)];
  if ((kinds & kNotAmount) != 0) return false;
  return (kinds & kAmountDigit) != 0 || (kinds & kAmountMark) == 0;
}

// The quantities of the amount fields read last on this thread. A
// collection holds few distinct amounts ("      1", "    1/2", "  1 1/2"),
// so most are found here instead of being parsed again. An amount field of
// up to eight bytes is its own key: it holds no zero byte (IsAmountField),
// so the zeros after its bytes tell its length.
class RememberedQuantities {
 public:
  // The quantity of `amount`, which starts `field`.
  double Of(std::string_view amount, std::string_view field) {
    constexpr std::size_t kKeyBytes = sizeof(std::uint64_t);
    if (amount.empty() || amount.size() > kKeyBytes || field.size() < kKeyBytes) {
      return ParseQuantity(amount);
    }
    // One load of eight bytes of the field and a mask, not a copy of a
    // length known only at run time, which would be a call and a store the
    // load after it could not take straight from the processor's queue.
    std::uint64_t key;
    std::memcpy(&key, field.data(), kKeyBytes);
    const std::size_t unused_bits = 8 * (kKeyBytes - amount.size());
    if (unused_bits > 0) {
      if constexpr (std::endian::native == std::endian::little) {
        key &= ~std::uint64_t{0} >> unused_bits;
      } else {
        key &= ~std::uint64_t{0} << unused_bits;
      }
    }
    constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15;  // spreads the key's bytes
    Entry& entry = entries_[(key * kSpread) >> (64 - kEntryBits)];
    if (entry.key != key) {
      entry.key = key;
      entry.quantity = ParseQuantity(amount);
    }
    return entry.quantity;
  }

 private:
  static constexpr int kEntryBits = 8;
  struct Entry {
    std::uint64_t key = 0;  // 0: no amount of one byte or more
    double quantity = 0.0;
  };
  std::array<Entry, std::size_t{1} << kEntryBits> entries_;
};

bool IsBlankOrAbsent(std::string_view field, std::size_t index) {
  return index >= field.size() || field[index] == ' ';
}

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
  const bool either = TrimTrailingBlanks(amount).empty() && TrimTrailingBlanks(unit).empty();
  thread_local RememberedQuantities quantities;
  SetReading(reading, quantities.Of(amount, field), unit,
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

// Reads `line` into `row`; false when the line is no ingredient line.
bool ReadIngredientRow(std::string_view line, FieldKind decided, IngredientRow& row) {
  line = TrimTrailingBlanks(line);
  if (line.size() > kRightFieldStart &&
      TrimBlanks(line.substr(kLeftFieldWidth, kRightFieldStart - kLeftFieldWidth)).empty()) {
    std::string_view left_field = line.substr(0, kLeftFieldWidth);
    row.has_left = ReadIngredientField(left_field, decided, row.left);
    row.has_right = ReadIngredientField(line.substr(kRightFieldStart), decided, row.right);
    if (row.has_right && (row.has_left || TrimTrailingBlanks(left_field).empty())) return true;
  }
  row.has_right = false;
  row.has_left = ReadIngredientField(line, decided, row.left);
  return row.has_left;
}

void AddHeading(std::string_view name, ListFiller<Ingredient>& list) {
  SetIngredient(list.Add(), kHeadingQuantity, kBlankUnit, name);
}

// A heading name longer than an ingredient text is kept whole: wrapped at
// blanks into heading lines that follow each other.
void AddHeadings(std::string_view name, ListFiller<Ingredient>& list) {
  if (name.size() <= kIngredientTextWidth) return AddHeading(name, list);
  for (const std::string& piece : WrapText(name, kIngredientTextWidth, kIngredientTextWidth)) {
    AddHeading(piece, list);
  }
}

// "MMMMM-----NAME-----" or "-----NAME-----": the name between the dashes.
std::string_view HeadingName(std::string_view line) {
  line = TrimTrailingBlanks(line);  // "MMMMM---FILLING--- " ends in dashes too
  if (line.starts_with(kMmmmmMarker)) line.remove_prefix(kMmmmmMarker.size());
  std::size_t first = line.find_first_not_of("-=");
  if (first == std::string_view::npos) return {};
  std::size_t last = line.find_last_not_of("-=");
  return CleanBoth(line.substr(first, last + 1 - first), line.size());
}

}  // namespace

std::size_t IngredientBlocks::Read(const std::vector<std::string_view>& lines, std::size_t i) {
  for (; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // Blank or not is seen from the end, where a text line seldom has a
    // blank; an ingredient line starts with the blanks before its amount.
    if (TrimTrailingBlanks(line).empty()) {
      EndBlock();
    } else if (IsHeadingLine(line)) {
      EndBlock();
      AddHeadings(HeadingName(line), ingredients_);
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

void IngredientBlocks::EndBlock() {
  for (const IngredientField& field : right_column_) LayIngredient(field, ingredients_);
  right_column_.clear();
}

void ReadOwnExportIngredient(std::string_view line, ListFiller<Ingredient>& ingredients) {
  if (line.starts_with(kDashMarker)) {
    std::string_view name = line.substr(kDashMarker.size());
    std::size_t last = name.find_last_not_of('=');
    name = last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
    AddHeading(Cut(name, kIngredientTextWidth), ingredients);
    return;
  }
  FieldLayout layout = kStandardField;
  if (line.size() > layout.amount_width && line[layout.amount_width] != ' ') {
    // A quantity longer than its 7 characters, written whole by the exact
    // export: the unit and the text follow it one blank apart.
    const std::size_t width = std::min(line.find(' '), line.size());
    layout = {width, width + 1, width + 1 + kUnitCodeWidth + 1};
  }
  SetIngredient(ingredients.Add(), ParseQuantity(line.substr(0, layout.amount_width)),
                line.substr(std::min(layout.unit_start, line.size()), kUnitCodeWidth),
                Cut(line.substr(std::min(layout.text_start, line.size())), kIngredientTextWidth));
}

}  // namespace kobu::mealmaster_text
