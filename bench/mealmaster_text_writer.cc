/*
 * Renders one recipe as CR LF lines appended to the caller's string, whose earlier content stays,
 * so recipes can be gathered in one buffer. Header, title, categories, yield, ingredients,
 * directions and end line follow in that order, with AmountText supplying the amount column.
 */
#include "mealmaster_text_writer.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace kobu::bench {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kHeader = "MMMMM----- Recipe via Meal-Master (tm) v8.05";
constexpr std::string_view kEnd = "MMMMM";
// Holds one space, so a blank line is written as a space before its CR LF.
constexpr std::string_view kBlankLine = " ";
constexpr std::size_t kAmountWidth = 7;
constexpr std::size_t kHeadingWidth = 70;

struct Fraction {
  double value;
  std::string_view text;
};

constexpr Fraction kFractions[] = {
    {1.0 / 8, "1/8"}, {1.0 / 4, "1/4"}, {1.0 / 3, "1/3"},
    {1.0 / 2, "1/2"}, {2.0 / 3, "2/3"}, {3.0 / 4, "3/4"},
};

void AppendLine(std::string& out, std::string_view line) {
  out += line;
  out += kCrLf;
}

// "MMMMM-----...-----NAME-----...-----" centred in 70 columns.
std::string HeadingLine(std::string_view name) {
  std::string line = "MMMMM";
  // FILLING leaves 70 - 5 - 7 = 58 dashes, 29 a side; an odd one goes right. Comparing first keeps
  // the unsigned subtraction from wrapping: names of 65 characters or more get ten dashes and
  // overrun the 70 columns.
  const std::size_t dashes =
      kHeadingWidth > line.size() + name.size() ? kHeadingWidth - line.size() - name.size() : 10;
  line.append(dashes / 2, '-');
  line += name;
  line.append(dashes - dashes / 2, '-');
  return line;
}

}  // namespace

std::string AmountText(double quantity) {
  if (quantity == 0) return {};
  const double whole = std::floor(quantity);
  const double part = quantity - whole;
  // Quantities are single-precision values, so compare loosely.
  if (part < 1e-4) return std::to_string(static_cast<long long>(whole));
  // 1.5 splits into 1 and 0.5 and gives "1 1/2"; 0.25 gives "1/4" alone; 1.4 matches no entry and
  // becomes "1.40".
  for (const Fraction& f : kFractions) {
    if (std::fabs(part - f.value) < 1e-4) {
      if (whole == 0) return std::string(f.text);
      return std::to_string(static_cast<long long>(whole)) + " " + std::string(f.text);
    }
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", quantity);
  return buffer;
}

void AppendMealMasterText(const Recipe& recipe, std::string& out) {
  AppendLine(out, kHeader);
  AppendLine(out, kBlankLine);
  AppendLine(out, "      Title: " + recipe.title);
  std::string categories = " Categories: ";
  for (std::size_t i = 0; i < recipe.categories.size(); ++i) {
    if (i > 0) categories += ", ";
    categories += recipe.categories[i];
  }
  AppendLine(out, categories);
  AppendLine(out, "      Yield: " + std::to_string(recipe.yield) + " " + recipe.yield_unit);
  AppendLine(out, kBlankLine);
  for (const Ingredient& ingredient : recipe.ingredients) {
    if (ingredient.quantity == kHeadingQuantity) {
      AppendLine(out, HeadingLine(ingredient.text));
      continue;
    }
    std::string amount = AmountText(ingredient.quantity);
    std::string line(amount.size() < kAmountWidth ? kAmountWidth - amount.size() : 0, ' ');
    line += amount;
    line += ' ';
    line += ingredient.unit;
    // Fills columns 9-10 so the text starts at 12: "c" gains one blank. resize also cuts, so after
    // an amount of up to seven characters only two characters of the unit remain.
    line.resize(kAmountWidth + 1 + 2, ' ');
    line += ' ';
    line += ingredient.text;
    AppendLine(out, line);
  }
  AppendLine(out, kBlankLine);
  for (const std::string& direction : recipe.directions) AppendLine(out, "  " + direction);
  AppendLine(out, kBlankLine);
  AppendLine(out, kEnd);
  AppendLine(out, kBlankLine);
}

}  // namespace kobu::bench
