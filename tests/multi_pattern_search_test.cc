/*
 * Checks that searching for many patterns or needles at once gives exactly what searching for them
 * one at a time gives. Small tables worked out by hand fix the edge cases; random texts are then
 * compared with a plain reference: find() for MultiPatternSearcher, Search for FindAll, FindTitle
 * for FindTitles. The random texts use small alphabets, so that overlaps, repeats and equal texts
 * come up often. Results are compared as ordered lists, so a hit in the wrong place fails just as
 * a lost one does.
 */
#include "common/multi_pattern_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "processor/title_match.h"

namespace kobu {
namespace {

using Hit = std::pair<std::size_t, std::size_t>;  // pattern, end

// Every occurrence of every pattern, as find() gives them one pattern at a
// time, in the order Scan promises: by end, the longer pattern first.
std::vector<Hit> HitsOneByOne(std::string_view text, const std::vector<std::string>& patterns) {
  std::vector<Hit> hits;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    // The next search starts one byte further on, not after the occurrence, so overlapping ones
    // count: "AA" in "AAAA" is found at 0, 1 and 2.
    for (std::size_t at = text.find(patterns[p]); at != std::string_view::npos;
         at = text.find(patterns[p], at + 1)) {
      // The end is one past the last byte: "HE" in "USHERS" starts at 2 and ends at 4.
      hits.emplace_back(p, at + patterns[p].size());
    }
  }
  // Two different patterns that end at the same place differ in length, since with equal lengths
  // they would be the same bytes. So no two hits tie, and it does not matter that std::sort is not
  // stable. This holds only for patterns without repeats.
  std::sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    if (a.second != b.second) return a.second < b.second;
    return patterns[a.first].size() > patterns[b.first].size();
  });
  return hits;
}

std::vector<Hit> HitsOfScan(std::string_view text, const std::vector<std::string>& patterns) {
  // The views point into the caller's strings, which outlive the searcher made from them here.
  const std::vector<std::string_view> views(patterns.begin(), patterns.end());
  const MultiPatternSearcher searcher(views);
  std::vector<Hit> hits;
  searcher.Scan(text, [&](std::size_t p, std::size_t end) {
    hits.emplace_back(p, end);
    return true;
  });
  return hits;
}

std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t max_length) {
  // Both bounds are included, so the text can be empty. The alphabet must not be: its size() - 1
  // would wrap around. The spaces are only filler and are all overwritten.
  std::string text(std::uniform_int_distribution<std::size_t>(0, max_length)(random), ' ');
  for (char& c : text) {
    c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
  }
  return text;
}

// Distinct, non-empty patterns.
std::vector<std::string> RandomPatterns(std::mt19937& random, std::string_view alphabet,
                                        std::size_t count, std::size_t max_length) {
  std::set<std::string> seen;
  std::vector<std::string> patterns;
  // Runs until enough different patterns have turned up, so the alphabet and length must allow
  // that many, or it never ends. The tightest case is "A" with 3 patterns of up to 3 bytes: A, AA
  // and AAA are all there are.
  while (patterns.size() < count) {
    std::string pattern = RandomText(random, alphabet, max_length);
    // Empty and repeated patterns are left out because the searcher throws on them. insert()
    // stores a copy, so the pattern is still whole when it is moved into the list.
    if (!pattern.empty() && seen.insert(pattern).second) patterns.push_back(std::move(pattern));
  }
  return patterns;
}

TEST(MultiPatternSearcherTest, FindsEveryOccurrenceInOrder) {
  const struct {
    std::string_view text;
    std::vector<std::string> patterns;
    std::vector<Hit> expected;
  } kCases[] = {
      // Patterns inside patterns: "she" and "he" end together, longer first.
      {"USHERS", {"HE", "SHE", "HIS", "HERS"}, {{1, 4}, {0, 4}, {3, 6}}},
      // Overlapping occurrences of one pattern all count.
      {"AAAA", {"AA"}, {{0, 2}, {0, 3}, {0, 4}}},
      // A byte in no pattern leads back to the start.
      {"AB\nAB", {"AB", "B\nA"}, {{0, 2}, {1, 4}, {0, 5}}},
      {"APPLE PIE\nPIE", {"PIE", "APPLE PIE", "E P"}, {{2, 7}, {1, 9}, {0, 9}, {0, 13}}},
      {"", {"A"}, {}},
      {"ABC", {}, {}},
      {"XYZ", {"XYZ"}, {{0, 3}}},
      // Bytes above 127 are bytes like the others.
      {"\x81\xff\x81", {"\xff\x81", "\x81"}, {{1, 1}, {0, 3}, {1, 3}}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(HitsOfScan(c.text, c.patterns), c.expected) << c.text;
    // The reference is held to the same hand-made table, so that the random test below can rely on
    // it.
    EXPECT_EQ(HitsOneByOne(c.text, c.patterns), c.expected) << c.text;
  }
}

TEST(MultiPatternSearcherTest, AgreesWithFindOnRandomTexts) {
  // A fixed seed repeats the same run with the same standard library. Another library may give
  // other texts, as the standard fixes the numbers of mt19937 but not how uniform_int_distribution
  // uses them.
  std::mt19937 random(20261225);
  const struct {
    std::string_view alphabet;
    std::size_t patterns;
    std::size_t pattern_length;
  } kCases[] = {
      {"AB", 6, 4}, {"AB\n", 10, 6}, {"ABC \n", 40, 5}, {"ABCDEFGH\n", 200, 8}, {"A", 3, 3},
  };
  for (const auto& c : kCases) {
    for (int round = 0; round < 50; ++round) {
      // The line feed is the last character of an alphabet that has it, so cutting there removes
      // just that one; without it find() gives npos and the whole alphabet is used. The texts
      // below keep it, as a byte that is in no pattern.
      const std::vector<std::string> patterns = RandomPatterns(
          random, c.alphabet.substr(0, c.alphabet.find('\n')), c.patterns, c.pattern_length);
      const std::string text = RandomText(random, c.alphabet, 300);
      ASSERT_EQ(HitsOfScan(text, patterns), HitsOneByOne(text, patterns))
          << c.alphabet << " round " << round << " text " << text;
    }
  }
}

TEST(MultiPatternSearcherTest, PatternsMayHoldEveryByteValue) {
  // 256 byte values give 256 classes besides the one of bytes in no pattern.
  std::string all_bytes;
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  // The length 2 is given because a string made from the bare literal would stop at its zero byte.
  const std::vector<std::string> patterns = {all_bytes, std::string("\xff\x00", 2), "\xfe"};
  // Bytes 0 and 255 told apart: "\x00\x00" at the end is no "\xff\x00".
  const std::string text = "x" + all_bytes + all_bytes + std::string(2, '\0');
  const std::vector<Hit> hits = HitsOfScan(text, patterns);
  EXPECT_EQ(hits, HitsOneByOne(text, patterns));
  // The "x" moves everything by one: the first run of all bytes fills 1 to 256 and ends at 257,
  // its 0xfe at index 255 ends at 256, and its 0xff joins the zero byte of the second run to end
  // at 258. The second run gives the same ends plus 256.
  EXPECT_EQ(hits, (std::vector<Hit>{{2, 256}, {0, 257}, {1, 258}, {2, 512}, {0, 513}, {1, 514}}));
}

TEST(MultiPatternSearcherTest, StopsWhenAsked) {
  const std::vector<std::string_view> patterns = {"A", "AA"};
  const MultiPatternSearcher searcher(patterns);
  std::vector<Hit> hits;
  searcher.Scan("AAAA", [&](std::size_t p, std::size_t end) {
    hits.emplace_back(p, end);
    // Returning false at the third hit ends the scan, although "AAAA" holds seven: four of "A" and
    // three of "AA".
    return hits.size() < 3;
  });
  EXPECT_EQ(hits, (std::vector<Hit>{{0, 1}, {1, 2}, {0, 2}}));
}

TEST(MultiPatternSearcherTest, RefusesEmptyAndRepeatedPatterns) {
  const std::vector<std::string_view> empty = {"A", ""};
  // The braces matter: MultiPatternSearcher(empty) as a statement would declare a new variable
  // named empty instead of passing the vector.
  EXPECT_THROW(MultiPatternSearcher{empty}, std::invalid_argument);
  // The repeated patterns are not neighbours, so comparing each one just with the one before it
  // would not be enough.
  const std::vector<std::string_view> twice = {"AB", "B", "AB"};
  EXPECT_THROW(MultiPatternSearcher{twice}, std::invalid_argument);
}

// --- The column searches of a run's requests ---------------------------------

SearchColumn RandomColumn(std::mt19937& random, std::string_view alphabet, std::size_t groups,
                          std::size_t max_texts) {
  SearchColumn column;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t texts = std::uniform_int_distribution<std::size_t>(0, max_texts)(random);
    for (std::size_t t = 0; t < texts; ++t) column.Add(RandomText(random, alphabet, 12));
    // The group is closed even when it got no text, so empty groups keep their numbers and are
    // searched as well.
    column.EndGroup();
  }
  return column;
}

// What Search gives for one needle, stopped after `limit` groups.
std::vector<std::size_t> GroupsOneByOne(const SearchColumn& column, std::string_view needle,
                                        std::size_t limit) {
  std::vector<std::size_t> groups;
  column.Search(needle, [&](std::size_t g) {
    groups.push_back(g);
    // The group is stored before this check, so the limit has to be at least 1; a limit of 0 would
    // still give one group.
    return groups.size() < limit;
  });
  return groups;
}

TEST(FindAllTest, GivesEachNeedleWhatItsOwnSearchGives) {
  std::mt19937 random(1225);
  const struct {
    std::string_view alphabet;  // of the texts; needles leave out the line feed but one
    std::size_t groups;
    std::size_t max_texts;  // per group: 1 for titles and entries, more for categories
    std::size_t needles;
    std::size_t needle_length;
  } kCases[] = {
      {"AB \n", 40, 1, 20, 3},
      {"ABC ", 200, 1, 30, 4},
      {"ABC \n", 100, 3, 30, 3},
      {"ABCDE", 300, 5, 60, 5},
      {"AB", 20, 2, 8, 2},
      // A larger table than one pass takes (about 50,000 states times 65
      // byte classes, above 2^21 entries): several passes.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789#$", 400, 2, 5000, 20},
  };
  for (const auto& c : kCases) {
    for (int round = 0; round < 8; ++round) {
      const SearchColumn column = RandomColumn(random, c.alphabet, c.groups, c.max_texts);
      std::vector<std::string> texts;
      // An empty needle, one holding the separator, a very long one and
      // repeated ones too.
      texts.push_back("");
      texts.push_back("A\nB");
      // The texts of the column have at most 12 bytes, so this needle is longer than any of them.
      texts.push_back(std::string(5000, 'A'));
      for (std::size_t n = 0; n < c.needles; ++n) {
        texts.push_back(
            RandomText(random, c.alphabet.substr(0, c.alphabet.find('\n')), c.needle_length));
      }
      // Indexes 3 and 4 are the first two random needles, after the three fixed ones, so every
      // case needs at least two of them.
      texts.push_back(texts[3]);
      texts.push_back(texts[4]);
      // The views are taken once the list is complete; adding a text later could move the strings
      // and leave the views dangling.
      const std::vector<std::string_view> needles(texts.begin(), texts.end());
      // A few groups kept, or all; the column in one piece or cut into
      // several searched side by side.
      for (const std::size_t keep : {std::size_t{1}, std::size_t{2}, std::size_t{1000000}}) {
        // The eight rounds go through 1, 2, 3 and 4 pieces twice, and the result must not depend
        // on the number.
        const std::size_t pieces = std::size_t{1} + static_cast<std::size_t>(round) % 4;
        const bool want_equal = round % 2 == 0;
        const std::vector<SearchColumn::NeedleHits> found =
            column.FindAll(needles, keep, want_equal, pieces);
        ASSERT_EQ(found.size(), needles.size());
        for (std::size_t n = 0; n < needles.size(); ++n) {
          // No case has more than 400 groups, so a limit of a million means all of them.
          const std::vector<std::size_t> all = GroupsOneByOne(column, needles[n], 1000000);
          std::optional<std::size_t> equal;
          // A group whose text equals the needle also contains it, so looking through the found
          // groups is enough. Only the first text of a group counts for equality, and the empty
          // needle equals nothing.
          for (std::size_t g : all) {
            if (!equal && !needles[n].empty() && column.text(column.first_text(g)) == needles[n]) {
              equal = g;
            }
          }
          const std::string trace = std::string(c.alphabet) + " round " + std::to_string(round) +
                                    " keep " + std::to_string(keep) + " needle '" +
                                    std::string(needles[n]) + "'";
          ASSERT_EQ(found[n].groups, GroupsOneByOne(column, needles[n], keep)) << trace;
          // With three matching groups and keep 2, two are given and more is true; with exactly
          // two, more is false.
          EXPECT_EQ(found[n].more, all.size() > keep) << trace;
          // The equal group is taken from all matches, not just the kept ones, so with keep 1 it
          // may lie beyond the groups given. When it was not asked for, it must stay empty.
          EXPECT_EQ(found[n].first_equal, want_equal ? equal : std::nullopt) << trace;
        }
      }
    }
  }
}

TEST(FindAllTest, FindTitlesGivesWhatFindTitleGives) {
  std::mt19937 random(2512);
  for (int round = 0; round < 30; ++round) {
    SearchColumn titles;
    std::vector<std::string> kept;
    for (int i = 0; i < 150; ++i) {
      std::string title = RandomText(random, "AB C", 6);
      // One title per group, so a group's number is the title's index in kept.
      titles.Add(title);
      titles.EndGroup();
      kept.push_back(std::move(title));
    }
    // Wanted texts: titles themselves (equal ones, also repeated), pieces
    // of them and random ones.
    std::vector<std::string> texts = {"", "A", "AB"};
    for (int i = 0; i < 40; ++i) {
      // 149 is the last index of the 150 titles made above; the two numbers have to change
      // together.
      const std::string& title = kept[std::uniform_int_distribution<std::size_t>(0, 149)(random)];
      texts.push_back(title);
      // Half of a title of one byte is empty, so empty wanted texts come up here too.
      texts.push_back(title.substr(0, title.size() / 2));
      texts.push_back(RandomText(random, "ABC", 4));
    }
    const std::vector<std::string_view> wanted(texts.begin(), texts.end());
    const std::vector<TitleMatch> matches = FindTitles(titles, wanted);
    ASSERT_EQ(matches.size(), wanted.size());
    for (std::size_t n = 0; n < wanted.size(); ++n) {
      const TitleMatch one = FindTitle(titles, wanted[n]);
      EXPECT_EQ(matches[n].first_equal, one.first_equal) << "'" << wanted[n] << "'";
      EXPECT_EQ(matches[n].first_containing, one.first_containing) << "'" << wanted[n] << "'";
    }
  }
}

TEST(FindAllTest, FindTitleTakesTheFirstEqualTitle) {
  SearchColumn titles;
  for (std::string_view title : {"BEAN DIP A LA DR. PEPPER", "", "BEAN DIP", "BEAN DIP", "DIP"}) {
    titles.Add(title);
    titles.EndGroup();
  }
  const struct {
    std::string_view wanted;
    // Both are places in the list of titles above, counted from 0. "BEAN DIP" equals titles 2 and
    // 3, and the first is expected; it is also contained in title 0.
    std::optional<std::size_t> equal;
    std::optional<std::size_t> containing;
  } kCases[] = {
      {"BEAN DIP", 2, 0},
      {"DIP", 4, 0},
      {"PEPPER", std::nullopt, 0},
      {"", std::nullopt, 0},  // an empty text equals no title, not even an empty one
      {"SALSA", std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    const TitleMatch match = FindTitle(titles, c.wanted);
    EXPECT_EQ(match.first_equal, c.equal) << c.wanted;
    EXPECT_EQ(match.first_containing, c.containing) << c.wanted;
    // An equal title goes before one that merely contains the text, even if that one comes
    // earlier: "DIP" gives 4, not 0. "PEPPER" equals none and falls back to 0.
    EXPECT_EQ(match.found(), c.equal ? c.equal : c.containing) << c.wanted;
  }
}

}  // namespace
}  // namespace kobu
