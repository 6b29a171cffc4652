// Comparing texts that hold a date or a time of the real clock.
#ifndef KOBU_TESTS_SUPPORT_DIGIT_PATTERN_H_
#define KOBU_TESTS_SUPPORT_DIGIT_PATTERN_H_

#include <string_view>

namespace kobu::testing {

// True when `text` has the shape of `pattern`, where '#' stands for one digit.
bool MatchesDigitPattern(std::string_view text, std::string_view pattern);

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_DIGIT_PATTERN_H_
