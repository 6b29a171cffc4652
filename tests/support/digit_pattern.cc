/*
 * Compares character by character at equal length, so "##:##" matches "09:41" but neither "9:41"
 * nor "09:4x".
 */
#include "support/digit_pattern.h"

namespace kobu::testing {

bool MatchesDigitPattern(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '#' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != pattern[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace kobu::testing
