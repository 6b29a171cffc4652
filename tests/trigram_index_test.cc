// The index of a search column answers every needle exactly as a pass over
// the column does, and a damaged index never gives a group that does not
// hold the needle, nor reads outside its tables.
#include "common/trigram_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/search_column.h"

namespace kobu {
namespace {

// The groups holding a text that contains `needle`, by testing each text.
std::vector<std::size_t> GroupsByHand(const std::vector<std::vector<std::string>>& groups,
                                      std::string_view needle) {
  std::vector<std::size_t> found;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::string& text : groups[g]) {
      if (!text.empty() && text.find(needle) != std::string::npos) {
        found.push_back(g);
        break;
      }
    }
  }
  return found;
}

SearchColumn ColumnOf(const std::vector<std::vector<std::string>>& groups) {
  SearchColumn column;
  for (const auto& texts : groups) {
    for (const std::string& text : texts) column.Add(text);
    column.EndGroup();
  }
  return column;
}

// Groups of one and of several texts, short and empty ones, bytes outside
// the letters that share classes (so that some runs share a key).
const std::vector<std::vector<std::string>> kGroups = {
    {"APPLE PIE", "DESSERTS"},
    {"BEEF STEW"},
    {"", "PIE"},
    {"PI", "E"},
    {"CHILI", "BEEF", "MAIN DISH"},
    {},
    {"PIE CRUST", "PIES"},
    {"\xE9T\xE9 PIE", "\x01\x02\x03"},
    {"APPLE PIE"},
    {"COLL 01026", "COLL 00102"},
    {"COLL 01260"},
    {"PEACH PIE WITH PIE CRUST"},
};

const struct {
  const char* needle;
  std::size_t keep;
} kNeedles[] = {
    {"E", 100},                                  // one byte: a pass
    {"PI", 100},                                 // two bytes: a pass
    {"PIE", 100},                                // three bytes, the shortest the index answers
    {"PIE", 2},                                  // more than kept
    {"PIE", 0},                                  // none kept, only whether there are any
    {"APPLE PIE", 1},                            // equal to a first text, and found twice
    {"E PIE", 100},                              // a blank inside
    {" PIE", 100},                               // a blank first
    {"PIE ", 100},                               // a blank last: "PIE" alone does not hold it
    {"COLL 01026", 10},                          // digits: runs shared with other groups
    {"026", 10},          {"ZZZ", 10},           // matching nothing
    {"\xE9T\xE9", 10},                           // bytes sharing a class with others
    {"\x01\x02\x03", 10}, {"\x02\x03\x04", 10},  // the same classes as the last, another text
    {"PIES", 10},         {"EPI", 10},           // across two texts of one group: never found
};

TEST(TrigramIndexTest, AnswersAreThoseOfAPass) {
  const SearchColumn passed = ColumnOf(kGroups);
  SearchColumn indexed = ColumnOf(kGroups);
  const TrigramIndexTables tables = BuildTrigramIndex(indexed);
  indexed.UseIndex(TrigramIndex(tables.list_starts, tables.lists, indexed.group_count()));
  ASSERT_TRUE(TrigramIndex::Shaped(tables.list_starts, tables.lists));
  std::vector<std::string_view> needles;
  for (const auto& c : kNeedles) {
    needles.push_back(c.needle);
    const std::vector<std::size_t> by_hand = GroupsByHand(kGroups, c.needle);
    // Every group holding the needle is a candidate.
    const auto candidates = indexed.index()->Candidates(c.needle);
    if (std::string_view(c.needle).size() >= kShortestIndexedNeedle) {
      ASSERT_TRUE(candidates) << c.needle;
      for (std::size_t g : by_hand) {
        EXPECT_TRUE(std::find(candidates->begin(), candidates->end(), g) != candidates->end())
            << c.needle << " " << g;
      }
    }
    std::vector<std::size_t> searched;
    indexed.Search(c.needle, [&](std::size_t g) {
      searched.push_back(g);
      return true;
    });
    EXPECT_EQ(searched, by_hand) << c.needle;
    const auto hits =
        indexed.FindAll(std::span<const std::string_view>(&needles.back(), 1), c.keep, true);
    const auto pass_hits =
        passed.FindAll(std::span<const std::string_view>(&needles.back(), 1), c.keep, true);
    const std::vector<std::size_t> kept(
        by_hand.begin(),
        by_hand.begin() + static_cast<std::ptrdiff_t>(std::min(c.keep, by_hand.size())));
    EXPECT_EQ(hits[0].groups, kept) << c.needle << " " << c.keep;
    EXPECT_EQ(hits[0].more, by_hand.size() > c.keep) << c.needle << " " << c.keep;
    EXPECT_EQ(hits[0].first_equal, pass_hits[0].first_equal) << c.needle;
  }
  // All at once, as a run asks them, the same.
  EXPECT_EQ(indexed.FindAll(needles, 2, true).size(), needles.size());
  const auto together = indexed.FindAll(needles, 2, true);
  const auto passed_together = passed.FindAll(needles, 2, true);
  for (std::size_t n = 0; n < needles.size(); ++n) {
    EXPECT_EQ(together[n].groups, passed_together[n].groups) << needles[n];
    EXPECT_EQ(together[n].more, passed_together[n].more) << needles[n];
    EXPECT_EQ(together[n].first_equal, passed_together[n].first_equal) << needles[n];
  }
  const auto equal = indexed.FindAll(std::vector<std::string_view>{"APPLE PIE", "PIE"}, 1, true);
  EXPECT_EQ(equal[0].first_equal, 0u);
  EXPECT_EQ(equal[1].first_equal, std::nullopt);  // "PIE" is not group 2's first text
}

// A column large enough to be indexed in pieces side by side: the lists
// joined at the pieces' ends lose no group and gain none.
TEST(TrigramIndexTest, AColumnIndexedInPiecesAnswersAsAPass) {
  std::vector<std::vector<std::string>> groups;
  const char* const kWords[] = {"APPLE", "BEEF", "CHILI", "PIE", "STEW", "CRUST", "PEACH"};
  for (std::size_t g = 0; g < 120000; ++g) {
    std::string title = kWords[g % 7];
    title += ' ';
    title += kWords[(g / 7) % 7];
    title += ' ' + std::to_string(g % 1000);
    groups.push_back({title});
  }
  SearchColumn column = ColumnOf(groups);
  ASSERT_GT(column.bytes().size(), std::size_t{1} << 20);
  const TrigramIndexTables tables = BuildTrigramIndex(column);
  column.UseIndex(TrigramIndex(tables.list_starts, tables.lists, column.group_count()));
  for (std::string_view needle : {"APPLE PIE", "PIE 99", "F ST", "H APPLE 7", "CHILI 0", "999"}) {
    std::vector<std::size_t> searched;
    column.Search(needle, [&](std::size_t g) {
      searched.push_back(g);
      return true;
    });
    EXPECT_EQ(searched, GroupsByHand(groups, needle)) << needle;
  }
}

// Damage to the lists loses groups at most; damage to the starts makes the
// needle searched by a pass. Either way no group without the needle.
TEST(TrigramIndexTest, ADamagedIndexFindsNoGroupWithoutTheNeedle) {
  const SearchColumn column = ColumnOf(kGroups);
  const TrigramIndexTables good = BuildTrigramIndex(column);
  const struct {
    const char* damage;
    std::size_t list_byte;  // every byte of the lists from here set to `value`
    char value;
    bool starts_past_end;
  } kCases[] = {
      {"steps of zero", 0, 0, false},
      {"codes that never end", 0, static_cast<char>(0xFF), false},
      {"groups past the last", 0, 0x7F, false},
      {"the later lists", good.lists.size() / 2, 1, false},
      {"starts past the lists", 0, 1, true},
  };
  for (const auto& c : kCases) {
    TrigramIndexTables tables = good;
    for (std::size_t i = c.list_byte; i < tables.lists.size(); ++i) tables.lists[i] = c.value;
    if (c.starts_past_end) {
      for (std::size_t k = 1; k + 1 < tables.list_starts.size(); ++k) {
        tables.list_starts[k] = 0xFFFFFFF0u;
      }
    }
    SearchColumn damaged = ColumnOf(kGroups);
    damaged.UseIndex(TrigramIndex(tables.list_starts, tables.lists, damaged.group_count()));
    for (const auto& n : kNeedles) {
      const std::vector<std::size_t> by_hand = GroupsByHand(kGroups, n.needle);
      std::vector<std::size_t> searched;
      damaged.Search(n.needle, [&](std::size_t g) {
        searched.push_back(g);
        return true;
      });
      EXPECT_TRUE(std::includes(by_hand.begin(), by_hand.end(), searched.begin(), searched.end()))
          << c.damage << " " << n.needle;
      EXPECT_TRUE(std::is_sorted(searched.begin(), searched.end())) << c.damage;
      const std::string_view needle = n.needle;
      const auto hits = damaged.FindAll(std::span<const std::string_view>(&needle, 1), 100, true);
      EXPECT_TRUE(std::includes(by_hand.begin(), by_hand.end(), hits[0].groups.begin(),
                                hits[0].groups.end()))
          << c.damage << " " << n.needle;
      if (c.starts_past_end) {
        // No list can be read: the needle is searched by a pass.
        EXPECT_EQ(searched, by_hand) << c.damage << " " << n.needle;
        EXPECT_EQ(hits[0].groups, by_hand) << c.damage << " " << n.needle;
      }
    }
  }
}

TEST(TrigramIndexTest, TablesOfAnotherShapeAreNoIndex) {
  const TrigramIndexTables good = BuildTrigramIndex(ColumnOf(kGroups));
  EXPECT_TRUE(TrigramIndex::Shaped(good.list_starts, good.lists));
  const std::vector<std::uint32_t> short_starts(good.list_starts.begin(),
                                                good.list_starts.end() - 1);
  EXPECT_FALSE(TrigramIndex::Shaped(short_starts, good.lists));
  EXPECT_FALSE(TrigramIndex::Shaped(good.list_starts, std::string_view(good.lists).substr(1)));
  std::vector<std::uint32_t> not_from_zero = good.list_starts;
  not_from_zero[0] = 1;
  EXPECT_FALSE(TrigramIndex::Shaped(not_from_zero, good.lists));
}

}  // namespace
}  // namespace kobu
