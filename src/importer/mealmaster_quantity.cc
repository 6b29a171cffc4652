/*
 * Turns the amount at the start of a text into a single-precision quantity in one left-to-right
 * scan. ParseQuantity owns the position; the digit-reading helpers take it by reference and leave
 * it after what they consumed. Decimals of exactly three digits go through a search that tries
 * candidate values until one, rounded and cut, shows the same digits. Text that fits no form gives
 * 0 or the part read so far, not an error.
 */
#include "importer/mealmaster_quantity.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/text.h"

namespace kobu {
namespace {

// Tried in this order after the hundredths, which already cover quarters and fifths; eighths are
// found as sixteenths (2/16 for .125).
constexpr int kSnapDenominators[] = {3, 6, 7, 9, 12, 16, 32};

// Digits starting at `pos`, consumed; the value stops growing past the limit.
struct Digits {
  double value = 0.0;
  // Tells a missing number from a written 0.
  std::size_t count = 0;
};

Digits ReadDigits(std::string_view text, std::size_t& pos) {
  Digits digits;
  while (pos < text.size() && IsDigit(text[pos])) {
    // Further digits are still consumed; without the limit, two very long runs could both reach
    // infinity and their quotient be NaN.
    if (digits.value <= kMaxQuantity) digits.value = digits.value * 10.0 + (text[pos] - '0');
    ++digits.count;
    ++pos;
  }
  return digits;
}

// True when our export would show `whole` + `fraction`, stored in single
// precision, with the three decimals `thousandths`.
bool ShowsThousandths(double whole, double fraction, int thousandths) {
  // The whole part matters to the rounding: 2.3 is stored just below 2.3 and shows 299, while 0.3
  // is stored just above and shows 300.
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
  // Digits past the fifteenth are skipped, so the divisor stops at the same count.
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
    // The sign goes on before decimals or a fraction are added: "-1.25" gives -1 + 0.25 = -0.75.
    value = negative ? -whole.value : whole.value;
    if (pos < text.size() && text[pos] == '.') {
      value = AddDecimals(value, text, ++pos);
    } else {
      std::size_t next = pos;
      while (next < text.size() && text[next] == ' ') ++next;
      // A second number counts only after a blank and with its slash or point: "2 3" stays 2.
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

}  // namespace kobu
