#include "importer/ingredient_line.h"

#include <cmath>
#include <optional>
#include <span>

#include "common/mealmaster_export.h"
#include "common/text.h"

namespace kobu {
namespace {

// Words are compared with text folded to upper case, so an entry with a lower-case letter would
// never match.
struct UnitWord {
  std::string_view word;  // upper case, without a trailing "."
  // Not padded here; ParseIngredientLine fills "c" up to "c ".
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
    {"GR", "g"},
    {"GRS", "g"},
    // German.
    {"EL", "tb"},
    {"ESSL\xC3\xB6"
     "FFEL",
     "tb"},
    {"E\xC3\x9FL\xC3\xB6"
     "FFEL",
     "tb"},
    {"TL", "ts"},
    {"TEEL\xC3\xB6"
     "FFEL",
     "ts"},
    {"TASSE", "c"},
    {"TASSEN", "c"},
    {"PRISE", "pn"},
    {"PRISEN", "pn"},
    {"DOSE", "cn"},
    {"DOSEN", "cn"},
    {"PCK", "pk"},
    {"PKT", "pk"},
    {"PACKUNG", "pk"},
    {"P\xC3\xA4"
     "CKCHEN",
     "pk"},
    {"BUND", "bn"},
    {"SCHEIBE", "sl"},
    {"SCHEIBEN", "sl"},
    {"TROPFEN", "dr"},
    {"PFUND", "lb"},
    {"ST\xC3\xBC"
     "CK",
     "ea"},
    // Dutch.
    {"EETLEPEL", "tb"},
    {"EETLEPELS", "tb"},
    {"THEELEPEL", "ts"},
    {"THEELEPELS", "ts"},
    {"KOPJE", "c"},
    {"KOPJES", "c"},
    {"SNUFJE", "pn"},
    {"BLIK", "cn"},
    {"BLIKJE", "cn"},
    {"PAK", "pk"},
    {"PAKJE", "pk"},
    {"BOS", "bn"},
    {"BOSJE", "bn"},
    {"PLAK", "sl"},
    {"PLAKJES", "sl"},
    {"DRUPPEL", "dr"},
    {"DRUPPELS", "dr"},
    // Danish, Norwegian, Swedish, Finnish.
    {"SS", "tb"},
    {"SPSK", "tb"},
    {"MSK", "tb"},
    {"RKL", "tb"},
    {"TSK", "ts"},
    {"KNIVSPIDS", "pn"},
    {"NYPA", "pn"},
    {"D\xC3\xA5"
     "SE",
     "cn"},
    {"BURK", "cn"},
    {"PAKKE", "pk"},
    {"PAKET", "pk"},
    {"BUNDT", "bn"},
    {"KNIPPE", "bn"},
    {"SKIVE", "sl"},
    {"SKIVER", "sl"},
    {"SKIVA", "sl"},
    {"SKIVOR", "sl"},
    {"DR\xC3\xA5"
     "BE",
     "dr"},
    {"DROPPE", "dr"},
    {"DROPPAR", "dr"},
    {"STK", "ea"},
    // French.
    {"TASSES", "c"},
    {"PINC\xC3\xA9"
     "E",
     "pn"},
    {"BO\xC3\xAE"
     "TE",
     "cn"},
    {"PAQUET", "pk"},
    {"SACHET", "pk"},
    {"BOTTE", "bn"},
    {"TRANCHE", "sl"},
    {"TRANCHES", "sl"},
    {"GOUTTE", "dr"},
    {"GOUTTES", "dr"},
    {"GRAMME", "g"},
    {"GRAMMES", "g"},
    // Spanish.
    {"CUCHARADA", "tb"},
    {"CUCHARADAS", "tb"},
    {"CUCHARADITA", "ts"},
    {"CUCHARADITAS", "ts"},
    {"TAZA", "c"},
    {"TAZAS", "c"},
    {"PIZCA", "pn"},
    {"LATA", "cn"},
    {"LATAS", "cn"},
    {"PAQUETE", "pk"},
    {"MANOJO", "bn"},
    {"REBANADA", "sl"},
    {"REBANADAS", "sl"},
    {"GOTA", "dr"},
    {"GOTAS", "dr"},
    {"GRAMO", "g"},
    {"GRAMOS", "g"},
    {"LITRO", "l"},
    {"LITROS", "l"},
    // Italian.
    {"CUCCHIAIO", "tb"},
    {"CUCCHIAI", "tb"},
    {"CUCCHIAINO", "ts"},
    {"CUCCHIAINI", "ts"},
    {"TAZZA", "c"},
    {"TAZZE", "c"},
    {"PIZZICO", "pn"},
    {"LATTINA", "cn"},
    {"SCATOLA", "cn"},
    {"CONFEZIONE", "pk"},
    {"MAZZO", "bn"},
    {"FETTA", "sl"},
    {"FETTE", "sl"},
    {"GOCCIA", "dr"},
    {"GOCCE", "dr"},
    {"GRAMMI", "g"},
    {"LITRI", "l"},
    // Portuguese.
    {"X\xC3\xAD"
     "CARA",
     "c"},
    {"X\xC3\xAD"
     "CARAS",
     "c"},
    {"PITADA", "pn"},
    {"PACOTE", "pk"},
    {"MA\xC3\xA7"
     "O",
     "bn"},
    {"FATIA", "sl"},
    {"FATIAS", "sl"},
    {"GRAMAS", "g"},
};

// Units of several words, matched before the one-word ones.
constexpr UnitWord kPhraseUnits[] = {
    {"FL OZ", "fl"},
    {"FLUID OUNCE", "fl"},
    {"FLUID OUNCES", "fl"},
    {"C. \xC3\xA0 SOUPE", "tb"},
    {"C. \xC3\xA0 S.", "tb"},
    {"CUILL\xC3\xA8RE \xC3\xA0 SOUPE", "tb"},
    {"CUILL\xC3\xA8RES \xC3\xA0 SOUPE", "tb"},
    {"C. \xC3\xA0 CAF\xC3\xA9", "ts"},
    {"C. \xC3\xA0 C.", "ts"},
    {"CUILL\xC3\xA8RE \xC3\xA0 CAF\xC3\xA9", "ts"},
    {"CUILL\xC3\xA8RES \xC3\xA0 CAF\xC3\xA9", "ts"},
    {"COLHER DE SOPA", "tb"},
    {"COLHERES DE SOPA", "tb"},
    {"COLHER DE CH\xC3\xA1", "ts"},
    {"COLHERES DE CH\xC3\xA1", "ts"},
};

// The UTF-8 vulgar fraction characters and their values.
struct VulgarFraction {
  std::string_view bytes;
  double value;
  std::string_view text;  // as the text of a line writes it
};
constexpr VulgarFraction kVulgarFractions[] = {
    {"\xC2\xBD", 1.0 / 2, "1/2"},     {"\xC2\xBC", 1.0 / 4, "1/4"},
    {"\xC2\xBE", 3.0 / 4, "3/4"},     {"\xE2\x85\x93", 1.0 / 3, "1/3"},
    {"\xE2\x85\x94", 2.0 / 3, "2/3"}, {"\xE2\x85\x9B", 1.0 / 8, "1/8"},
    {"\xE2\x85\x9C", 3.0 / 8, "3/8"}, {"\xE2\x85\x9D", 5.0 / 8, "5/8"},
    {"\xE2\x85\x9E", 7.0 / 8, "7/8"}, {"\xE2\x85\x95", 1.0 / 5, "1/5"},
    {"\xE2\x85\x99", 1.0 / 6, "1/6"}, {"\xE2\x85\x9A", 5.0 / 6, "5/6"},
};
// Code page 437 holds two of them as single bytes.
constexpr VulgarFraction kCp437Fractions[] = {{"\xAB", 1.0 / 2, "1/2"}, {"\xAC", 1.0 / 4, "1/4"}};

constexpr std::string_view kEnDash = "\xE2\x80\x93";
constexpr double kMaxValue = 1e9;
// What the quantity column of an exported line shows: 7 characters, so at
// most a whole number of 7 digits.
constexpr std::size_t kQuantityColumns = 7;
constexpr double kMaxShownQuantity = 1e7;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

void SkipSpaces(std::string_view& text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
}

std::optional<double> ReadVulgarFraction(std::string_view& text) {
  // Spans give the two tables, which differ in length, one type for the loop.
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
    // Digits past the limit are still consumed, so none is left to be taken for a unit or text:
    // "12345678901" reads as 1234567890.
    if (value < kMaxValue) value = value * 10.0 + (text.front() - '0');
    text.remove_prefix(1);
  }
  return value;
}

// "n/d" at the front of `text` (consumed only when complete).
std::optional<double> ReadSlashFraction(std::string_view& text) {
  // Works on a copy, since "14-oz" shows only after its digits that it is no fraction, and the
  // caller then needs them back.
  std::string_view rest = text;
  const std::optional<double> numerator = ReadWhole(rest);
  if (!numerator || !rest.starts_with('/')) return std::nullopt;
  rest.remove_prefix(1);
  const std::optional<double> denominator = ReadWhole(rest);
  // A zero denominator makes this no fraction, which also keeps the division below from running.
  if (!denominator || *denominator == 0.0) return std::nullopt;
  text = rest;
  return *numerator / *denominator;
}

// A comma after a whole number that is a decimal point, as most European
// languages write it: one or two digits follow it, then no digit ("0,5",
// "2,25"; "1,000" and "1, 2" are no decimals).
bool IsDecimalComma(std::string_view text) {
  if (!text.starts_with(',')) return false;
  std::size_t digits = 0;
  while (digits + 1 < text.size() && IsDigit(text[digits + 1])) ++digits;
  return digits >= 1 && digits <= 2;
}

// One number: "1", "1.5", ".5", "1/2", "1 1/2", "½", "1½", "1 ½", "0,5".
std::optional<double> ReadNumber(std::string_view& text) {
  if (std::optional<double> fraction = ReadVulgarFraction(text)) return fraction;
  if (std::optional<double> fraction = ReadSlashFraction(text)) return fraction;
  std::string_view rest = text;
  std::optional<double> whole = ReadWhole(rest);
  const bool decimal_point = rest.size() > 1 && rest.front() == '.' && IsDigit(rest[1]);
  if (decimal_point || (whole && IsDecimalComma(rest))) {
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

// "-1/2" right after a whole number: "1-1/2" is 1 1/2 as some recipes
// write it, no range (whose upper end would lie below its lower end).
std::optional<double> ReadDashedFraction(std::string_view& text) {
  if (!text.starts_with('-')) return std::nullopt;
  std::string_view rest = text.substr(1);
  const std::optional<double> fraction = ReadSlashFraction(rest);
  if (!fraction || *fraction >= 1.0) return std::nullopt;
  text = rest;
  return fraction;
}

// A range's upper end after the quantity ("-3", " - 3", " to 3", "–3"),
// consumed; its text, with fraction characters written as "3/4".
std::optional<std::string> ReadRangeEnd(std::string_view& text) {
  std::string_view rest = text;
  SkipSpaces(rest);
  if (rest.starts_with('-')) {
    rest.remove_prefix(1);
  } else if (rest.starts_with(kEnDash)) {
    rest.remove_prefix(kEnDash.size());
  } else if (FoldUpper(rest.substr(0, 3)) == "TO ") {
    rest.remove_prefix(3);
  } else {
    return std::nullopt;
  }
  SkipSpaces(rest);
  const std::string_view start = rest;
  if (!ReadNumber(rest)) return std::nullopt;
  std::string written;
  std::string_view number = start.substr(0, start.size() - rest.size());
  while (!number.empty()) {
    bool fraction = false;
    for (const auto& table : {std::span<const VulgarFraction>(kVulgarFractions),
                              std::span<const VulgarFraction>(kCp437Fractions)}) {
      for (const VulgarFraction& vulgar : table) {
        if (!fraction && number.starts_with(vulgar.bytes)) {
          if (!written.empty() && IsDigit(written.back())) written += ' ';
          written += vulgar.text;
          number.remove_prefix(vulgar.bytes.size());
          fraction = true;
        }
      }
    }
    if (!fraction) {
      written += number.front();
      number.remove_prefix(1);
    }
  }
  text = rest;
  return written;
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

// Returns a view of a string literal, so the result stays valid after `word` is gone. The "t" and
// "T" tests must precede the folding, which would make them the same.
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
  // A list dash or bullet before the line: "- 2 eggs", "• 2 eggs".
  for (std::string_view dash : {std::string_view("-"), kEnDash, std::string_view("\xE2\x80\xA2")}) {
    if (rest.starts_with(dash) && rest.size() > dash.size() && IsSpace(rest[dash.size()])) {
      rest.remove_prefix(dash.size());
      SkipSpaces(rest);
      break;
    }
  }
  const std::string_view whole_line = TrimBlanks(rest);
  std::optional<double> quantity = ReadNumber(rest);
  if (quantity && *quantity >= 1.0 && *quantity == std::floor(*quantity)) {
    if (const std::optional<double> fraction = ReadDashedFraction(rest)) *quantity += *fraction;
  }
  if (!quantity) {
    parts.text = std::string(whole_line);
    return parts;
  }
  // A quantity the 7 characters of an exported line cannot show stays in
  // the text, never cut to its last digits.
  if (*quantity >= kMaxShownQuantity ||
      QuantityText(static_cast<float>(*quantity)).size() > kQuantityColumns) {
    parts.text = std::string(whole_line);
    return parts;
  }
  parts.quantity = static_cast<float>(*quantity);
  // A range keeps its lower end as the quantity and its upper end in the
  // text, which the unit words follow: "2-3 large heads" gives 2, no unit
  // and "-3 large heads", shown as "2    -3 large heads".
  if (const std::optional<std::string> upper = ReadRangeEnd(rest)) {
    SkipSpaces(rest);
    parts.text = "-" + *upper;
    if (!TrimBlanks(rest).empty()) parts.text += " " + std::string(TrimBlanks(rest));
    return parts;
  }
  SkipSpaces(rest);

  // Units of several words first ("fl oz", "cuillère à soupe"), then one.
  const std::string folded = FoldUpper(rest.substr(0, 32));
  for (const UnitWord& unit : kPhraseUnits) {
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
