/*
 * Yields numbers from a 64-bit Mersenne Twister seeded with the system clock's tick count, or
 * cyclically from a list, where an empty list gives 0.0.
 */
#include "host/random_source.h"

#include <chrono>
#include <cstdint>

namespace kobu {

SeededRandom::SeededRandom()
    : engine_(
          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())) {
}

double SeededRandom::NextUnit() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

double SequenceRandom::NextUnit() {
  if (values_.empty()) return 0.0;
  double value = values_[next_];
  next_ = (next_ + 1) % values_.size();
  return value;
}

}  // namespace kobu
