/*
 * Checks how recipes are turned into MealMaster records and appended to INDEX.MME, INGRED.MME and
 * DIRECT.MME. Tests without files compare encoded quantities, texts and records with expected
 * bytes, or decode them again. Tests with files each work in a temporary directory of their own
 * and look at the result through the reader functions or as raw bytes. Record 1 of each file is
 * all zeros, so the first recipe, ingredient and direction are record 2, which explains the
 * offsets of 1 and 2 in the expected numbers. A DatabaseWriter must be finished before its files
 * are read.
 */
#include "common/mealmaster_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/mealmaster_db.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::ScopedTempDir;

// Gives the number of the FatalError that the action throws, or -1 when it returns normally, so
// one EXPECT_EQ checks both that it failed and why. Exceptions of other types pass through and
// fail the test.
int ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& error) {
    return error.number();
  }
  return -1;
}

// Builds a recipe with the given line counts and no regard to whether it fits an index record,
// since several tests need one that does not. Each line carries its own number, so no two lines of
// a kind are alike.
Recipe RecipeWithLines(std::size_t ingredients, std::size_t directions) {
  Recipe recipe;
  recipe.title = "Lines " + std::to_string(ingredients) + "/" + std::to_string(directions);
  recipe.categories = {"Test"};
  for (std::size_t i = 0; i < ingredients; ++i) {
    recipe.ingredients.push_back({static_cast<double>(i), "ea", "ingredient " + std::to_string(i)});
  }
  for (std::size_t i = 0; i < directions; ++i) {
    recipe.directions.push_back("direction " + std::to_string(i));
  }
  return recipe;
}

// --- Quantities ----------------------------------------------------------------

TEST(MealMasterWriterTest, EncodeMbfSingle) {
  using Four = std::array<std::uint8_t, 4>;
  // A value is 0.5 times 2 to the power (exponent byte - 0x80), times the mantissa with its
  // implied leading 1, so 1.0 has exponent 0x81. For 30000, which is 1.1101010011 binary times
  // 2^14, the exponent is 0x81 + 14 = 0x8F and the fraction bits give 0x6A, 0x60, 0x00. The
  // exponent byte is the IEEE single's exponent field plus 2: 2^-126 has field 1 and gets 3, while
  // 2^127 has field 254 and would need 256, so it is held to the largest magnitude, as infinity
  // is. NaN and values too small become zero.
  const struct {
    double value;
    Four expected;  // mantissa low, middle, high (sign in bit 7), exponent
  } kCases[] = {
      {1.0, {0x00, 0x00, 0x00, 0x81}},
      {0.5, {0x00, 0x00, 0x00, 0x80}},
      {1.5, {0x00, 0x00, 0x40, 0x81}},
      {-2.0, {0x00, 0x00, 0x80, 0x82}},
      {0.25, {0x00, 0x00, 0x00, 0x7F}},
      {30000.0, {0x00, 0x60, 0x6A, 0x8F}},
      {1.2, {0x9A, 0x99, 0x19, 0x81}},  // rounded to single precision first
      {0.0, {0, 0, 0, 0}},
      {-0.0, {0, 0, 0, 0}},
      {1e-45, {0, 0, 0, 0}},  // a subnormal single
      {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0}},
      {1e39, {0xFF, 0xFF, 0x7F, 0xFF}},
      {-1e39, {0xFF, 0xFF, 0xFF, 0xFF}},
      {std::ldexp(1.0, 127), {0xFF, 0xFF, 0x7F, 0xFF}},
      {std::numeric_limits<double>::infinity(), {0xFF, 0xFF, 0x7F, 0xFF}},
      {std::ldexp(1.0, -126), {0x00, 0x00, 0x00, 0x03}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(EncodeMbfSingle(c.value), c.expected) << c.value;
  }
}

TEST(MealMasterWriterTest, EveryNormalSingleSurvivesTheRoundTrip) {
  // The fixed seed gives the same 20000 values on every run, so a failure can be repeated.
  std::mt19937 random(99);
  // Field 0 is left out because it means zero or a subnormal, which encode as zero. Field 253 is
  // the last one usable, as 253 + 2 = 255 fills the exponent byte.
  std::uniform_int_distribution<std::uint32_t> exponent(1, 253);  // all with an MBF form
  for (int i = 0; i < 20000; ++i) {
    // The mask keeps the random sign and the 23 fraction bits and clears the exponent field, into
    // which the chosen exponent is then placed.
    const std::uint32_t bits = (random() & 0x807FFFFFu) | (exponent(random) << 23);
    const float value = std::bit_cast<float>(bits);
    // Exact equality is right here: each single has an exact double, and the encoding has room for
    // all 24 significant bits.
    EXPECT_EQ(MbfSingle(EncodeMbfSingle(value)), static_cast<double>(value)) << value;
  }
}

// --- Capacity ------------------------------------------------------------------

TEST(MealMasterWriterTest, RecipeFitsSlots) {
  // Three limits act together: at most 98 ingredients, at most 99 directions, and at most 100
  // lines in all. The cases sit on both sides of each one. 99/0 fails on ingredients alone
  // although 99 slots would do, 0/100 fails on directions alone, and 98/3 fails only on the sum of
  // 101.
  const struct {
    std::size_t ingredients, directions;
    bool fits;
  } kCases[] = {
      {0, 0, true},    {98, 2, true},   {98, 3, false}, {99, 0, false}, {100, 0, false},
      {0, 99, true},   {0, 100, false}, {1, 99, true},  {2, 99, false}, {50, 50, true},
      {50, 51, false}, {97, 3, true},   {98, 0, true},  {40, 60, true}, {41, 60, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RecipeFitsSlots(RecipeWithLines(c.ingredients, c.directions)), c.fits)
        << c.ingredients << " ingredients, " << c.directions << " directions";
  }
}

// Every combination of line counts: a recipe that fits is read back with
// exactly its records in order; one that does not is refused.
TEST(MealMasterWriterTest, EncodedSlotsAreReadBackInOrderForEveryLineCount) {
  // The buffer is not cleared between recipes, so a marker or slot that the encoder left unwritten
  // would still hold the previous recipe's value and could spoil the lists read back.
  std::array<std::uint8_t, kIndexRecordSize> bytes;
  for (std::size_t ingredients = 0; ingredients <= 100; ++ingredients) {
    for (std::size_t directions = 0; directions <= 100; ++directions) {
      const Recipe recipe = RecipeWithLines(ingredients, directions);
      // The rule is spelled out here instead of calling RecipeFitsSlots, so that the encoder is
      // held to the limits themselves and not to another function of the writer.
      const bool fits = ingredients <= 98 && directions <= 99 && ingredients + directions <= 100;
      if (!fits) {
        EXPECT_EQ(ErrorNumberOf([&] { EncodeIndexRecord(recipe, 2, 2, bytes); }),
                  kErrorSubscriptOutOfRange)
            << ingredients << "/" << directions;
        continue;
      }
      // The first ingredient record is 70000, above 65535, so the slots need their third byte. The
      // directions start at 5, far from the ingredients, so a slot read as the wrong kind shows at
      // once. Both lists must count up by one from their start, although directions are stored
      // from slot 100 downwards.
      EncodeIndexRecord(recipe, 70000, 5, bytes);
      const RecipeIndexRecord record = DecodeIndexRecord(bytes);
      std::vector<std::size_t> expected_ingredients;
      for (std::size_t i = 0; i < ingredients; ++i) expected_ingredients.push_back(70000 + i);
      std::vector<std::size_t> expected_directions;
      for (std::size_t i = 0; i < directions; ++i) expected_directions.push_back(5 + i);
      ASSERT_EQ(IngredientSlots(record), expected_ingredients) << ingredients << "/" << directions;
      ASSERT_EQ(DirectionSlots(record), expected_directions) << ingredients << "/" << directions;
    }
  }
}

// Pins the layout of the 634 bytes by offset. The title takes 0 to 60 (length byte and 60
// characters), five categories of 12 bytes start at 61, 73, 85, 97 and 109, the yield is at 121
// and its unit at 123 to 133. Then come 100 marker bytes from 134 and 100 slots of 4 bytes from
// 234. Slot n therefore has its marker at 133 + n and its number at 230 + 4n.
TEST(MealMasterWriterTest, IndexRecordBytes) {
  Recipe recipe;
  recipe.title = "Pie";
  recipe.categories = {"Desserts", "Fruit"};
  recipe.yield = -1;
  recipe.yield_unit = "Pie";
  recipe.ingredients = {{2.0, "c ", "flour"}};
  recipe.directions = {"Bake.", "Cool."};
  std::array<std::uint8_t, kIndexRecordSize> bytes;
  // Slots hold the record number less one, low byte first. Writing the first direction's number as
  // 0x010203 + 1 makes the stored bytes 03 02 01 00 easy to see, and three different bytes reveal
  // a wrong order.
  EncodeIndexRecord(recipe, 2, 0x010203 + 1, bytes);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "Pie");
  EXPECT_EQ(bytes[4], ' ');  // area filled with blanks
  EXPECT_EQ(bytes[61], 8);
  EXPECT_EQ(bytes[73], 5);
  EXPECT_EQ(bytes[85], 0);  // categories 3 to 5 empty
  EXPECT_EQ(bytes[109], 0);
  // The yield of -1 is stored in 16 bits as 0xFFFF, so both bytes are 0xFF.
  EXPECT_EQ(bytes[121], 0xFF);
  EXPECT_EQ(bytes[122], 0xFF);
  EXPECT_EQ(bytes[123], 3);
  // One ingredient: the first "D" is at slot 2.
  EXPECT_NE(bytes[134], 'D');
  EXPECT_NE(bytes[134], 'X');
  EXPECT_EQ(bytes[135], 'D');
  // Slot 1 refers to record 2: value 1. Slot 100 to 0x010204, slot 99 to the next.
  EXPECT_EQ((std::vector<int>(bytes.begin() + 234, bytes.begin() + 238)),
            (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ((std::vector<int>(bytes.begin() + 630, bytes.begin() + 634)),
            (std::vector<int>{0x03, 0x02, 0x01, 0}));
  EXPECT_EQ((std::vector<int>(bytes.begin() + 626, bytes.begin() + 630)),
            (std::vector<int>{0x04, 0x02, 0x01, 0}));
  // Slot 2 lies between the single ingredient and the directions at the far end, so it refers to
  // no record and must be zero.
  EXPECT_EQ((std::vector<int>(bytes.begin() + 238, bytes.begin() + 242)),
            (std::vector<int>{0, 0, 0, 0}));
}

TEST(MealMasterWriterTest, RecordNumbersBeyondThreeBytesAreRefused) {
  std::array<std::uint8_t, kIndexRecordSize> bytes;
  const Recipe recipe = RecipeWithLines(2, 0);
  // The two ingredients take the last two numbers allowed. The second is stored less one as FF FF
  // FF, the most that three bytes hold, so kMaxSlotRecordNumber is 0x1000000. Starting one record
  // later pushes only the second ingredient past the limit, which shows that the last line's
  // number is checked and not just the first.
  EncodeIndexRecord(recipe, kMaxSlotRecordNumber - 1, 2, bytes);
  EXPECT_EQ(DecodeIndexRecord(bytes).slot_table[1].bytes,
            (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(ErrorNumberOf([&] { EncodeIndexRecord(recipe, kMaxSlotRecordNumber, 2, bytes); }),
            kErrorOverflow);
}

TEST(MealMasterWriterTest, LineRecordBytes) {
  std::array<std::uint8_t, kIngredientRecordSize> ingredient;
  EncodeIngredient({0.5, "t", "salt"}, ingredient);
  // The quantity stands in the record with its exponent byte first, the reverse of the order
  // EncodeMbfSingle returns: 0.5 encodes as 00 00 00 80, and here the 0x80 is at byte 0. The
  // one-letter unit is filled with a blank to its two bytes at 7 and 8, and the counted text
  // starts at 9.
  EXPECT_EQ(ingredient[0], 0x80);
  EXPECT_EQ(ingredient[3], 0);
  EXPECT_EQ(ingredient[5], 0);
  EXPECT_EQ(ingredient[7], 't');
  EXPECT_EQ(ingredient[8], ' ');
  EXPECT_EQ(ingredient[9], 4);
  EXPECT_EQ(std::string(ingredient.begin() + 10, ingredient.begin() + 14), "salt");

  std::array<std::uint8_t, kDirectionRecordSize> direction;
  EncodeDirection(std::string(80, 'w'), direction);
  EXPECT_EQ(direction[0], 75);
  EXPECT_EQ(DecodeDirection(direction), std::string(75, 'w'));
}

// A counted text is its length byte (the text's length, at most the
// field's width), the text's first characters, then blanks to the width.
// Every length from empty to past the width is written, so that each way
// the characters are copied (in blocks of 16, 8 or 4 bytes, or one by one)
// is seen to leave exactly the text and its blanks.
TEST(MealMasterWriterTest, CountedTextsOfEveryLength) {
  // The letters repeat every 26 characters, which no block size of 16, 8 or 4 divides, so a block
  // copied from or to the wrong place changes the result.
  const auto text_of = [](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  };
  // Builds the wanted bytes in the plainest way, with no block copies: the length byte, the text
  // cut to the width, then blanks. For length 80 and width 75 that is a 75, 75 letters and no
  // blank; for length 0 it is a 0 and 75 blanks.
  const auto expected_field = [&](std::size_t length, std::size_t width) {
    std::string field(1, static_cast<char>(std::min(length, width)));
    field += text_of(std::min(length, width));
    field.resize(1 + width, ' ');
    return field;
  };
  for (std::size_t length = 0; length <= kDirectionTextWidth + 20; ++length) {
    const std::string text = text_of(length);
    std::array<std::uint8_t, kDirectionRecordSize> direction;
    // Each buffer is first filled with 0xEE, a byte found in no expected field, so that a byte the
    // encoder skips is noticed. Zeros or blanks could hide it.
    direction.fill(0xEE);
    EncodeDirection(text, direction);
    EXPECT_EQ(std::string(direction.begin(), direction.end()),
              expected_field(length, kDirectionTextWidth))
        << length;

    std::array<std::uint8_t, kIngredientRecordSize> ingredient;
    ingredient.fill(0xEE);
    EncodeIngredient({0.0, "c ", text}, ingredient);
    EXPECT_EQ(std::string(ingredient.begin() + kIngredientTextOffset, ingredient.end()),
              expected_field(length, kIngredientTextWidth))
        << length;
    // The part before the text must stay intact whatever the text's length. The explicit count is
    // needed because the literal begins with zero bytes, where a plain conversion to std::string
    // would stop.
    EXPECT_EQ(std::string(ingredient.begin(), ingredient.begin() + kIngredientTextOffset),
              std::string("\0\0\0\0\0\0\0c ", kIngredientTextOffset))
        << length;

    Recipe recipe;
    recipe.title = text;
    recipe.categories = {text};
    recipe.yield_unit = text;
    std::array<std::uint8_t, kIndexRecordSize> index;
    index.fill(0xEE);
    EncodeIndexRecord(recipe, 2, 2, index);
    const auto field_at = [&](std::size_t offset, std::size_t width) {
      return std::string(index.begin() + offset, index.begin() + offset + 1 + width);
    };
    EXPECT_EQ(field_at(kTitleOffset, kTitleWidth), expected_field(length, kTitleWidth)) << length;
    EXPECT_EQ(field_at(kFirstCategoryOffset, kCategoryWidth),
              expected_field(length, kCategoryWidth))
        << length;
    EXPECT_EQ(field_at(kYieldUnitOffset, kYieldUnitWidth), expected_field(length, kYieldUnitWidth))
        << length;
  }
}

// --- Files ---------------------------------------------------------------------

std::vector<Recipe> SampleRecipes() {
  Recipe pie;
  pie.title = "Apple Pie";
  pie.categories = {"Desserts", "Pies"};
  pie.yield = 8;
  pie.yield_unit = "Servings";
  pie.ingredients = {{2.0, "c ", "flour"},
                     {0.25, "ts", "salt"},
                     {static_cast<double>(1.0f / 3.0f), "c ", "shortening"},
                     {30000.0, "  ", "FILLING"},
                     {6.0, "  ", "apples, peeled and sliced"}};
  pie.directions = {"Mix the flour and salt; cut in the shortening.", "",
                    "Bake at 425 F for 40 minutes."};

  Recipe chili;
  chili.title = std::string(70, 'C');  // cut to 60
  chili.categories = {"Main dish", "", "Beef"};
  chili.yield = 70000;  // held to 16 bits
  chili.yield_unit = "Bowls of chili";
  chili.ingredients = {{1.5, "lb", std::string(40, 'b')}};
  chili.directions = {std::string(90, 'd')};

  Recipe water;
  water.title = "Water";
  water.yield = -1;

  Recipe many;
  many.title = "Seven categories";
  many.categories = {"1", "2", "3", "4", "5", "6", "7"};
  // 98 ingredients and 2 directions use all 100 slots, with no free one between the two kinds.
  many.ingredients.assign(98, {1.0, "ea", "egg"});
  many.directions.assign(2, "Beat.");
  return {pie, chili, water, many};
}

TEST(MealMasterWriterFilesTest, RoundTrip) {
  ScopedTempDir dir;
  const std::vector<Recipe> recipes = SampleRecipes();
  AppendRecipes(HostFileSystem(), dir.path(), recipes);
  ASSERT_EQ(RecipeRecordCount(HostFileSystem(), dir / "INDEX.MME"), 5u);

  const Recipe pie = ReadRecipe(HostFileSystem(), dir.path(), 2);
  EXPECT_EQ(pie.title, recipes[0].title);
  EXPECT_EQ(pie.categories, recipes[0].categories);
  EXPECT_EQ(pie.yield, 8);
  EXPECT_EQ(pie.yield_unit, "Servings");
  ASSERT_EQ(pie.ingredients.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(pie.ingredients[i].quantity, recipes[0].ingredients[i].quantity) << i;
    EXPECT_EQ(pie.ingredients[i].unit, recipes[0].ingredients[i].unit) << i;
    EXPECT_EQ(pie.ingredients[i].text, recipes[0].ingredients[i].text) << i;
  }
  EXPECT_EQ(pie.directions, recipes[0].directions);

  const Recipe chili = ReadRecipe(HostFileSystem(), dir.path(), 3);
  EXPECT_EQ(chili.title, std::string(60, 'C'));
  // An empty category ends the list, so "Beef" after it does not come back.
  EXPECT_EQ(chili.categories, (std::vector<std::string>{"Main dish"}));
  // The yield of 70000 is held to the largest signed 16-bit value. Keeping just its low 16 bits
  // would give 4464.
  EXPECT_EQ(chili.yield, 32767);
  EXPECT_EQ(chili.yield_unit, "Bowls of c");
  ASSERT_EQ(chili.ingredients.size(), 1u);
  EXPECT_EQ(chili.ingredients[0].text, std::string(28, 'b'));
  EXPECT_EQ(chili.directions, (std::vector<std::string>{std::string(75, 'd')}));

  const Recipe water = ReadRecipe(HostFileSystem(), dir.path(), 4);
  EXPECT_EQ(water.title, "Water");
  // A recipe without categories does not come back with an empty list but with a single empty
  // category, so the two cannot be told apart after a round trip.
  EXPECT_EQ(water.categories, (std::vector<std::string>{""}));
  EXPECT_EQ(water.yield, -1);
  EXPECT_TRUE(water.ingredients.empty());
  EXPECT_TRUE(water.directions.empty());

  const Recipe many = ReadRecipe(HostFileSystem(), dir.path(), 5);
  EXPECT_EQ(many.categories, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(many.ingredients.size(), 98u);
  EXPECT_EQ(many.directions.size(), 2u);
}

TEST(MealMasterWriterFilesTest, FilesStartWithAZeroFirstRecord) {
  ScopedTempDir dir;
  AppendRecipes(HostFileSystem(), dir.path(), SampleRecipes());
  const std::string index = dir.Read("INDEX.MME");
  const std::string ingredients = dir.Read("INGRED.MME");
  const std::string directions = dir.Read("DIRECT.MME");
  EXPECT_EQ(index.size(), 634u * 5);
  // One zero record, then a record for each line of the four recipes in turn. The ingredients make
  // 105 records or 3990 bytes, and the directions 7 records or 532 bytes.
  EXPECT_EQ(ingredients.size(), 38u * (1 + 5 + 1 + 0 + 98));
  EXPECT_EQ(directions.size(), 76u * (1 + 3 + 1 + 0 + 2));
  EXPECT_EQ(index.substr(0, 634), std::string(634, '\0'));
  EXPECT_EQ(ingredients.substr(0, 38), std::string(38, '\0'));
  EXPECT_EQ(directions.substr(0, 76), std::string(76, '\0'));
}

TEST(MealMasterWriterFilesTest, EmptyListCreatesAnEmptyDatabase) {
  ScopedTempDir dir;
  // Even with no recipe to add, all three files are created, each holding just its zero record.
  AppendRecipes(HostFileSystem(), dir.path(), {});
  EXPECT_EQ(RecipeRecordCount(HostFileSystem(), dir / "INDEX.MME"), 1u);
  EXPECT_EQ(dir.Read("INGRED.MME").size(), 38u);
  EXPECT_EQ(dir.Read("DIRECT.MME").size(), 76u);
}

TEST(MealMasterWriterFilesTest, AppendingKeepsWhatIsThere) {
  ScopedTempDir dir;
  const std::vector<Recipe> recipes = SampleRecipes();
  AppendRecipes(HostFileSystem(), dir.path(), {recipes[0]});
  // Water has no lines and so takes an index record but no line records. The second pie therefore
  // gets index record 4, while its lines follow directly after the first pie's.
  AppendRecipes(HostFileSystem(), dir.path(), {recipes[2], recipes[0]});
  ASSERT_EQ(RecipeRecordCount(HostFileSystem(), dir / "INDEX.MME"), 4u);
  const Recipe first = ReadRecipe(HostFileSystem(), dir.path(), 2);
  const Recipe again = ReadRecipe(HostFileSystem(), dir.path(), 4);
  EXPECT_EQ(ReadRecipe(HostFileSystem(), dir.path(), 3).title, "Water");
  EXPECT_EQ(again.directions, first.directions);
  ASSERT_EQ(again.ingredients.size(), first.ingredients.size());
  for (std::size_t i = 0; i < first.ingredients.size(); ++i) {
    EXPECT_EQ(again.ingredients[i].text, first.ingredients[i].text);
  }
  // The second copy's lines are new records after the first copy's.
  const RecipeIndexRecord record = ReadIndexRecord(HostFileSystem(), dir / "INDEX.MME", 4);
  // The first pie has ingredients 2 to 6 and directions 2 to 4, so the second starts at 7 and 5.
  EXPECT_EQ(IngredientSlots(record).front(), 2u + 5u);
  EXPECT_EQ(DirectionSlots(record).front(), 2u + 3u);
}

TEST(MealMasterWriterFilesTest, ExistingNamesInOtherCaseAreReused) {
  ScopedTempDir dir;
  AppendRecipes(HostFileSystem(), dir.path(), {SampleRecipes()[0]});
  std::filesystem::rename(dir / "INDEX.MME", dir / "index.mme");
  std::filesystem::rename(dir / "INGRED.MME", dir / "Ingred.Mme");
  AppendRecipes(HostFileSystem(), dir.path(), {SampleRecipes()[2]});
  // A writer that looked only for the upper-case names would have created new files here, and
  // Water would be record 2 of a fresh index instead of record 3 of the old one.
  EXPECT_FALSE(std::filesystem::exists(dir / "INDEX.MME"));
  EXPECT_FALSE(std::filesystem::exists(dir / "INGRED.MME"));
  EXPECT_EQ(RecipeRecordCount(HostFileSystem(), dir / "index.mme"), 3u);
  EXPECT_EQ(ReadRecipe(HostFileSystem(), dir.path(), 3).title, "Water");
}

TEST(MealMasterWriterFilesTest, PartialLastRecordIsFilledUp) {
  ScopedTempDir dir;
  // One whole record and 10 bytes of a second. The writer must bring the file to a multiple of 38
  // before adding lines, or each later record would be read from the wrong offset. The broken
  // record keeps its number 2, so the pie's ingredients start at 3 and the file ends with 2 + 5
  // records.
  dir.Write("INGRED.MME", std::string(38 + 10, 'z'));
  AppendRecipes(HostFileSystem(), dir.path(), {SampleRecipes()[0]});
  EXPECT_EQ(dir.Read("INGRED.MME").size(), 38u * (2 + 5));
  const Recipe pie = ReadRecipe(HostFileSystem(), dir.path(), 2);
  ASSERT_EQ(pie.ingredients.size(), 5u);
  EXPECT_EQ(pie.ingredients[0].text, "flour");
  EXPECT_EQ(IngredientSlots(ReadIndexRecord(HostFileSystem(), dir / "INDEX.MME", 2)).front(), 3u);
}

TEST(MealMasterWriterFilesTest, PartialLastIndexRecordIsCutOff) {
  ScopedTempDir dir;
  AppendRecipes(HostFileSystem(), dir.path(), {SampleRecipes()[0]});
  // A write that failed left the first 300 bytes of a second recipe record.
  std::string index = dir.Read("INDEX.MME");
  // Byte 634 is where record 2 starts, so this repeats the start of the pie's own record as the
  // torn one. Unlike a torn ingredient record, it is dropped and not filled up, since a whole
  // index record would count as a recipe. The chili thus takes number 3.
  index += index.substr(634, 300);
  dir.Write("INDEX.MME", index);
  AppendRecipes(HostFileSystem(), dir.path(), {SampleRecipes()[1]});
  EXPECT_EQ(dir.Read("INDEX.MME").size(), 634u * 3);
  EXPECT_EQ(ReadRecipe(HostFileSystem(), dir.path(), 3).title,
            SampleRecipes()[1].title.substr(0, 60));
}

TEST(MealMasterWriterFilesTest, ARecipeThatDoesNotFitWritesNothing) {
  ScopedTempDir dir;
  std::vector<Recipe> recipes = SampleRecipes();
  // The oversized recipe stands second, so a good one comes before it. AppendRecipes must still
  // leave the directory empty, without even the zero records.
  recipes.insert(recipes.begin() + 1, RecipeWithLines(99, 0));
  EXPECT_EQ(ErrorNumberOf([&] { AppendRecipes(HostFileSystem(), dir.path(), recipes); }),
            kErrorSubscriptOutOfRange);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // Used directly, the writer refuses just the recipe that does not fit. The one accepted before
  // it stays pending, Finish still works after the error, and the refused recipe's 99 ingredients
  // leave no trace in the count or the files.
  DatabaseWriter writer(HostFileSystem(), dir.path());
  writer.Append(recipes[0]);
  EXPECT_EQ(ErrorNumberOf([&] { writer.Append(recipes[1]); }), kErrorSubscriptOutOfRange);
  writer.Finish();
  EXPECT_EQ(writer.recipes_appended(), 1u);
  EXPECT_EQ(RecipeRecordCount(HostFileSystem(), dir / "INDEX.MME"), 2u);
  EXPECT_EQ(dir.Read("INGRED.MME").size(), 38u * (1 + 5));
}

TEST(MealMasterWriterFilesTest, MissingDirectoryIsError76) {
  ScopedTempDir dir;
  EXPECT_EQ(
      ErrorNumberOf([&] { AppendRecipes(HostFileSystem(), dir / "nowhere", SampleRecipes()); }),
      kErrorPathNotFound);
}

TEST(MealMasterWriterFilesTest, WriterWithoutFinishWritesNothing) {
  ScopedTempDir dir;
  {
    // The inner block destroys the writer before the directory is checked. One recipe is far below
    // the writer's buffer limit, so it is still held in memory and is dropped with the writer.
    DatabaseWriter writer(HostFileSystem(), dir.path());
    writer.Append(SampleRecipes()[0]);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(MealMasterWriterFilesTest, ManyRecipesAcrossSeveralWrites) {
  ScopedTempDir dir;
  // Enough records to pass the writer's buffer limit more than once.
  constexpr std::size_t kRecipes = 40000;
  {
    DatabaseWriter writer(HostFileSystem(), dir.path());
    Recipe recipe;
    recipe.categories = {"Bulk"};
    recipe.ingredients = {{1.0, "ea", ""}};
    recipe.directions = {""};
    // Each recipe adds one record to each file, 634 + 38 + 76 = 748 bytes, so 40000 of them come
    // to about 29.9 million bytes. The numbered texts tie each recipe to its position.
    for (std::size_t i = 0; i < kRecipes; ++i) {
      recipe.title = "Recipe " + std::to_string(i);
      recipe.ingredients[0].text = "ingredient " + std::to_string(i);
      recipe.directions[0] = "direction " + std::to_string(i);
      writer.Append(recipe);
    }
    writer.Finish();
  }
  ASSERT_EQ(RecipeRecordCount(HostFileSystem(), dir / "INDEX.MME"), kRecipes + 1);
  // The two ends and the middle are enough to show records lost, doubled or moved between writes,
  // as each of these would shift the later numbers.
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, kRecipes / 2, kRecipes - 1}) {
    const Recipe recipe = ReadRecipe(HostFileSystem(), dir.path(), i + 2);
    EXPECT_EQ(recipe.title, "Recipe " + std::to_string(i));
    ASSERT_EQ(recipe.ingredients.size(), 1u);
    EXPECT_EQ(recipe.ingredients[0].text, "ingredient " + std::to_string(i));
    EXPECT_EQ(recipe.directions, (std::vector<std::string>{"direction " + std::to_string(i)}));
  }
}

// Batches and single recipes may follow one another, in files that already
// hold recipes and across the writer's buffer limit: the files are those
// that appending each recipe on its own writes.
TEST(MealMasterWriterFilesTest, BatchesWriteWhatTheirRecipesWriteOneByOne) {
  std::vector<Recipe> recipes;
  for (int round = 0; round < 2000; ++round) {
    for (Recipe recipe : SampleRecipes()) {
      recipe.title += " " + std::to_string(round);
      recipes.push_back(std::move(recipe));
    }
  }
  ScopedTempDir one_by_one;
  ScopedTempDir batched;
  const std::vector<Recipe> before = {SampleRecipes()[0]};
  // Both databases start with the same recipe, so the batches too must have their slots counted on
  // from lines already in the files.
  for (const ScopedTempDir* dir : {&one_by_one, &batched})
    AppendRecipes(HostFileSystem(), dir->path(), before);
  AppendRecipes(HostFileSystem(), one_by_one.path(), recipes);
  {
    DatabaseWriter writer(HostFileSystem(), batched.path());
    EncodedRecipeBatch batch;
    EncodedRecipe encoded;
    // Batches of 0 to 7 recipes, every eighth recipe appended on its own.
    std::size_t next = 0;
    // Batch sizes run 0, 1, up to 7 and start again, with a single recipe after each batch, so a
    // full cycle uses 28 + 8 = 36 recipes. Size 0 comes first and checks that an empty batch is
    // accepted. Both inner tests against recipes.size() guard the end, which may fall inside a
    // batch.
    for (std::size_t size = 0; next < recipes.size(); size = (size + 1) % 8) {
      for (std::size_t i = 0; i < size && next < recipes.size(); ++i) {
        EncodeRecipe(recipes[next++], encoded);
        AddToBatch(encoded, batch);
      }
      // Append leaves the batch empty, and the loop relies on it: the same batch is filled again
      // without being cleared, so anything left in it would be written twice.
      writer.Append(batch);
      EXPECT_TRUE(batch.empty());
      if (next < recipes.size()) writer.Append(recipes[next++]);
    }
    writer.Finish();
  }
  for (const char* name : {"INDEX.MME", "INGRED.MME", "DIRECT.MME"}) {
    EXPECT_EQ(ReadFile(HostFileSystem(), batched / name),
              ReadFile(HostFileSystem(), one_by_one / name))
        << name;
  }
  EXPECT_EQ(ReadRecipe(HostFileSystem(), batched.path(), 2).title, before[0].title);
  // The earlier recipe is record 2 and the first of the new ones record 3, so the last of the 8000
  // is record 8002.
  EXPECT_EQ(ReadRecipe(HostFileSystem(), batched.path(), 3 + recipes.size() - 1).title,
            recipes.back().title);
}

// A recipe encoded straight into a batch gives the batch that adding its
// records encoded before gives; one too large leaves the batch as it was.
TEST(MealMasterWriterTest, ARecipeAddedToABatchAsItIsEncodesAsItsRecordsWould) {
  EncodedRecipeBatch direct;
  EncodedRecipeBatch encoded_first;
  EncodedRecipe encoded;
  for (const Recipe& recipe : SampleRecipes()) {
    AddToBatch(recipe, direct);
    EncodeRecipe(recipe, encoded);
    AddToBatch(encoded, encoded_first);
  }
  Recipe too_large = SampleRecipes()[0];
  too_large.directions.assign(kMaxDirectionLines + 1, "Stir.");
  // This is tried before the comparisons, so that records or counts left behind by the refused
  // recipe would make the direct batch differ from the other, which never saw it.
  EXPECT_EQ(ErrorNumberOf([&] { AddToBatch(too_large, direct); }), kErrorSubscriptOutOfRange);
  EXPECT_EQ(direct.index, encoded_first.index);
  EXPECT_EQ(direct.ingredients, encoded_first.ingredients);
  EXPECT_EQ(direct.directions, encoded_first.directions);
  // Stops the test on different sizes, as the loop below would otherwise index past the end of the
  // shorter list.
  ASSERT_EQ(direct.lines.size(), encoded_first.lines.size());
  for (std::size_t i = 0; i < direct.lines.size(); ++i) {
    EXPECT_EQ(direct.lines[i].ingredients, encoded_first.lines[i].ingredients) << i;
    EXPECT_EQ(direct.lines[i].directions, encoded_first.lines[i].directions) << i;
  }
  EXPECT_EQ(direct.ingredient_count, encoded_first.ingredient_count);
  EXPECT_EQ(direct.direction_count, encoded_first.direction_count);
}

TEST(MealMasterWriterFilesTest, AFailedWriteInTheBackgroundIsThrownByFinish) {
  ScopedTempDir dir;
  testing::FaultFileSystem files(HostFileSystem());
  // Set before the writer exists, so that its very first write already meets the full disk.
  files.DiskFullFromWrite(1);
  DatabaseWriter writer(files, dir.path());
  // Enough records for a write to start while the next ones are gathered
  // (one and a half times the bytes that start a write, so that no second
  // write starts and throws the failure first); its failure cannot be
  // thrown by the Append that started it.
  Recipe recipe;
  recipe.title = "Bulk";
  recipe.categories = {""};
  recipe.ingredients = {{1.0, "ea", "salt"}};
  recipe.directions = {"Stir."};
  constexpr std::size_t kRecipeBytes =
      kIndexRecordSize + kIngredientRecordSize + kDirectionRecordSize;
  // The product is formed before the division, as 3 / 2 on its own would be 1 in integers. The
  // recipe has exactly one ingredient and one direction, which makes kRecipeBytes its full size,
  // and rounding down keeps the total from passing one and a half thresholds.
  const std::size_t count = DatabaseWriter::kWriteThreshold * 3 / 2 / kRecipeBytes;
  // These calls are not wrapped in ErrorNumberOf, so an Append that threw the failure early would
  // fail the test.
  for (std::size_t i = 0; i < count; ++i) writer.Append(recipe);
  EXPECT_EQ(ErrorNumberOf([&] { writer.Finish(); }), kErrorDiskFull);
}

}  // namespace
}  // namespace kobu
