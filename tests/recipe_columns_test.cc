// The titles and categories of INDEX.MME as the GET: and CAT: searches hold
// them: loaded once, in record order, folded and trimmed as the searches
// test them.
#include "processor/recipe_columns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_file_system.h"
#include "support/record_builder.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::Bytes;
using testing::FileWithFirstRecord;
using testing::HostFileSystem;
using testing::IndexRecordBuilder;
using testing::ScopedTempDir;
using testing::WriteBytes;

// The texts of group `g` of a column.
std::vector<std::string> Group(const SearchColumn& column, std::size_t g) {
  // The group runs from first_text(g) up to, but not including, first_text(g + 1), so reading the
  // last group asks for the start of a group one past it. The texts are copied into strings to
  // compare them with plain vectors.
  std::vector<std::string> texts;
  for (std::size_t i = column.first_text(g); i < column.first_text(g + 1); ++i) {
    texts.emplace_back(column.text(i));
  }
  return texts;
}

// A test starts without an index; one exists only after PutIndex or WriteBytes has made it.
class RecipeColumnsTest : public ::testing::Test {
 protected:
  std::filesystem::path Index() const { return dir_ / "INDEX.MME"; }
  // The 634-byte first record goes before the given recipes, so recipes[0] becomes record 2 of the
  // file. A later call replaces the whole index.
  void PutIndex(const std::vector<Bytes>& recipes) const {
    WriteBytes(Index(), FileWithFirstRecord(634, recipes));
  }
  ScopedTempDir dir_;
};

TEST_F(RecipeColumnsTest, HoldsFoldedTitlesAndCategoriesInRecordOrder) {
  PutIndex({
      IndexRecordBuilder()
          .Title("  Apple Pie ")
          .Category(1, "Desserts")
          .Category(2, "Pies")
          .bytes(),
      IndexRecordBuilder()
          .Title("Chili")
          .Category(1, "Main dish")
          .Category(2, "", 0)
          .Category(3, "Beef")
          .bytes(),
      IndexRecordBuilder().Title("Stew").Category(1, "", 0).Category(2, "Beef").bytes(),
      IndexRecordBuilder()
          .Title(std::string(60, 'l'), 90)
          .Category(1, "a")
          .Category(2, "B")
          .Category(3, "C")
          .Category(4, "D")
          .Category(5, "abcdefghijk", 200)
          .bytes(),
  });
  const RecipeColumns columns = RecipeColumns::Load(HostFileSystem(), Index());
  ASSERT_EQ(columns.size(), 4u);
  // Index 0 stands for record 2, because record 1 holds no recipe; the four recipes are records 2
  // to 5.
  EXPECT_EQ(columns.record_number(0), 2u);
  EXPECT_EQ(columns.record_number(3), 5u);
  EXPECT_EQ(Group(columns.titles(), 0), std::vector<std::string>{"APPLE PIE"});
  EXPECT_EQ(Group(columns.categories(), 0), (std::vector<std::string>{"DESSERTS", "PIES"}));
  // Categories after the first empty one are not part of the recipe.
  EXPECT_EQ(Group(columns.categories(), 1), std::vector<std::string>{"MAIN DISH"});
  // An empty first category is kept as an empty text and does not end the list, so the one after
  // it still counts.
  EXPECT_EQ(Group(columns.categories(), 2), (std::vector<std::string>{"", "BEEF"}));
  // The builder was given 90 beside a title of 60 characters and 200 beside a category of 11; the
  // loaded texts must still end at 60 and 11 characters.
  EXPECT_EQ(Group(columns.titles(), 3), std::vector<std::string>{std::string(60, 'L')});
  EXPECT_EQ(Group(columns.categories(), 3),
            (std::vector<std::string>{"A", "B", "C", "D", "ABCDEFGHIJK"}));
}

TEST_F(RecipeColumnsTest, NoRecipes) {
  // This load has to come before the writes below, since it needs the index to be absent. A
  // missing file, an empty one and one with only record 1 each give zero recipes.
  EXPECT_EQ(RecipeColumns::Load(HostFileSystem(), Index()).size(), 0u);  // missing
  WriteBytes(Index(), "");
  EXPECT_EQ(RecipeColumns::Load(HostFileSystem(), Index()).size(), 0u);
  PutIndex({});  // record 1 only
  EXPECT_EQ(RecipeColumns::Load(HostFileSystem(), Index()).size(), 0u);
}

TEST_F(RecipeColumnsTest, RecordOneIsNeverARecipe) {
  std::string content = FileWithFirstRecord(634, {IndexRecordBuilder().Title("Real").bytes()});
  content[0] = 4;
  // Length and text are laid over record 1 so that it looks like a record titled "Fake". Four
  // bytes replace four, so record 2 still starts at byte 634.
  content.replace(1, 4, "Fake");
  WriteBytes(Index(), content);
  const RecipeColumns columns = RecipeColumns::Load(HostFileSystem(), Index());
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(Group(columns.titles(), 0), std::vector<std::string>{"REAL"});
}

// A large file is read in ranges side by side and the ranges appended in
// order: the same columns as one reading, also where the first ranges hold
// one category per recipe and later ones more, and a category is empty.
TEST_F(RecipeColumnsTest, ManyRecordsAcrossReadRunsAndRanges) {
  for (const int count : {3000, 40000}) {
    std::vector<Bytes> recipes;
    for (int i = 0; i < count; ++i) {
      IndexRecordBuilder builder;
      const bool later = i >= count / 2;
      builder.Title("Title " + std::to_string(i));
      // An empty first category is kept; one after it ends the list.
      if (later && i % 9 == 0) {
        builder.Category(1, "", 0);
      } else {
        builder.Category(1, "C" + std::to_string(i % 7));
      }
      // Every multiple of 9 is also a multiple of 3, so an empty first category is always followed
      // by "Extra". With 3000 recipes, recipe 1503 holds "" and "Extra", recipe 1501 only "C3".
      if (later && i % 3 == 0) builder.Category(2, "Extra");
      recipes.push_back(builder.bytes());
    }
    PutIndex(recipes);
    const RecipeColumns columns = RecipeColumns::Load(HostFileSystem(), Index());
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(columns.titles().group_count(), columns.size());
    ASSERT_EQ(columns.categories().group_count(), columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      ASSERT_EQ(columns.record_number(i), i + 2) << count;
      ASSERT_EQ(Group(columns.titles(), i), std::vector<std::string>{"TITLE " + std::to_string(i)})
          << count;
      const bool later = i >= static_cast<std::size_t>(count / 2);
      std::vector<std::string> categories = {later && i % 9 == 0 ? ""
                                                                 : "C" + std::to_string(i % 7)};
      if (later && i % 3 == 0) categories.push_back("EXTRA");
      ASSERT_EQ(Group(columns.categories(), i), categories) << count << " at " << i;
    }
  }
}

// The cases are an unbroken run, a gap after 3, a number lower than the one before, a start other
// than 2 and a repeated number. Each number must come back as it was passed to Add, not as one
// counted up from the first.
TEST(RecipeColumnsAddTest, RecordNumbersInAndOutOfSequence) {
  const struct {
    std::vector<std::size_t> numbers;
  } kCases[] = {{{2, 3, 4}}, {{2, 3, 7, 8}}, {{9, 4}}, {{5}}, {{2, 2, 3}}};
  for (const auto& c : kCases) {
    RecipeColumns columns;
    for (std::size_t number : c.numbers) columns.Add(number, "T", {"C"});
    ASSERT_EQ(columns.size(), c.numbers.size()) << c.numbers.front();
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      EXPECT_EQ(columns.record_number(i), c.numbers[i]) << c.numbers.front() << " at " << i;
    }
  }
}

TEST_F(RecipeColumnsTest, TruncatedIndexNeverCrashes) {
  PutIndex({IndexRecordBuilder().Title("One").Category(1, "A").bytes(),
            IndexRecordBuilder().Title("Two").Category(1, "B").bytes()});
  const std::string content = dir_.Read("INDEX.MME");
  for (std::size_t length = 0; length <= content.size(); ++length) {
    WriteBytes(Index(), content.substr(0, length));
    const RecipeColumns columns = RecipeColumns::Load(HostFileSystem(), Index());
    // Only complete records count, and the first is no recipe: 1267 bytes make one record and no
    // recipe, 1268 make two records and one recipe, 1902 make three and two.
    const std::size_t whole = length / 634;
    ASSERT_EQ(columns.size(), whole >= 2 ? whole - 1 : 0) << length;
    if (columns.size() >= 1) {
      EXPECT_EQ(Group(columns.titles(), 0), std::vector<std::string>{"ONE"}) << length;
    }
  }
}

}  // namespace
}  // namespace kobu
