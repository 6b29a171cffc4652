#include "common/substring_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace kobu {
namespace {

TEST(SubstringSearcherTest, FindsWhatFindFinds) {
  const struct {
    std::string_view haystack;
    std::string_view needle;
    std::size_t from;
    std::size_t expected;
  } kCases[] = {
      {"APPLE PIE\nCHERRY PIE\n", "CHERRY", 0, 10},
      {"APPLE PIE\nCHERRY PIE\n", "PIE", 0, 6},
      {"APPLE PIE\nCHERRY PIE\n", "PIE", 7, 17},
      {"APPLE PIE\nCHERRY PIE\n", "PIE\n", 18, std::string_view::npos},
      {"AAAAAB", "AAB", 0, 3},  // the last pair fits many times before the match
      {"ABABABC", "ABC", 0, 4},
      {"XYZ", "XYZ", 0, 0},  // the needle is the whole haystack
      {"XY", "XYZ", 0, std::string_view::npos},
      {"XYZ", "XYZ", 1, std::string_view::npos},
      {"XYZ", "XYZ", 4, std::string_view::npos},  // from past the end
      {"ab", "b", 0, 1},                          // short needles
      {"abc", "", 2, 2},
      {"a\xff\x01\x80z", "\xff\x01\x80", 0, 1},  // bytes of every value
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SubstringSearcher(c.needle).Find(c.haystack, c.from), c.expected)
        << c.needle << " in " << c.haystack << " from " << c.from;
    EXPECT_EQ(c.haystack.find(c.needle, c.from), c.expected) << "the case itself";
  }
}

// Pairs that share a hash: for a fixed first byte the hash tells the second
// apart, but pairs with different first bytes collide (b - 8a is the same
// for a, b and a + 1, b + 8).
TEST(SubstringSearcherTest, PairsWithTheSameHashAreToldApart) {
  const SubstringSearcher searcher("QRSab");
  EXPECT_EQ(searcher.Find("QRSbjQRSab"), 5u);  // "bj" has the hash of "ab"
  EXPECT_EQ(searcher.Find("QRSbj"), std::string_view::npos);
}

// Small alphabets make repeats, near misses and hash collisions common;
// every start position of every haystack is tried.
TEST(SubstringSearcherTest, AgreesWithFindOnRandomTexts) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const int alphabet = 1 + static_cast<int>(random() % 4);
    const bool any_byte = round % 7 == 0;
    auto text = [&](std::size_t length) {
      std::string s(length, ' ');
      for (char& c : s) {
        c = any_byte ? static_cast<char>(random() % 256)
                     : static_cast<char>('A' + random() % alphabet);
      }
      return s;
    };
    const std::string haystack = text(random() % 400);
    std::string needle;
    if (round % 3 == 0 && haystack.size() > 2) {
      const std::size_t start = random() % haystack.size();
      needle = haystack.substr(start, 1 + random() % 300);  // a needle that occurs
    } else {
      needle = text(random() % (round % 50 == 0 ? 300 : 12));
    }
    const SubstringSearcher searcher(needle);
    for (std::size_t from = 0; from <= haystack.size() + 1; ++from) {
      ASSERT_EQ(searcher.Find(haystack, from), std::string_view(haystack).find(needle, from))
          << "needle " << needle << "\nhaystack " << haystack << "\nfrom " << from;
    }
  }
}

}  // namespace
}  // namespace kobu
