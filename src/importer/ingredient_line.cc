#include "importer/ingredient_line.h"

#include <optional>
#include <span>

#include "common/text.h"

namespace kobu {
namespace {

struct UnitWord {
  std::string_view word;  // upper case, without a trailing "."
  std::string_view code;
};

// The codes of the Meal-Master format and the words recipes write for them.
constexpr UnitWord kUnitWords[] = {
    {"C", "c"},
    {"CUP", "c"},
    {"CUPS", "c"},
    {"TSP", "ts"},
    {"TSPS", "ts"},
    {"TEASPOON", "ts"},
    {"TEASPOONS", "ts"},
    {"TS", "ts"},
    {"TBSP", "tb"},
    {"TBSPS", "tb"},
    {"TBS", "tb"},
    {"TBL", "tb"},
    {"TABLESPOON", "tb"},
    {"TABLESPOONS", "tb"},
    {"TB", "tb"},
    {"OZ", "oz"},
    {"OUNCE", "oz"},
    {"OUNCES", "oz"},
    {"LB", "lb"},
    {"LBS", "lb"},
    {"POUND", "lb"},
    {"POUNDS", "lb"},
    {"PT", "pt"},
    {"PINT", "pt"},
    {"PINTS", "pt"},
    {"QT", "qt"},
    {"QUART", "qt"},
    {"QUARTS", "qt"},
    {"GAL", "ga"},
    {"GALLON", "ga"},
    {"GALLONS", "ga"},
    {"ML", "ml"},
    {"MILLILITER", "ml"},
    {"MILLILITERS", "ml"},
    {"MILLILITRE", "ml"},
    {"MILLILITRES", "ml"},
    {"CL", "cl"},
    {"CENTILITER", "cl"},
    {"CENTILITERS", "cl"},
    {"CENTILITRE", "cl"},
    {"CENTILITRES", "cl"},
    {"DL", "dl"},
    {"DECILITER", "dl"},
    {"DECILITERS", "dl"},
    {"DECILITRE", "dl"},
    {"DECILITRES", "dl"},
    {"L", "l"},
    {"LITER", "l"},
    {"LITERS", "l"},
    {"LITRE", "l"},
    {"LITRES", "l"},
    {"G", "g"},
    {"GRAM", "g"},
    {"GRAMS", "g"},
    {"KG", "kg"},
    {"KILOGRAM", "kg"},
    {"KILOGRAMS", "kg"},
    {"MG", "mg"},
    {"MILLIGRAM", "mg"},
    {"MILLIGRAMS", "mg"},
    {"PINCH", "pn"},
    {"PINCHES", "pn"},
    {"DASH", "ds"},
    {"DASHES", "ds"},
    {"DROP", "dr"},
    {"DROPS", "dr"},
    {"CAN", "cn"},
    {"CANS", "cn"},
    {"PACKAGE", "pk"},
    {"PACKAGES", "pk"},
    {"PKG", "pk"},
    {"PKGS", "pk"},
    {"PACKET", "pk"},
    {"PACKETS", "pk"},
    {"BUNCH", "bn"},
    {"BUNCHES", "bn"},
    {"SLICE", "sl"},
    {"SLICES", "sl"},
    {"EACH", "ea"},
    {"CARTON", "ct"},
    {"CARTONS", "ct"},
    {"SMALL", "sm"},
    {"MEDIUM", "md"},
    {"LARGE", "lg"},
};

// Two-word units, matched before the one-word ones.
constexpr UnitWord kFluidOunce[] = {{"FL OZ", "fl"}, {"FLUID OUNCE", "fl"}, {"FLUID OUNCES", "fl"}};

// The UTF-8 vulgar fraction characters and their values.
struct VulgarFraction {
  std::string_view bytes;
  double value;
};
constexpr VulgarFraction kVulgarFractions[] = {
    {"\xC2\xBD", 1.0 / 2},     {"\xC2\xBC", 1.0 / 4},     {"\xC2\xBE", 3.0 / 4},
    {"\xE2\x85\x93", 1.0 / 3}, {"\xE2\x85\x94", 2.0 / 3}, {"\xE2\x85\x9B", 1.0 / 8},
    {"\xE2\x85\x9C", 3.0 / 8}, {"\xE2\x85\x9D", 5.0 / 8}, {"\xE2\x85\x9E", 7.0 / 8},
    {"\xE2\x85\x95", 1.0 / 5}, {"\xE2\x85\x99", 1.0 / 6}, {"\xE2\x85\x9A", 5.0 / 6},
};
// Code page 437 holds two of them as single bytes.
constexpr VulgarFraction kCp437Fractions[] = {{"\xAB", 1.0 / 2}, {"\xAC", 1.0 / 4}};

constexpr std::string_view kEnDash = "\xE2\x80\x93";
constexpr double kMaxValue = 1e9;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

void SkipSpaces(std::string_view& text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
}

std::optional<double> ReadVulgarFraction(std::string_view& text) {
  for (const auto& table : {std::span<const VulgarFraction>(kVulgarFractions),
                            std::span<const VulgarFraction>(kCp437Fractions)}) {
    for (const VulgarFraction& fraction : table) {
      if (text.starts_with(fraction.bytes)) {
        text.remove_prefix(fraction.bytes.size());
        return fraction.value;
      }
    }
  }
  return std::nullopt;
}

// Digits at the front of `text`, consumed.
std::optional<double> ReadWhole(std::string_view& text) {
  if (text.empty() || !IsDigit(text.front())) return std::nullopt;
  double value = 0.0;
  while (!text.empty() && IsDigit(text.front())) {
    if (value < kMaxValue) value = value * 10.0 + (text.front() - '0');
    text.remove_prefix(1);
  }
  return value;
}

// "n/d" at the front of `text` (consumed only when complete).
std::optional<double> ReadSlashFraction(std::string_view& text) {
  std::string_view rest = text;
  const std::optional<double> numerator = ReadWhole(rest);
  if (!numerator || !rest.starts_with('/')) return std::nullopt;
  rest.remove_prefix(1);
  const std::optional<double> denominator = ReadWhole(rest);
  if (!denominator || *denominator == 0.0) return std::nullopt;
  text = rest;
  return *numerator / *denominator;
}

// One number: "1", "1.5", ".5", "1/2", "1 1/2", "½", "1½", "1 ½".
std::optional<double> ReadNumber(std::string_view& text) {
  if (std::optional<double> fraction = ReadVulgarFraction(text)) return fraction;
  if (std::optional<double> fraction = ReadSlashFraction(text)) return fraction;
  std::string_view rest = text;
  std::optional<double> whole = ReadWhole(rest);
  if (!rest.empty() && rest.front() == '.' && rest.size() > 1 && IsDigit(rest[1])) {
    rest.remove_prefix(1);
    double scale = 0.1;
    double decimals = 0.0;
    while (!rest.empty() && IsDigit(rest.front())) {
      decimals += (rest.front() - '0') * scale;
      scale /= 10.0;
      rest.remove_prefix(1);
    }
    text = rest;
    return whole.value_or(0.0) + decimals;
  }
  if (!whole) return std::nullopt;
  text = rest;
  // A fraction after the whole number, right after it or after blanks.
  std::string_view after = text;
  SkipSpaces(after);
  if (std::optional<double> fraction = ReadVulgarFraction(after)) {
    text = after;
    return *whole + *fraction;
  }
  if (after.size() < text.size()) {
    if (std::optional<double> fraction = ReadSlashFraction(after)) {
      text = after;
      return *whole + *fraction;
    }
  }
  return whole;
}

// A range's upper end after the quantity ("-3", " - 3", " to 3", "–3").
void SkipRange(std::string_view& text) {
  std::string_view rest = text;
  SkipSpaces(rest);
  if (rest.starts_with('-')) {
    rest.remove_prefix(1);
  } else if (rest.starts_with(kEnDash)) {
    rest.remove_prefix(kEnDash.size());
  } else if (FoldUpper(rest.substr(0, 3)) == "TO ") {
    rest.remove_prefix(3);
  } else {
    return;
  }
  SkipSpaces(rest);
  if (ReadNumber(rest)) text = rest;
}

// The next word of `text` (up to a blank, "," or "("), without a trailing ".".
std::string_view NextWord(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !IsSpace(text[end]) && text[end] != ',' && text[end] != '(' &&
         text[end] != ')') {
    ++end;
  }
  return text.substr(0, end);
}

std::string_view WithoutDot(std::string_view word) {
  if (word.ends_with('.')) word.remove_suffix(1);
  return word;
}

}  // namespace

std::string_view UnitCodeForWord(std::string_view word) {
  word = WithoutDot(word);
  // The one-letter codes whose case tells them apart.
  if (word == "t") return "ts";
  if (word == "T") return "tb";
  const std::string folded = FoldUpper(word);
  for (const UnitWord& unit : kUnitWords) {
    if (folded == unit.word) return unit.code;
  }
  return {};
}

IngredientParts ParseIngredientLine(std::string_view line) {
  IngredientParts parts;
  std::string_view rest = line;
  SkipSpaces(rest);
  const std::optional<double> quantity = ReadNumber(rest);
  if (!quantity) {
    parts.text = std::string(TrimBlanks(rest));
    return parts;
  }
  parts.quantity = static_cast<float>(*quantity);
  SkipRange(rest);
  SkipSpaces(rest);

  // "fl oz" and "fluid ounces" first, then one word.
  const std::string folded = FoldUpper(rest.substr(0, 16));
  for (const UnitWord& unit : kFluidOunce) {
    std::string_view word(folded);
    if (!word.starts_with(unit.word)) continue;
    std::string_view after = rest.substr(unit.word.size());
    if (after.starts_with('.')) after.remove_prefix(1);
    if (!after.empty() && !IsSpace(after.front()) && after.front() != ',') continue;
    parts.unit = PadOrCut(unit.code, 2);
    rest = after;
    SkipSpaces(rest);
    parts.text = std::string(TrimBlanks(rest));
    return parts;
  }
  const std::string_view word = NextWord(rest);
  const std::string_view code = UnitCodeForWord(word);
  if (!code.empty()) {
    parts.unit = PadOrCut(code, 2);
    rest.remove_prefix(word.size());
    SkipSpaces(rest);
  }
  parts.text = std::string(TrimBlanks(rest));
  return parts;
}

}  // namespace kobu
