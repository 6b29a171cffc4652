// The system's files hold their numbers as 16-bit signed integers: message
// numbers and the words of a message header, the parts of an address,
// yields, and the numbers of the configuration file. One home for the
// range, so that every reader and writer stops at the same place.
#ifndef KOBU_COMMON_INTEGER_LIMITS_H_
#define KOBU_COMMON_INTEGER_LIMITS_H_

namespace kobu {

inline constexpr int kLowestInteger = -32768;
inline constexpr int kHighestInteger = 32767;

}  // namespace kobu

#endif  // KOBU_COMMON_INTEGER_LIMITS_H_
