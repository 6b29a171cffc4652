#include "common/substring_search.h"

#include <cstring>

namespace kobu {

namespace {

// The hash of the pair of bytes that ends at `p` (p[-1], p[0]). For a fixed
// p[-1] it is a one-to-one map of p[0], so once the byte before matches, a
// hash that fits means the last byte fits too.
std::uint8_t PairHash(const unsigned char* p) {
  return static_cast<std::uint8_t>(p[0] - (p[-1] << 3));
}

}  // namespace

SubstringSearcher::SubstringSearcher(std::string_view needle)
    : needle_(needle), skipping_(needle.size() >= kShortest && needle.size() <= kLongest) {
  if (!skipping_) return;
  const auto* n = reinterpret_cast<const unsigned char*>(needle_.data());
  const std::size_t last = needle_.size() - 1;
  for (std::size_t i = 1; i < last; ++i) shift_[PairHash(n + i)] = static_cast<std::uint8_t>(i);
  mismatch_shift_ = last - shift_[PairHash(n + last)];
  shift_[PairHash(n + last)] = static_cast<std::uint8_t>(last);
}

std::size_t SubstringSearcher::Find(std::string_view haystack, std::size_t from) const {
  if (!skipping_) return haystack.find(needle_, from);
  const std::size_t size = needle_.size();
  if (from > haystack.size() || haystack.size() - from < size) return std::string_view::npos;
  const std::size_t last = size - 1;
  const auto* begin = reinterpret_cast<const unsigned char*>(haystack.data());
  const auto* n = reinterpret_cast<const unsigned char*>(needle_.data());
  // `window` is the start of the place tested; the last start that fits is
  // `final`. Every byte read lies below window + size <= final + size, the
  // end of the haystack.
  const unsigned char* window = begin + from;
  const unsigned char* const final = begin + haystack.size() - size;
  while (window <= final) {
    std::size_t shift;
    // Past pairs that are not in the needle, a needle length at a time.
    do {
      window += last;
      shift = shift_[PairHash(window)];
    } while (shift == 0 && window <= final);
    // `window` points at the pair's second byte; move the start so that the
    // pair meets its place in the needle.
    window -= shift;
    if (shift < last) continue;
    // The last pair fits (its first byte is compared below, and with it the
    // hash tells the second): compare the rest.
    if (std::memcmp(window, n, last) == 0) {
      return static_cast<std::size_t>(window - begin);
    }
    window += mismatch_shift_;
  }
  return std::string_view::npos;
}

}  // namespace kobu
