/*
 * Checks RecipeCatalog::Load, which reads an index of 634-byte records into memory, and the
 * accessors that serve titles and categories from it. The first record is never a recipe, so
 * recipe i, counted from 0, is record i + 2. A missing, empty or cut-off index gives fewer recipes
 * or none, not an error, whereas asking for an entry that is not there throws a FatalError.
 */
#include "common/recipe_catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/mealmaster/record_builder.h"
#include "host/fatal_error.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::Bytes;
using testing::FileWithFirstRecord;
using testing::IndexRecordBuilder;
using testing::ScopedTempDir;
using testing::WriteBytes;

class RecipeCatalogTest : public ::testing::Test {
 protected:
  std::filesystem::path Index() const { return dir_ / "INDEX.MME"; }
  // Puts a first record in front of the recipes, so an empty list still gives a file of one
  // record.
  void PutIndex(const std::vector<Bytes>& recipes) const {
    WriteBytes(Index(), FileWithFirstRecord(634, recipes));
  }
  ScopedTempDir dir_;
};

TEST_F(RecipeCatalogTest, HoldsTitlesAndCategoriesInRecordOrder) {
  PutIndex({
      IndexRecordBuilder().Title("  Apple Pie ").Category(1, "Desserts").Category(2, "Pies").bytes(),
      IndexRecordBuilder().Title("Chili").Category(1, "Main dish").Category(2, "", 0)
          .Category(3, "Beef").bytes(),
      IndexRecordBuilder().Title("Stew").Category(1, "", 0).Category(2, "Beef").bytes(),
      IndexRecordBuilder().Title(std::string(60, 'L'), 90).Category(1, "A").Category(2, "B")
          .Category(3, "C").Category(4, "D").Category(5, "ABCDEFGHIJK", 200).bytes(),
  });
  const RecipeCatalog catalog = RecipeCatalog::Load(Index());
  ASSERT_EQ(catalog.size(), 4u);
  EXPECT_EQ(catalog.title(0), "  Apple Pie ");  // as stored
  EXPECT_EQ(catalog.record_number(0), 2u);
  EXPECT_EQ(catalog.categories(0), (std::vector<std::string_view>{"Desserts", "Pies"}));
  EXPECT_EQ(catalog.title(1), "Chili");
  // The list ends at the empty second category, so Beef in the third place is not reported.
  EXPECT_EQ(catalog.categories(1), (std::vector<std::string_view>{"Main dish"}));
  // An empty first category does not end the list. It is kept as an empty entry, and Beef stays at
  // index 1.
  EXPECT_EQ(catalog.categories(2), (std::vector<std::string_view>{"", "Beef"}));
  EXPECT_EQ(catalog.category_count(2), 2u);
  EXPECT_EQ(catalog.category(2, 1), "Beef");
  EXPECT_EQ(catalog.category(0, 1), "Pies");
  // The builder numbers categories from 1 and the catalog from 0, so this is the fifth. It comes
  // back as its 11 characters despite the 200 passed with it, as the title does at 60 despite the
  // 90.
  EXPECT_EQ(catalog.category(3, 4), "ABCDEFGHIJK");
  EXPECT_EQ(catalog.title(3), std::string(60, 'L'));
  EXPECT_EQ(catalog.categories(3),
            (std::vector<std::string_view>{"A", "B", "C", "D", "ABCDEFGHIJK"}));
  EXPECT_EQ(catalog.record_number(3), 5u);
}

TEST_F(RecipeCatalogTest, NoRecipes) {
  EXPECT_TRUE(RecipeCatalog::Load(Index()).empty());  // missing
  WriteBytes(Index(), "");
  EXPECT_TRUE(RecipeCatalog::Load(Index()).empty());
  PutIndex({});  // record 1 only
  EXPECT_TRUE(RecipeCatalog::Load(Index()).empty());
}

TEST_F(RecipeCatalogTest, RecordOneIsNeverARecipe) {
  std::string content = FileWithFirstRecord(634, {IndexRecordBuilder().Title("Real").bytes()});
  // Byte 0 holds the length of the title and the text follows it, so record 1 now looks like a
  // recipe named Fake. It must still be skipped.
  content[0] = 4;
  content.replace(1, 4, "Fake");
  WriteBytes(Index(), content);
  const RecipeCatalog catalog = RecipeCatalog::Load(Index());
  ASSERT_EQ(catalog.size(), 1u);
  EXPECT_EQ(catalog.title(0), "Real");
}

TEST_F(RecipeCatalogTest, FoundWithoutRegardToCase) {
  PutIndex({IndexRecordBuilder().Title("Soup").bytes()});
  std::filesystem::rename(Index(), dir_ / "index.mme");
  const RecipeCatalog catalog = RecipeCatalog::Load(Index());
  ASSERT_EQ(catalog.size(), 1u);
  EXPECT_EQ(catalog.title(0), "Soup");
}

TEST_F(RecipeCatalogTest, AccessOutOfRangeIsError9) {
  PutIndex({IndexRecordBuilder().Title("Soup").Category(1, "Soups").bytes()});
  const RecipeCatalog catalog = RecipeCatalog::Load(Index());
  // Each access runs in its own try block, so one that throws does not hide the others. The index
  // 1 is the first invalid one in all four: there is one recipe, and it has one category.
  for (auto access : std::vector<std::function<void()>>{
           [&] { catalog.title(1); }, [&] { catalog.record_number(1); },
           [&] { catalog.categories(1); }, [&] { catalog.category(0, 1); }}) {
    try {
      access();
      ADD_FAILURE() << "no error";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), kErrorSubscriptOutOfRange);
    }
  }
}

// The 3000 records make 1,902,000 bytes. Titles, categories and their number vary from record to
// record, so a record lost or shifted anywhere in the file shows up.
TEST_F(RecipeCatalogTest, ManyRecordsAcrossReadRuns) {
  std::vector<Bytes> recipes;
  for (int i = 0; i < 3000; ++i) {
    IndexRecordBuilder builder;
    builder.Title("Title " + std::to_string(i)).Category(1, "C" + std::to_string(i % 7));
    // Gives every third recipe a second category, so a count carried over from a neighbouring
    // record is noticed.
    if (i % 3 == 0) builder.Category(2, "Extra");
    recipes.push_back(builder.bytes());
  }
  PutIndex(recipes);
  const RecipeCatalog catalog = RecipeCatalog::Load(Index());
  ASSERT_EQ(catalog.size(), 3000u);
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    ASSERT_EQ(catalog.title(i), "Title " + std::to_string(i));
    ASSERT_EQ(catalog.record_number(i), i + 2);
    ASSERT_EQ(catalog.category(i, 0), "C" + std::to_string(i % 7));
    ASSERT_EQ(catalog.category_count(i), i % 3 == 0 ? 2u : 1u);
  }
}

TEST_F(RecipeCatalogTest, TruncatedIndexNeverCrashes) {
  PutIndex({IndexRecordBuilder().Title("One").Category(1, "A").bytes(),
            IndexRecordBuilder().Title("Two").Category(1, "B").bytes()});
  const std::string content = dir_.Read("INDEX.MME");
  // Cuts the file of three records, 1902 bytes, at every possible length.
  for (std::size_t length = 0; length <= content.size(); ++length) {
    WriteBytes(Index(), content.substr(0, length));
    const RecipeCatalog catalog = RecipeCatalog::Load(Index());
    // Only whole records count, and the first of them is no recipe. At 1267 bytes there is one
    // whole record and no recipe; at 1268 there are two and one recipe. The test for at least 2
    // also keeps whole - 1 from wrapping at 0.
    const std::size_t whole = length / 634;
    ASSERT_EQ(catalog.size(), whole >= 2 ? whole - 1 : 0) << length;
    if (catalog.size() >= 1) {
      EXPECT_EQ(catalog.title(0), "One") << length;
    }
  }
}

}  // namespace
}  // namespace kobu
