/*
 * Checks the way from INDEX.MME to the packed title and category indexes and their count files.
 * BuildWorkIndexes turns the recipes into work forms, fixed-width upper-case lines in record
 * order. These are sorted by whole line, and PackIndex then collapses equal neighbours and joins
 * the rest with commas into short lines. Sorting has to come before packing, because an entry is
 * compared only with its neighbour. The same build also yields the search columns, which must
 * equal those loaded from INDEX.MME. Sorted and Pack stand in for the later steps where a test
 * needs no files.
 */
#include "common/index_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/index_entries.h"
#include "common/mealmaster_db.h"
#include "common/mealmaster_writer.h"
#include "common/recipe_columns.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/line_sort.h"
#include "support/host_file_system.h"
#include "support/record_builder.h"
#include "support/small_recipe.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::FileWithFirstRecord;
using testing::HostFileSystem;
using testing::IndexRecordBuilder;
using testing::ScopedTempDir;
using testing::SmallRecipe;
using testing::WriteBytes;

// Gives the number of the FatalError that the action throws, or -1 if it returns normally.
// Exceptions of another type pass through and fail the test.
int ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& error) {
    return error.number();
  }
  return -1;
}

// The lines of a work form sorted by whole line, as the sort step leaves them.
std::string Sorted(std::string_view work) {
  // The lines are views into the work form, so sorting moves no text. Characters compare as
  // unsigned bytes, which puts code page 437 letters from 0x80 up after the ASCII letters.
  std::vector<std::string_view> lines = SplitLines(work);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (std::string_view line : lines) {
    sorted.append(line);
    sorted.append("\r\n");
  }
  return sorted;
}

// A work form of title lines for `titles`, in the order given.
std::string TitleWork(const std::vector<std::string>& titles) {
  // Leaves the order alone on purpose: some packing cases need equal entries that are not
  // neighbours.
  std::string work;
  for (const std::string& title : titles) work += TitleIndexRecord(title);
  return work;
}

// Packs into an empty string and hands back the result. The number of entries is stored only if
// the caller asks for it.
std::string Pack(std::string_view sorted_work, std::size_t* count = nullptr) {
  std::string out;
  const std::size_t n = PackIndex(sorted_work, out);
  if (count) *count = n;
  return out;
}

// --- Work form -----------------------------------------------------------------

TEST(IndexFilesTest, TitleIndexRecord) {
  // A line is a field of 60 characters, a dot and CR LF, 63 bytes in all. "Apple Pie" has 9
  // characters and gets 51 blanks. 59 times "a" and "bcd" is cut after the "b", the 60th
  // character. Accented letters keep their bytes when the rest turns to upper case.
  const struct {
    std::string title;
    std::string expected_field;  // without CR LF
  } kCases[] = {
      {"Apple Pie", "APPLE PIE" + std::string(51, ' ') + "."},
      {"apple pie   ", "APPLE PIE" + std::string(51, ' ') + "."},
      {"", std::string(60, ' ') + "."},
      {std::string(59, 'a') + "bcd", std::string(59, 'A') + "B."},
      {"Cr\x8A"
       "me br\x96l\x82"
       "e",
       "CR\x8A"
       "ME BR\x96L\x82"
       "E" +
           std::string(48, ' ') + "."},
      {"\nSoup", "\nSOUP" + std::string(55, ' ') + "."},  // the line-feed rule is for categories
  };
  for (const auto& c : kCases) {
    const std::string record = TitleIndexRecord(c.title);
    EXPECT_EQ(record.size(), 63u) << c.title;
    EXPECT_EQ(record, c.expected_field + "\r\n") << c.title;
  }
}

TEST(IndexFilesTest, CategoryIndexRecord) {
  // A line is a field of 11 characters, a dot and CR LF, 14 bytes in all, so "Vegetarianism" loses
  // its last two letters. After a leading line feed the text gets only ten characters and a second
  // dot fills the gap: SOUP, six blanks, two dots. The length of 14 thus holds in that case too.
  const struct {
    std::string category;
    std::string expected_field;  // without CR LF
  } kCases[] = {
      {"Beef", "BEEF       ."},
      {"Main dish", "MAIN DISH  ."},
      {"", "           ."},
      {"Vegetarians", "VEGETARIANS."},
      {"Vegetarianism", "VEGETARIANI."},
      // A leading line feed is dropped; the field then ends in two dots.
      {"\nSoup", "SOUP      .."},
      {"\nABCDEFGHIJ", "ABCDEFGHIJ.."},
      {"\n", "          .."},
      {"So\nup", "SO\nUP      ."},
  };
  for (const auto& c : kCases) {
    const std::string record = CategoryIndexRecord(c.category);
    EXPECT_EQ(record.size(), 14u) << c.category;
    EXPECT_EQ(record, c.expected_field + "\r\n") << c.category;
  }
}

// --- PackIndex -------------------------------------------------------------------

TEST(IndexFilesTest, PackIndexCases) {
  // A line must stay below 72 characters, and the first one is counted with a comma in front that
  // is not written. Three entries of 30 show it: two take 31 + 31 = 62, a third would make 93, so
  // it opens the next line.
  const std::string a30(30, 'A'), b30(30, 'B'), c30(30, 'C');
  const std::string w35(35, 'W'), x35(35, 'X'), y35(35, 'Y'), z35(35, 'Z');
  const struct {
    const char* name;
    std::string sorted_work;
    std::string expected;
    // The number of entries written, without empty ones and collapsed repeats. B, A, B, B gives 3,
    // since the first B has no equal neighbour; sorted input would give 2.
    std::size_t count;
  } kCases[] = {
      {"three 30-character entries", TitleWork({a30, b30, c30}),
       a30 + "," + b30 + "\r\n" + c30 + "\r\n", 3},
      // ",W" + ",X" would be 72 on the first line; "X,Y" is 71 on a later one.
      {"first line counts its comma", TitleWork({w35, x35, y35, z35}),
       w35 + "\r\n" + x35 + "," + y35 + "\r\n" + z35 + "\r\n", 4},
      {"one line without a leading comma", TitleWork({"BEEF", "CHICKEN"}), "BEEF,CHICKEN\r\n", 2},
      {"equal entries collapse", TitleWork({"BEEF", "BEEF", "CHICKEN"}), "BEEF,CHICKEN\r\n", 2},
      {"empty leading entries drop out", TitleWork({"", "", "APPLE"}), "APPLE\r\n", 1},
      {"only neighbours collapse", TitleWork({"B", "A", "B", "B"}), "B,A,B\r\n", 3},
      // An index without entries is one empty line, not a file of length 0.
      {"nothing", "", "\r\n", 0},
      {"only empty entries", TitleWork({"", ""}), "\r\n", 0},
      {"lines ending in LF alone", "BEEF  .\nPORK.\n", "BEEF,PORK\r\n", 2},
      {"last line without line end", "BEEF  .\r\nPORK.", "BEEF,PORK\r\n", 2},
      {"the dot is the last character", "SOUP      ..\r\n", "SOUP      .\r\n", 1},
      {"inner blanks stay", "CHILI  BEANS .\r\n", "CHILI  BEANS\r\n", 1},
  };
  for (const auto& c : kCases) {
    std::size_t count = 0;
    EXPECT_EQ(Pack(c.sorted_work, &count), c.expected) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

TEST(IndexFilesTest, PackIndexAppendsAndEchoesEachLine) {
  // Text already in the output must survive, since PackIndex appends.
  std::string out = "kept";
  std::vector<std::string> echoed;
  const std::string a30(30, 'A'), b30(30, 'B'), c30(30, 'C');
  // The callback gets each finished line without its CR LF, and without the comma counted on the
  // first line.
  PackIndex(TitleWork({a30, b30, c30}), out,
            [&](std::string_view line) { echoed.emplace_back(line); });
  EXPECT_EQ(out, "kept" + a30 + "," + b30 + "\r\n" + c30 + "\r\n");
  EXPECT_EQ(echoed, (std::vector<std::string>{a30 + "," + b30, c30}));
}

TEST(IndexFilesTest, PackedLinesStayBelowTheLimitAndKeepEveryEntry) {
  // Entries of many lengths, sorted and distinct.
  std::vector<std::string> titles;
  for (int i = 0; i < 400; ++i) {
    titles.push_back(std::string(1 + (i * 37) % 60, static_cast<char>('A' + i % 26)) +
                     std::to_string(1000 + i));
    titles.back().resize(std::min<std::size_t>(titles.back().size(), 60));
  }
  const std::string work = Sorted(TitleWork(titles));
  std::vector<std::string> expected_entries;
  // Works out the expected entries without PackIndex: take off the dot, trim the padding and skip
  // a repeat of the entry before.
  for (std::string_view line : SplitLines(work)) {
    std::string entry(TrimTrailingBlanks(line.substr(0, line.size() - 1)));
    if (expected_entries.empty() || expected_entries.back() != entry) {
      expected_entries.push_back(entry);
    }
  }
  std::size_t count = 0;
  const std::string packed = Pack(work, &count);
  EXPECT_EQ(count, expected_entries.size());
  const std::vector<std::string_view> lines = SplitLines(packed);
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line has one character less to use because of its counted comma: 1 + 70 is 71, as
    // much as a later line may hold.
    EXPECT_LE(lines[i].size(), i == 0 ? 70u : 71u) << i;
    std::string_view rest = lines[i];
    for (;;) {
      const std::size_t comma = rest.find(',');
      entries.emplace_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // Greedy: the next line's first entry would not have fitted here.
    if (i + 1 < lines.size()) {
      const std::string_view next = lines[i + 1].substr(0, lines[i + 1].find(','));
      // The length this line would have reached with one more entry and its comma. Two entries of
      // 35 on the first line make 1 + 35 + 1 + 35 = 72, just too many.
      const std::size_t with_next = (i == 0 ? 1 : 0) + lines[i].size() + 1 + next.size();
      EXPECT_GE(with_next, 72u) << i;
    }
  }
  // Across all line breaks no entry may be lost, split, repeated or moved.
  EXPECT_EQ(entries, expected_entries);
}

// --- BuildWorkIndexes --------------------------------------------------------------

TEST(IndexFilesTest, ThreeSpellingsOfOneTitleGiveOneEntryAndThreeRecipes) {
  ScopedTempDir dir;
  AppendRecipes(HostFileSystem(), dir.path(),
                {SmallRecipe("Apple Pie", {"Desserts"}), SmallRecipe("APPLE PIE", {"Pies"}),
                 SmallRecipe("apple pie   ", {"desserts"})});
  const WorkIndexes work = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME");
  // The work form keeps one line for each of the three recipes. The spellings become equal there,
  // but they are merged only when packed.
  EXPECT_EQ(work.title_records, 3u);
  EXPECT_EQ(work.titles.size(), 3u * 63);
  std::size_t count = 0;
  EXPECT_EQ(Pack(Sorted(work.titles), &count), "APPLE PIE\r\n");
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Pack(Sorted(work.categories), &count), "DESSERTS,PIES\r\n");
  EXPECT_EQ(count, 2u);
  // The index has one entry, yet the database still holds three recipes: the record count less
  // record 1.
  EXPECT_EQ(RecipeRecordCount(HostFileSystem(), dir / "INDEX.MME") - 1, 3u);
}

TEST(IndexFilesTest, WorkFormsFollowRecordAndCategoryOrder) {
  ScopedTempDir dir;
  AppendRecipes(HostFileSystem(), dir.path(),
                {SmallRecipe("Chili", {"Main dish", "", "Beef"}), SmallRecipe("Stew", {"", "Beef"}),
                 SmallRecipe("Pie", {"Desserts", "Fruit"})});
  const WorkIndexes work = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME");
  EXPECT_EQ(work.titles,
            TitleIndexRecord("Chili") + TitleIndexRecord("Stew") + TitleIndexRecord("Pie"));
  // The three recipes list seven categories, two of them empty, and five lines come out: one empty
  // name and one Beef are missing. The lines stand in recipe order, neither sorted nor merged.
  EXPECT_EQ(work.categories,
            "MAIN DISH  .\r\n"
            "           .\r\n"
            "BEEF       .\r\n"
            "DESSERTS   .\r\n"
            "FRUIT      .\r\n");
  EXPECT_EQ(work.category_records, 5u);
  std::size_t count = 0;
  // The empty category sorts first and drops out of the final index.
  EXPECT_EQ(Pack(Sorted(work.categories), &count), "BEEF,DESSERTS,FRUIT,MAIN DISH\r\n");
  EXPECT_EQ(count, 4u);
}

TEST(IndexFilesTest, CategoryWithLeadingLineFeed) {
  ScopedTempDir dir;
  // The record is built byte by byte, so the test does not depend on how AppendRecipes stores a
  // line feed.
  WriteBytes(dir / "INDEX.MME",
             FileWithFirstRecord(
                 634, {IndexRecordBuilder().Title("Broth").Category(1, "\nSoup").bytes()}));
  const WorkIndexes work = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME");
  EXPECT_EQ(work.categories, "SOUP      ..\r\n");
  // Packing takes off one dot. The other one stays and keeps the blanks in front of it from being
  // trimmed as padding.
  EXPECT_EQ(Pack(Sorted(work.categories)), "SOUP      .\r\n");
}

TEST(IndexFilesTest, CategoryCountOfBeefBeefChicken) {
  ScopedTempDir dir;
  AppendRecipes(HostFileSystem(), dir.path(),
                {SmallRecipe("A", {"Beef"}), SmallRecipe("B", {"beef", "Chicken"})});
  // Three category lines go in, and "Beef" and "beef" fold to the same one. The count tells
  // different categories, not how often they are used.
  const WorkIndexes work = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME");
  std::size_t count = 0;
  EXPECT_EQ(Pack(Sorted(work.categories), &count), "BEEF,CHICKEN\r\n");
  EXPECT_EQ(count, 2u);
}

TEST(IndexFilesTest, ObserverSeesEveryRecipesLines) {
  ScopedTempDir dir;
  AppendRecipes(HostFileSystem(), dir.path(),
                {SmallRecipe("Chili", {"Main dish", "Beef"}), SmallRecipe("Tea", {"Drinks"})});
  std::vector<std::string> seen;
  BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME",
                   [&](std::string_view title, std::span<const std::string_view> categories) {
                     // The observer sees texts already in upper case and padded. Cutting at 60 and
                     // 11 characters compares the bare fields. The views are copied into strings
                     // at once, so nothing depends on how long they last after the call.
                     std::string line(title.substr(0, 60));
                     for (std::string_view c : categories) {
                       line += "|" + std::string(c.substr(0, 11));
                     }
                     seen.push_back(line);
                   });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], PadOrCut("CHILI", 60) + "|MAIN DISH  |BEEF       ");
  EXPECT_EQ(seen[1], PadOrCut("TEA", 60) + "|DRINKS     ");
}

// The maintenance program writes the search columns from the pass that
// builds the work forms: they must be those KOBU_E reads from INDEX.MME
// itself, the recipes left out of the indexes included.
TEST(IndexFilesTest, ColumnsOfTheBuildAreThoseReadFromTheIndex) {
  ScopedTempDir dir;
  // Each recipe has one ingredient and one direction line, recipe k (from
  // 1) in record k + 1 of INGRED.MME and DIRECT.MME.
  AppendRecipes(HostFileSystem(), dir.path(),
                {SmallRecipe("  Apple Pie ", {"Desserts", "", "Pies"}),
                 SmallRecipe("chili", {"Main dish", "Beef"}), SmallRecipe("Tea", {"drinks"})});
  const struct {
    // Both counts include record 1, so 4 means three lines. A recipe is incomplete as soon as one
    // of its lines lies beyond the count: with {4, 2} only direction record 2 exists, which leaves
    // the recipes in records 3 and 4 incomplete.
    LineRecordCounts lines;
    std::vector<std::size_t> incomplete;  // by INDEX.MME record number
  } kCases[] = {
      {{4, 4}, {}},
      {{3, 4}, {4}},     // Tea's ingredient line is record 4
      {{4, 2}, {3, 4}},  // only Apple Pie's direction line is there
      {{1, 1}, {2, 3, 4}},
  };
  // Loaded once as the reference: the line counts change which recipes are indexed, but must not
  // change the columns.
  const RecipeColumns read = RecipeColumns::Load(HostFileSystem(), dir / "INDEX.MME");
  ASSERT_EQ(read.size(), 3u);
  for (const auto& c : kCases) {
    const std::string label =
        std::to_string(c.lines.ingredients) + "/" + std::to_string(c.lines.directions);
    const WorkIndexes work = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME", {}, c.lines);
    EXPECT_EQ(work.incomplete, c.incomplete) << label;
    EXPECT_EQ(work.title_records, 3 - c.incomplete.size()) << label;
    const RecipeColumns& built = work.recipes;
    ASSERT_EQ(built.size(), read.size()) << label;
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(built.record_number(i), read.record_number(i)) << label << " " << i;
    }
    // Equal bytes alone would not show a text that slipped to a neighbouring recipe. The starts
    // also fix where each text and each group begins.
    for (const auto& [built_column, read_column] :
         {std::pair(&built.titles(), &read.titles()),
          std::pair(&built.categories(), &read.categories())}) {
      EXPECT_EQ(built_column->bytes(), read_column->bytes()) << label;
      EXPECT_TRUE(std::ranges::equal(built_column->TextStarts(), read_column->TextStarts()))
          << label;
      EXPECT_TRUE(std::ranges::equal(built_column->GroupStarts(), read_column->GroupStarts()))
          << label;
    }
  }
  // And what they hold, by the folding rules: titles trimmed, all upper case.
  EXPECT_EQ(read.titles().text(0), "APPLE PIE");
  // There is one group of categories for each recipe, so group 1 belongs to the chili recipe and
  // its first text is that recipe's first category.
  EXPECT_EQ(read.categories().group_count(), 3u);
  EXPECT_EQ(read.categories().text(read.categories().first_text(1)), "MAIN DISH");
}

// A large INDEX.MME is read in ranges side by side (where the process may
// use more than one CPU); the work forms and columns must be those of one
// pass in record order, which a build with an observer makes.
TEST(IndexFilesTest, RangesReadSideBySideGiveTheFormsOfOnePass) {
  ScopedTempDir dir;
  std::vector<Recipe> recipes;
  for (int i = 0; i < 10000; ++i) {
    // 7919 shares no factor with 10000, so each number from 0 to 9999 occurs once, in scattered
    // order: 0, 7919, 5838 and so on. Every third recipe names a second category, which keeps the
    // groups from being all alike.
    recipes.push_back(SmallRecipe("Dish " + std::to_string(i * 7919 % 10000),
                                  {"Cat " + std::to_string(i % 13), i % 3 ? "" : "Extra"}));
  }
  AppendRecipes(HostFileSystem(), dir.path(), recipes);
  // Recipe k (from 1) has its lines in record k + 1: the ingredient lines
  // end within the second range of records, the direction lines in the third.
  const LineRecordCounts lines{6000, 9000};
  const WorkIndexes side_by_side = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME", {}, lines);
  const WorkIndexes one_pass = BuildWorkIndexes(
      HostFileSystem(), dir / "INDEX.MME",
      [](std::string_view, std::span<const std::string_view>) {}, lines);
  EXPECT_EQ(side_by_side.titles, one_pass.titles);
  EXPECT_EQ(side_by_side.categories, one_pass.categories);
  // Recipe k needs record k + 1, so the smaller count of 6000 decides: recipes 1 to 5999 are
  // complete. Recipe 6000 is in INDEX.MME record 6001, the first incomplete one, and the last is
  // record 10001.
  EXPECT_EQ(side_by_side.title_records, 5999u);
  EXPECT_EQ(one_pass.title_records, 5999u);
  EXPECT_EQ(side_by_side.category_records, one_pass.category_records);
  // Checked with ASSERT because front and back below need a list that is not empty.
  ASSERT_EQ(side_by_side.incomplete.size(), 10000u - 5999u);
  EXPECT_EQ(side_by_side.incomplete, one_pass.incomplete);
  EXPECT_EQ(side_by_side.incomplete.front(), 6001u);
  EXPECT_EQ(side_by_side.incomplete.back(), 10001u);
  const RecipeColumns read = RecipeColumns::Load(HostFileSystem(), dir / "INDEX.MME");
  for (const WorkIndexes* work : {&side_by_side, &one_pass}) {
    ASSERT_EQ(work->recipes.size(), 10000u);
    // All 10000 recipes are in the columns, also the 4001 left out of the work forms, so the
    // record numbers run from 2 without a gap.
    EXPECT_TRUE(work->recipes.consecutive());
    EXPECT_EQ(work->recipes.record_number(0), 2u);
    EXPECT_EQ(work->recipes.titles().bytes(), read.titles().bytes());
    EXPECT_EQ(work->recipes.categories().bytes(), read.categories().bytes());
    EXPECT_TRUE(std::ranges::equal(work->recipes.categories().GroupStarts(),
                                   read.categories().GroupStarts()));
  }
}

TEST(IndexFilesTest, NoRecipesGiveEmptyWorkFormsAndAnIndexOfOneEmptyLine) {
  ScopedTempDir dir;
  // No INDEX.MME exists yet. This counts as a database without recipes and not as an error.
  const WorkIndexes missing = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME");
  EXPECT_TRUE(missing.titles.empty());
  EXPECT_TRUE(missing.categories.empty());
  AppendRecipes(HostFileSystem(), dir.path(), {});
  const WorkIndexes none = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME");
  EXPECT_EQ(none.title_records, 0u);
  // Starts at a wrong value, so that a count which is never stored would show.
  std::size_t count = 7;
  EXPECT_EQ(Pack(none.titles, &count), "\r\n");
  EXPECT_EQ(count, 0u);
}

TEST(IndexFilesTest, BuildsFromARealSortOfTheWorkFile) {
  ScopedTempDir dir;
  AppendRecipes(HostFileSystem(), dir.path(),
                {SmallRecipe("Zucchini Bread", {"Breads"}), SmallRecipe("Apple Pie", {"Pies"}),
                 SmallRecipe("Apple", {"Fruit"}), SmallRecipe("Apple Pie", {"Pies"})});
  const WorkIndexes work = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME");
  WriteFile(HostFileSystem(), dir / "WORK.TTL", work.titles);
  // Sorts a file with the line sort of the host code, where other tests sort in memory with
  // Sorted. The padding decides the order: APPLE and APPLE PIE first differ at the 7th character,
  // where a blank comes before P.
  SortLinesInPlace(HostFileSystem(), dir / "WORK.TTL");
  std::size_t count = 0;
  // A title sorts before a longer title that begins with it.
  EXPECT_EQ(Pack(ReadFile(HostFileSystem(), dir / "WORK.TTL"), &count),
            "APPLE,APPLE PIE,ZUCCHINI BREAD\r\n");
  EXPECT_EQ(count, 3u);
}

// The maintenance program sorts the work forms in memory; the index must be
// the one the sorted work file gives, also for texts with a line feed or a
// carriage return inside (the work file then holds broken lines).
TEST(IndexFilesTest, SortedViewsPackAsTheSortedWorkFile) {
  ScopedTempDir dir;
  AppendRecipes(HostFileSystem(), dir.path(),
                {SmallRecipe("Zucchini Bread", {"Breads", "So\nup"}),
                 SmallRecipe("Soup\nStock", {"\nSoup", "Breads"}),
                 SmallRecipe("Ta\rco", {"Mexican\r"}), SmallRecipe("\nLeading", {"\n"}),
                 SmallRecipe("apple", {""}), SmallRecipe("Apple", {"Fruit"})});
  const WorkIndexes work = BuildWorkIndexes(HostFileSystem(), dir / "INDEX.MME");
  for (const std::string* form : {&work.titles, &work.categories}) {
    // A title such as "Soup\nStock" turns into two lines in this file, which are sorted apart from
    // each other. The sort in memory has to break the text at the same places to give the same
    // index.
    WriteFile(HostFileSystem(), dir / "WORK.TTL", *form);
    SortLinesInPlace(HostFileSystem(), dir / "WORK.TTL");
    std::string from_file;
    const std::size_t file_count =
        PackIndex(ReadFile(HostFileSystem(), dir / "WORK.TTL"), from_file);
    std::string from_views;
    const std::size_t views_count = PackIndex(SortedLines(*form), from_views);
    EXPECT_EQ(from_views, from_file) << *form;
    EXPECT_EQ(views_count, file_count) << *form;
  }
}

// --- Count and index files ----------------------------------------------------------

TEST(IndexFilesTest, CountFiles) {
  ScopedTempDir dir;
  WriteCountFile(HostFileSystem(), dir / std::string(kTitleCountFileName), 1234);
  EXPECT_EQ(dir.Read("KOBU_ET.MAX"), "1234\r\n");
  // The reading name differs from the written one in the case of a letter, yet it must lead to the
  // same file.
  EXPECT_EQ(ReadCountFileLine(HostFileSystem(), dir / std::string(kTitleCountReadName)), "1234");
  // Writing under the other spelling must replace the existing file. A second file beside it would
  // leave two counts that can disagree.
  WriteCountFile(HostFileSystem(), dir / std::string(kTitleCountReadName),
                 0);  // the other spelling
  EXPECT_EQ(dir.Read("KOBU_ET.MAX"), "0\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "KOBU_Et.MAX"));
  WriteCountFile(HostFileSystem(), dir / std::string(kCategoryCountFileName), -1);
  EXPECT_EQ(ReadCountFileLine(HostFileSystem(), dir / std::string(kCategoryCountReadName)), "-1");
  // After four uses of each title and category name in either spelling, just one title count and
  // one category count file may exist.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(IndexFilesTest, ReadCountFileLineErrors) {
  ScopedTempDir dir;
  // A missing file and an empty one give different errors: the empty file is found but has no line
  // to read. Anything after the first line is ignored.
  EXPECT_EQ(ErrorNumberOf([&] { ReadCountFileLine(HostFileSystem(), dir / "KOBU_Et.MAX"); }),
            kErrorFileNotFound);
  dir.Write("KOBU_ET.MAX", "");
  EXPECT_EQ(ErrorNumberOf([&] { ReadCountFileLine(HostFileSystem(), dir / "KOBU_Et.MAX"); }),
            kErrorInputPastEnd);
  dir.Write("KOBU_ET.MAX", "12\nrest\n");
  EXPECT_EQ(ReadCountFileLine(HostFileSystem(), dir / "KOBU_Et.MAX"), "12");
}

TEST(IndexFilesTest, IndexFilesAreReadUnderEitherSpelling) {
  ScopedTempDir dir;
  EXPECT_FALSE(ReadIndexFileIfPresent(HostFileSystem(), dir / std::string(kTitleIndexReadName)));
  // A file of length 0 counts as no index at all. PackIndex writes an index without entries as one
  // empty line, so the two states stay distinct.
  ReplaceFileAtomically(HostFileSystem(), dir / std::string(kTitleIndexFileName), "");
  EXPECT_FALSE(ReadIndexFileIfPresent(HostFileSystem(), dir / std::string(kTitleIndexReadName)));
  ReplaceFileAtomically(HostFileSystem(), dir / std::string(kTitleIndexFileName), "APPLE PIE\r\n");
  EXPECT_EQ(ReadIndexFileIfPresent(HostFileSystem(), dir / std::string(kTitleIndexReadName)),
            "APPLE PIE\r\n");
  ReplaceFileAtomically(HostFileSystem(), dir / std::string(kCategoryIndexFileName), "BEEF\r\n");
  EXPECT_EQ(ReadIndexFileIfPresent(HostFileSystem(), dir / std::string(kCategoryIndexReadName)),
            "BEEF\r\n");
}

// The texts of the entries the title search reads from an index.
std::vector<std::string> EntryTexts(std::string_view content) {
  // The column is local, so its texts are copied into strings before it goes away.
  const SearchColumn entries = IndexEntries(content);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < entries.text_count(); ++i) texts.emplace_back(entries.text(i));
  return texts;
}

TEST(IndexFilesTest, IndexEntries) {
  // The reader accepts more than PackIndex writes: it trims blanks at both ends of an entry and
  // turns it to upper case. It also keeps empty parts, which packing drops: "A,,B" and an empty
  // line give four entries. Quotes do not protect a comma, and the line end at the end of the
  // content opens no further entry.
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> expected;
  } kCases[] = {
      {"two entries", "APPLE PIE,APPLE TART\r\n", {"APPLE PIE", "APPLE TART"}},
      {"lines", "A,B\r\nC\r\n", {"A", "B", "C"}},
      {"blanks and case", " apple pie , Tart \r\nc", {"APPLE PIE", "TART", "C"}},
      {"inner blanks stay", "CHILI  BEANS", {"CHILI  BEANS"}},
      {"quotes are plain text", "\"SALT, PEPPER\",X", {"\"SALT", "PEPPER\"", "X"}},
      {"empty parts kept", "A,,B\r\n\r\n", {"A", "", "B", ""}},
      {"lf alone", "A\nB\n", {"A", "B"}},
      {"empty file", "", {}},
      {"dot entry", "SOUP      .", {"SOUP      ."}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(EntryTexts(c.content), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kobu
