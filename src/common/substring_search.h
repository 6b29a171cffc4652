// A substring search for one needle over large texts, for the searches that
// run a request over every title or category of a database.
//
// std::string_view::find looks for the needle's first character and compares
// from there; in upper-case recipe titles the first letter of a needle
// occurs every few bytes, so most of its time goes to false starts. This
// searcher skips by pairs of characters instead: it looks at the pair of
// bytes at the end of the window and moves the window so that the pair meets
// its last place in the needle, or past it when the needle holds no such
// pair (pairs are told apart by an 8-bit hash). Only when the last pair
// fits is the window compared. Over titles it is several times faster.
#ifndef KOBU_COMMON_SUBSTRING_SEARCH_H_
#define KOBU_COMMON_SUBSTRING_SEARCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kobu {

class SubstringSearcher {
 public:
  explicit SubstringSearcher(std::string_view needle);

  // The position of the first occurrence of the needle in `haystack` at or
  // after `from`, or npos: always what haystack.find(needle, from) gives.
  std::size_t Find(std::string_view haystack, std::size_t from = 0) const;

 private:
  // Needles shorter than 3 or longer than 256 bytes are left to find(): the
  // skips fit a byte, and a short needle gains nothing.
  static constexpr std::size_t kShortest = 3;
  static constexpr std::size_t kLongest = 256;

  std::string needle_;
  bool skipping_ = false;
  // For each pair hash: how far the pair's last place in the needle (its
  // second byte, counted from 1) lies from the needle's start; 0 for pairs
  // not in the needle. The needle's own last pair has the needle length - 1.
  std::array<std::uint8_t, 256> shift_{};
  // How far the window moves when the last pair fits but the window does not.
  std::size_t mismatch_shift_ = 0;
};

}  // namespace kobu

#endif  // KOBU_COMMON_SUBSTRING_SEARCH_H_
