/*
 * Turns a recipe into the lines of the text export, and such lines into the content of one work
 * file. ExportLines lays out the labelled lines and has IngredientLine format each ingredient,
 * whose quantity passes through QuantityText, FractionText and FractionDecimalText in turn. The
 * separator lines are themselves a CR LF, and ExportWorkFileText adds line ends only where they
 * are lacking. Everything is built in memory and no state is kept between calls.
 */
#include "common/mealmaster_export.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/text.h"

namespace kobu {

namespace {

constexpr std::size_t kQuantityWidth = 7;
constexpr std::size_t kFractionTextWidth = 4;
constexpr std::size_t kHeadingWidth = 40;
constexpr int kSignificantDigits = 16;

bool EndsWithCrLf(std::string_view line) {
  return line.size() >= 2 && line.substr(line.size() - 2) == kCrLf;
}

}  // namespace

std::string FractionDecimalText(double fraction) {
  // Written as a negated test so that NaN gives "0" too, along with zero and negative values.
  if (!(fraction > 0.0)) return "0";
  // The digits and the decimal exponent of the first one, then laid out in
  // plain decimal: small fractions keep their zeros after the point.
  // to_chars with a precision writes what printf's "%.*e" writes, faster.
  char buffer[64];
  // The precision counts the digits after the point, hence one less than the significant digits.
  // The last byte of the buffer is held back for the terminator, which atoi below needs to stop
  // at.
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer - 1, fraction, std::chars_format::scientific,
                    kSignificantDigits - 1);
  *written.ptr = '\0';
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (IsDigit(c)) digits += c;
  }
  const int exponent = std::atoi(buffer + e + 1);
  std::string whole;
  std::string decimals;
  // 0.25 is written as 2.5...e-01: exponent -1 puts no zero before the digits. 0.001 has exponent
  // -3 and gets two, giving ".001".
  if (exponent < 0) {
    decimals = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const std::size_t whole_digits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() < whole_digits) digits.append(whole_digits - digits.size(), '0');
    whole = digits.substr(0, whole_digits);
    decimals = digits.substr(whole_digits);
  }
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  // Written without a leading zero: "0.25" is ".25".
  if (whole == "0") whole.clear();
  return decimals.empty() ? whole : whole + "." + decimals;
}

std::string FractionText(double fraction) {
  // The decimals are cut, not rounded: 0.0625 becomes ".062", which is why the table keys are cut
  // the same way, and 0.9999 stays ".999" instead of carrying into the whole number.
  std::string text = FractionDecimalText(fraction).substr(0, kFractionTextWidth);
  if (text.empty() || text[0] != '.') text = ("." + text).substr(0, kFractionTextWidth);
  // Reached by "0", which became ".0" above, and by fractions below 0.001, cut to ".000".
  if (text.find_first_not_of("0", 1) == std::string::npos) return "";
  // Keys begin with the point and the text has its only point in front, so a key matches just the
  // leading decimals: ".333" finds ".33" and becomes " 1/3".
  for (const FractionRow& row : kFractionTable) {
    if (text.find(row.key) != std::string::npos) return std::string(row.replacement);
  }
  return text;
}

std::string QuantityText(double quantity) {
  // Infinity or NaN would otherwise reach the text and the subtraction below.
  if (!std::isfinite(quantity)) quantity = 0.0;
  const double whole = std::floor(quantity);
  std::string whole_text = " ";
  if (whole != 0.0) {
    // As printf's "%.0f" (a double has at most 309 whole digits).
    char buffer[400];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
    whole_text.assign(buffer, written.ptr);
  }
  // No fraction shows nothing (FractionText of 0), the common case.
  const double fraction = quantity - whole;
  if (fraction == 0.0) return whole_text;
  return whole_text + FractionText(fraction);
}

std::string HeadingLine(std::string_view ingredient_text) {
  return PadOrCut("-----" + std::string(ingredient_text), kHeadingWidth, '=');
}

std::string IngredientLine(const Ingredient& ingredient, const ExactQuantityWriter& exact) {
  std::string quantity = QuantityText(ingredient.quantity);
  if (quantity.size() > kQuantityWidth) {
    // Drops characters from the left: "12345 1/2" becomes "345 1/2".
    quantity.erase(0, quantity.size() - kQuantityWidth);
  } else {
    quantity.insert(0, kQuantityWidth - quantity.size(), ' ');
  }
  std::string line = quantity + " " + ingredient.unit + " " + ingredient.text;
  // The test covers the whole composed line, so a quantity of 30000 makes a heading as well as a
  // text holding those digits. It comes before the exact quantity is used, so both kinds of export
  // have the same headings.
  if (line.find(kHeadingMark) != std::string::npos) return HeadingLine(ingredient.text);
  if (!exact) return line;
  quantity = exact(ingredient.quantity);
  if (quantity.size() < kQuantityWidth) quantity.insert(0, kQuantityWidth - quantity.size(), ' ');
  return quantity + " " + ingredient.unit + " " + ingredient.text;
}

std::vector<std::string> ExportLines(const Recipe& recipe, const ExactQuantityWriter& exact) {
  std::vector<std::string> lines;
  lines.push_back(std::string(kExportHeaderText) + std::string(kProgramName) + " " +
                  std::string(kVersionText) + std::string(kNoticeText));
  lines.push_back(" ");
  lines.push_back(std::string(kExportTitleLabel) + FoldUpper(recipe.title));
  std::string categories(kExportCategoriesLabel);
  for (std::size_t i = 0; i < recipe.categories.size(); ++i) {
    if (i > 0) categories += ", ";
    categories += recipe.categories[i];
  }
  lines.push_back(categories);
  const long yield = recipe.yield;
  lines.push_back(std::string(kExportYieldLabel) + (yield < 0 ? "-" : " ") +
                  std::to_string(std::labs(yield)) + " " + recipe.yield_unit);
  // Held as CR LF, so ExportWorkFileText adds no second line end.
  lines.push_back(std::string(kCrLf));
  for (const Ingredient& ingredient : recipe.ingredients) {
    lines.push_back(IngredientLine(ingredient, exact));
  }
  lines.push_back(std::string(kCrLf));
  for (const std::string& direction : recipe.directions) lines.push_back(direction);
  return lines;
}

std::string ExportWorkFileText(const std::vector<std::string>& export_lines, GatewayPrefix prefix,
                               const LocalDateTime& today) {
  const std::string_view start = prefix == GatewayPrefix::kYes ? ";" : "";
  std::string text;
  for (const std::string& line : export_lines) {
    text += start;
    text += line;
    if (!EndsWithCrLf(line)) text += kCrLf;
  }
  text += std::string(start) + std::string(kExportViaText) + ", " + DateText(today) + "\r\n";
  text += std::string(start) + std::string(kExportEndLine) + "\r\n";
  return text;
}

}  // namespace kobu
