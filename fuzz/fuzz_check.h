// Checks for the fuzz targets. A broken promise of a reader is a finding
// like a crash: the check prints what failed and aborts, so that libFuzzer
// keeps the input that caused it.
#ifndef KOBU_FUZZ_FUZZ_CHECK_H_
#define KOBU_FUZZ_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define KOBU_FUZZ_CHECK(condition)                                                       \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace kobu::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// True when `number` is one of the error numbers a reader may end with.
template <std::size_t N>
bool IsOneOf(int number, const int (&allowed)[N]) {
  for (int candidate : allowed) {
    if (number == candidate) return true;
  }
  return false;
}

}  // namespace kobu::fuzz

#endif  // KOBU_FUZZ_FUZZ_CHECK_H_
