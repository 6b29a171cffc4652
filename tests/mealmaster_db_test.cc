/*
 * Exercises the decoding of recipe, ingredient and direction records, first from bytes in memory
 * and then from files in a temporary directory. Builders lay out a 634-byte index record; the
 * decoders turn it into texts, a yield, a slot map and slot pointers, and the map's letters choose
 * which pointers name lines in the two line files. The same slot rules carry through the later
 * groups, so a wrong expectation for the slot counts would also show up when whole recipes are
 * read. The file tests use two fixtures, the second of which adds a complete recipe to the first.
 * Short, random and altered input is run through the same calls to check that sizes stay within
 * their fields.
 */
#include "common/mealmaster_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/fatal_error.h"
#include "host/files.h"
#include "support/host_file_system.h"
#include "support/record_builder.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::Bytes;
using testing::DirectionBytes;
using testing::FileWithFirstRecord;
using testing::HostFileSystem;
using testing::IndexRecordBuilder;
using testing::IngredientBytes;
using testing::ScopedTempDir;
using testing::WriteBytes;

// Gives a non-owning view, so that tests can cut a prefix with first(). The bytes passed in must
// outlive the span.
std::span<const std::uint8_t> Span(const Bytes& bytes) { return bytes; }

// Turns a thrown FatalError into its number so that tests can compare it with EXPECT_EQ. The
// result is -1 when the action returns normally, and an exception of another type passes through
// and fails the test.
int ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& error) {
    return error.number();
  }
  return -1;
}

// --- Texts, categories, yield ---------------------------------------------

TEST(MealMasterDbTest, CountedTextsTakeTheirLengthOrTheWholeField) {
  // Exactly fills the title field. A length byte of 61 or more must then give these 60 characters
  // and not run on into the bytes that follow.
  const std::string sixty(60, 'T');
  const struct {
    const char* name;
    std::string text;
    // With -1 the record must decode to the whole text; other values are stored as the length byte
    // even where they disagree with the text.
    int length_byte;
    std::string expected;
  } kCases[] = {
      {"exact", "Apple Pie", -1, "Apple Pie"},
      {"shorter than area", "Apple Pie", 5, "Apple"},
      {"zero", "Apple Pie", 0, ""},
      {"length over field", sixty, 200, sixty},
      {"length 61", sixty, 61, sixty},
      {"length 255", sixty, 255, sixty},
  };
  for (const auto& c : kCases) {
    const Bytes record = IndexRecordBuilder().Title(c.text, c.length_byte).bytes();
    EXPECT_EQ(DecodeIndexRecord(record).title, c.expected) << c.name;
  }
}

// A length byte one above the field width and one at 255 must both be cut to the width: 11 for a
// category, 10 for the yield unit, 28 for an ingredient text and 75 for a direction.
TEST(MealMasterDbTest, LengthBytesOverTheFieldGiveTheWholeField) {
  const Bytes record = IndexRecordBuilder()
                           .Category(1, "ABCDEFGHIJK", 12)
                           .Category(2, "LMNOPQRSTUV", 255)
                           .YieldUnit("Servingsxy", 11)
                           .bytes();
  const RecipeIndexRecord decoded = DecodeIndexRecord(record);
  EXPECT_EQ(decoded.categories, (std::vector<std::string>{"ABCDEFGHIJK", "LMNOPQRSTUV"}));
  // The yield unit area is 10 wide; the byte after it is the slot map.
  EXPECT_EQ(decoded.yield_unit, "Servingsxy");

  // The 28 characters leave no padding in the text field, so a length of 29 honoured literally
  // would ask for a byte beyond the record.
  const Bytes ingredient = IngredientBytes(0, 0, 0, 0, "c ", std::string(28, 'i'), 29);
  EXPECT_EQ(DecodeIngredient(ingredient).text, std::string(28, 'i'));
  const Bytes direction = DirectionBytes(std::string(75, 'd'), 255);
  EXPECT_EQ(DecodeDirection(direction), std::string(75, 'd'));
}

// Category 1 is kept even when empty, so the list has at least one entry. From category 2 on, the
// first empty one ends the list and hides those after it: "Main dish", "", "Beef" gives just "Main
// dish".
TEST(MealMasterDbTest, CategoriesRule) {
  const struct {
    const char* name;
    std::vector<std::string> stored;  // categories 1..5, "" has length byte 0
    std::vector<std::string> expected;
  } kCases[] = {
      {"one", {"Desserts"}, {"Desserts"}},
      {"all five", {"A", "B", "C", "D", "E"}, {"A", "B", "C", "D", "E"}},
      {"stops at first empty", {"Main dish", "", "Beef"}, {"Main dish"}},
      {"first empty is kept", {"", "Beef"}, {"", "Beef"}},
      {"all empty", {}, {""}},
      {"empty fourth", {"A", "B", "C", "", "E"}, {"A", "B", "C"}},
  };
  for (const auto& c : kCases) {
    IndexRecordBuilder builder;
    // Categories are numbered from 1 in the builder, hence k + 1. Those not listed in the case are
    // left as the builder made them.
    for (std::size_t k = 0; k < c.stored.size(); ++k) {
      builder.Category(static_cast<int>(k + 1), c.stored[k]);
    }
    EXPECT_EQ(DecodeIndexRecord(builder.bytes()).categories, c.expected) << c.name;
    // The second decoder must apply the same rule. Its count is asserted first because the loop
    // below indexes by the expected size.
    const IndexRecordTexts texts = DecodeIndexTexts(builder.bytes());
    ASSERT_EQ(texts.category_count, c.expected.size()) << c.name;
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_EQ(texts.categories[k], c.expected[k]) << c.name;
    }
  }
}

TEST(MealMasterDbTest, CategoryWithTextButZeroLengthByteEndsTheList) {
  // The length byte decides, not the characters in the area.
  const Bytes record =
      IndexRecordBuilder().Category(1, "Soups").Category(2, "Beef", 0).Category(3, "Pork").bytes();
  EXPECT_EQ(DecodeIndexRecord(record).categories, (std::vector<std::string>{"Soups"}));
}

// The low byte comes first and the result is two's complement: 0x2C, 0x01 is 44 + 256 = 300, while
// 0x00, 0x80 is -32768. Treating the pair as unsigned would break the two negative cases.
TEST(MealMasterDbTest, YieldIsSixteenBitsSigned) {
  const struct {
    std::uint8_t low, high;
    int expected;
  } kCases[] = {
      {0x04, 0x00, 4},     {0xFF, 0xFF, -1},  {0x00, 0x80, -32768},
      {0xFF, 0x7F, 32767}, {0x2C, 0x01, 300}, {0x00, 0x00, 0},
  };
  for (const auto& c : kCases) {
    const Bytes record = IndexRecordBuilder().Yield(c.low, c.high).bytes();
    EXPECT_EQ(DecodeIndexRecord(record).yield, c.expected) << int{c.low} << " " << int{c.high};
  }
}

TEST(MealMasterDbTest, DecodedFields) {
  const Bytes record = IndexRecordBuilder()
                           .Title("Chili")
                           .Category(1, "Main dish")
                           .Yield(6, 0)
                           .YieldUnit("Servings")
                           .bytes();
  const RecipeIndexRecord decoded = DecodeIndexRecord(record);
  EXPECT_EQ(decoded.title, "Chili");
  EXPECT_EQ(decoded.categories, (std::vector<std::string>{"Main dish"}));
  EXPECT_EQ(decoded.yield, 6);
  EXPECT_EQ(decoded.yield_unit, "Servings");
}

TEST(MealMasterDbTest, TextsAreBytesWithoutConversion) {
  // The literal is split before the final "e" because a hex escape takes in as many hex digits as
  // follow it; joined, \x82e would be read as one escape too large for a char.
  const std::string text =
      "Cr\x8Ape br\x96l\x82"
      "e";
  const Bytes record = IndexRecordBuilder().Title(text).bytes();
  EXPECT_EQ(DecodeIndexRecord(record).title, text);
}

// --- Slots -------------------------------------------------------------------

TEST(MealMasterDbTest, SlotPointerInUse) {
  // The first three bytes form a little-endian number, and the record is one more than that: 0x10,
  // 0x27, 0x00 is 10000, so record 10001. A number of 0 or a nonzero fourth byte gives 0, which
  // means the slot is not in use.
  const struct {
    std::uint8_t b1, b2, b3, b4;
    std::size_t expected;
  } kCases[] = {
      {1, 0, 0, 0, 2},
      {0, 0, 0, 0, 0},
      {5, 0, 0, 1, 0},  // fourth byte not 0: skipped though the others are not 0
      {0, 0, 0, 7, 0},
      {0, 1, 0, 0, 257},
      {0, 0, 1, 0, 65537},
      {0xFF, 0xFF, 0xFF, 0, 16777216},
      {0x10, 0x27, 0x00, 0, 10001},
  };
  for (const auto& c : kCases) {
    SlotPointer slot;
    slot.bytes = {c.b1, c.b2, c.b3, c.b4};
    EXPECT_EQ(SlotRecordNumber(slot), c.expected)
        << int{c.b1} << " " << int{c.b2} << " " << int{c.b3} << " " << int{c.b4};
  }
}

// A slot map of 100 blanks with `marks` placed at their 1-based positions.
std::string SlotMap(std::initializer_list<std::pair<int, char>> marks) {
  // Positions must lie in 1 to 100; they are not checked before they index the string.
  std::string map(100, ' ');
  for (const auto& [position, c] : marks) map[static_cast<std::size_t>(position - 1)] = c;
  return map;
}

// An X beyond position 1 sets the ingredient count to its position less one; otherwise the first D
// does, so X at 1 and D at 40 gives 39. D at 1 still gives 1, and without a D the result is -1.
// The direction count is 100 less the position of D, but 1 for D at 100. It is one less than the
// number of slots visited: D at 40 gives 60, yet slots 100 down to 40 are 61.
TEST(MealMasterDbTest, SlotCounts) {
  const struct {
    const char* name;
    std::string map;
    int ingredients;
    int directions;
  } kCases[] = {
      {"X at 1, D at 40", SlotMap({{1, 'X'}, {40, 'D'}}), 39, 60},
      {"X at 20, D at 40", SlotMap({{20, 'X'}, {40, 'D'}}), 19, 60},
      {"D at 100", SlotMap({{100, 'D'}}), 99, 1},
      {"D at 1", SlotMap({{1, 'D'}}), 1, 99},
      {"D at 2", SlotMap({{2, 'D'}}), 1, 98},
      {"lower case", SlotMap({{5, 'x'}, {20, 'd'}}), 4, 80},
      {"first D counts", SlotMap({{30, 'D'}, {60, 'D'}}), 29, 70},
      {"first X counts", SlotMap({{10, 'X'}, {15, 'x'}, {50, 'D'}}), 9, 50},
      {"X after D", SlotMap({{30, 'D'}, {50, 'X'}}), 49, 70},
      {"no D", SlotMap({{10, 'X'}}), 9, 100},
      {"neither", SlotMap({}), -1, 100},
      {"X at 1, no D", SlotMap({{1, 'X'}}), -1, 100},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IngredientSlotCount(c.map), c.ingredients) << c.name;
    EXPECT_EQ(DirectionSlotCount(c.map), c.directions) << c.name;
  }
}

// A record whose every slot k refers to record 1000 + k, except those listed
// as empty (all zero) or flagged (fourth byte 1).
IndexRecordBuilder EverySlotInUse(std::initializer_list<int> empty,
                                  std::initializer_list<int> flagged) {
  IndexRecordBuilder builder;
  // Blanks carry no meaning in the map, so the only letters that count are those a test adds
  // afterwards.
  builder.FillMap(' ');
  // The offset of 1000 keeps record numbers apart from slot numbers, so a mix-up of the two cannot
  // pass unnoticed.
  for (int k = 1; k <= 100; ++k) builder.SlotRecord(k, 1000 + static_cast<std::size_t>(k));
  for (int k : empty) builder.Slot(k, 0, 0, 0, 0);
  // The first byte is not 0 here, so the fourth byte alone must cause the slot to be skipped.
  for (int k : flagged) builder.Slot(k, 0x20, 0, 0, 1);
  return builder;
}

// Builds the expected record numbers for slots from..to, both ends included, counting down when
// from is greater. The slots in `without` are left out, but the order of the rest is kept, since
// the results are compared in order.
std::vector<std::size_t> Records(int from, int to, std::initializer_list<int> without) {
  std::vector<std::size_t> numbers;
  const int step = from <= to ? 1 : -1;
  for (int k = from;; k += step) {
    if (std::find(without.begin(), without.end(), k) == without.end()) {
      numbers.push_back(1000 + static_cast<std::size_t>(k));
    }
    // Tested after the push so that the last slot is included, and by equality so that one test
    // serves both directions.
    if (k == to) break;
  }
  return numbers;
}

// Ingredients run upwards through slots 1 to 39 and directions downwards from 100 to 40. Empty and
// flagged slots drop out without ending the walk: 3, 5 and 17 from the first range, 70 and 99 from
// the second.
TEST(MealMasterDbTest, XAtOneAndDAtFortyVisitTheirRanges) {
  IndexRecordBuilder builder = EverySlotInUse({3, 17, 70}, {5, 99});
  builder.Map(1, 'X').Map(40, 'D');
  const RecipeIndexRecord record = DecodeIndexRecord(builder.bytes());
  EXPECT_EQ(IngredientSlots(record), Records(1, 39, {3, 5, 17}));
  EXPECT_EQ(DirectionSlots(record), Records(100, 40, {70, 99}));
}

// Even with D on the last position, two direction slots are examined. Slot 99 then falls in both
// ranges, so record 1099 appears in each list, though the two lists refer to different line files.
TEST(MealMasterDbTest, DAtOneHundredExaminesSlotsOneHundredAndNinetyNine) {
  IndexRecordBuilder builder = EverySlotInUse({}, {});
  builder.Map(100, 'D');
  const RecipeIndexRecord record = DecodeIndexRecord(builder.bytes());
  EXPECT_EQ(DirectionSlots(record), (std::vector<std::size_t>{1100, 1099}));
  EXPECT_EQ(IngredientSlots(record), Records(1, 99, {}));
}

// With x at 4 and d at 10, ingredients stop at slot 3 and directions at slot 10. Slots 4 to 9 are
// in use but belong to neither list.
TEST(MealMasterDbTest, LowerCaseLettersCount) {
  IndexRecordBuilder builder = EverySlotInUse({}, {});
  builder.Map(4, 'x').Map(10, 'd');
  const RecipeIndexRecord record = DecodeIndexRecord(builder.bytes());
  EXPECT_EQ(IngredientSlots(record), Records(1, 3, {}));
  EXPECT_EQ(DirectionSlots(record), Records(100, 10, {}));
}

// The ingredient range does not shrink to nothing here: slot 1 is read as an ingredient and, being
// the last stop of the downward walk, as a direction too.
TEST(MealMasterDbTest, DAtOneGivesOneIngredientSlot) {
  IndexRecordBuilder builder = EverySlotInUse({}, {});
  builder.Map(1, 'D');
  const RecipeIndexRecord record = DecodeIndexRecord(builder.bytes());
  EXPECT_EQ(IngredientSlots(record), (std::vector<std::size_t>{1001}));
  EXPECT_EQ(DirectionSlots(record), Records(100, 1, {}));
}

// The direction count is 100 for such a map, but DirectionSlots must still give nothing. The
// ingredient list depends on X alone in this case: X at 6 gives slots 1 to 5, and with no letter
// the count of -1 gives an empty list.
TEST(MealMasterDbTest, SlotMapWithoutDHasNoDirections) {
  IndexRecordBuilder with_x = EverySlotInUse({}, {});
  with_x.Map(6, 'X');
  const RecipeIndexRecord record = DecodeIndexRecord(with_x.bytes());
  EXPECT_EQ(IngredientSlots(record), Records(1, 5, {}));
  EXPECT_TRUE(DirectionSlots(record).empty());

  const RecipeIndexRecord neither = DecodeIndexRecord(EverySlotInUse({}, {}).bytes());
  EXPECT_TRUE(IngredientSlots(neither).empty());
  EXPECT_TRUE(DirectionSlots(neither).empty());
}

// A recipe's lines lie within INGRED.MME and DIRECT.MME exactly when the
// largest record its ingredient slots and its direction slots name (by the
// rules of IngredientSlots and DirectionSlots) is there: one record fewer
// and it is not.
TEST(MealMasterDbTest, LinesWithinFollowTheSlotRules) {
  // Gives 0 for an empty list. A slot in use names record 2 or higher, so 0 cannot be confused
  // with a real record.
  const auto largest = [](const std::vector<std::size_t>& numbers) {
    return numbers.empty() ? std::size_t{0} : *std::max_element(numbers.begin(), numbers.end());
  };
  // Compares RecipeLinesWithin, which works on the raw bytes, with the slot lists of the decoded
  // record. The limits are first exactly the largest records named, then one lower for one file at
  // a time, so each limit is shown to matter by itself.
  const auto check = [&](const Bytes& bytes, const std::string& name) {
    const RecipeIndexRecord record = DecodeIndexRecord(bytes);
    const std::size_t ingredients = largest(IngredientSlots(record));
    const std::size_t directions = largest(DirectionSlots(record));
    EXPECT_TRUE(RecipeLinesWithin(bytes, ingredients, directions)) << name;
    // With no ingredient lines the limit is 0, and subtracting 1 would wrap round to a huge
    // number.
    if (ingredients > 0) {
      EXPECT_FALSE(RecipeLinesWithin(bytes, ingredients - 1, directions)) << name;
    }
    if (directions > 0) {
      EXPECT_FALSE(RecipeLinesWithin(bytes, ingredients, directions - 1)) << name;
    }
  };
  // In the last two cases D at 50 makes slots 1 to 49 ingredients and 100 down to 50 directions.
  // With slots 49 and 100 out of use, the largest records are 1048 and 1099 instead of 1049 and
  // 1100.
  const struct {
    const char* name;
    std::initializer_list<std::pair<int, char>> marks;
    std::initializer_list<int> empty;
    std::initializer_list<int> flagged;
  } kCases[] = {
      {"X at 1, D at 40", {{1, 'X'}, {40, 'D'}}, {3, 17, 70}, {5, 99}},
      {"D at 100", {{100, 'D'}}, {}, {}},
      {"D at 1", {{1, 'D'}}, {}, {}},
      {"lower case", {{4, 'x'}, {10, 'd'}}, {}, {}},
      {"X after D", {{30, 'D'}, {50, 'X'}}, {}, {}},
      {"no D", {{6, 'X'}}, {}, {}},
      {"neither", {}, {}, {}},
      // The largest numbers are in flagged or empty slots: they do not count.
      {"flagged last slots", {{50, 'D'}}, {}, {49, 100}},
      {"empty last slots", {{50, 'D'}}, {49, 100}, {}},
  };
  for (const auto& c : kCases) {
    IndexRecordBuilder builder = EverySlotInUse(c.empty, c.flagged);
    for (const auto& [slot, letter] : c.marks) builder.Map(slot, letter);
    check(builder.bytes(), c.name);
  }
  // Three-byte numbers at their largest, and pointers of random bytes.
  IndexRecordBuilder widest = EverySlotInUse({}, {});
  // Slot 20 lies in the ingredient range and names record 16777216, the highest that three bytes
  // can give. Slot 80 lies in the direction range and names 0xFEFFFF + 1 = 16711680.
  widest.Map(50, 'D').Slot(20, 0xFF, 0xFF, 0xFF, 0).Slot(80, 0xFF, 0xFF, 0xFE, 0);
  check(widest.bytes(), "widest numbers");
  // Limits far above any three-byte number must also pass. If they were cut to 32 bits, 2^40 would
  // become 0 and the lines would seem to be missing.
  EXPECT_TRUE(RecipeLinesWithin(widest.bytes(), std::size_t{1} << 40, std::size_t{1} << 40));
  // A fixed seed gives the same records in each run, so the round number in a failure message is
  // enough to find the record again.
  std::mt19937 random(20270102);
  Bytes record(634);
  for (int round = 0; round < 500; ++round) {
    for (std::uint8_t& b : record) b = static_cast<std::uint8_t>(random());
    // Mostly in use, with a map of the letters that count.
    for (std::size_t k = 0; k < 100; ++k) {
      // The slot pointers start at offset 234, four bytes each, and this is the fourth byte of
      // pointer k. Without clearing it in about three of four slots, random values would leave
      // almost the whole record flagged.
      if (random() % 4 != 0) record[234 + 4 * k + 3] = 0;
      record[134 + k] = "IIDdXx "[random() % 7];
    }
    check(record, "random round " + std::to_string(round));
  }
}

// --- Quantities ----------------------------------------------------------------

TEST(MealMasterDbTest, MbfSingle) {
  // The value is (1 + fraction / 2^23) * 2^(exponent - 129), with the top bit of the high byte as
  // the sign. For 30000 the exponent 0x8F gives 2^14 = 16384 and the fraction 0x6A6000 gives
  // 1.8310546875; their product is exactly 30000.
  const struct {
    std::array<std::uint8_t, 4> bytes;  // mantissa low, middle, high, exponent
    double expected;
  } kCases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1.0},
      {{0x00, 0x00, 0x00, 0x80}, 0.5},
      {{0x00, 0x00, 0x40, 0x81}, 1.5},
      {{0x00, 0x00, 0x80, 0x82}, -2.0},
      {{0x00, 0x00, 0x00, 0x7E}, 0.125},
      {{0x00, 0x60, 0x6A, 0x8F}, 30000.0},
      // One third in single precision: fraction 0x2AAAAB, 2^-2.
      {{0xAB, 0xAA, 0x2A, 0x7F}, static_cast<double>(1.0f / 3.0f)},
      {{0xFF, 0xFF, 0x7F, 0xFF}, (2.0 - std::ldexp(1.0, -23)) * std::ldexp(1.0, 126)},
      {{0x00, 0x00, 0x00, 0x03}, std::ldexp(1.0, -126)},
      // Exponent byte 0, 1 or 2: zero whatever the other bytes.
      {{0xFF, 0xFF, 0xFF, 0x00}, 0.0},
      {{0x12, 0x34, 0x56, 0x01}, 0.0},
      {{0x12, 0x34, 0xD6, 0x02}, 0.0},
  };
  for (const auto& c : kCases) {
    // Exact comparison is right here, since a double holds each single-precision value without
    // rounding.
    EXPECT_EQ(MbfSingle(c.bytes), c.expected) << int{c.bytes[0]} << " " << int{c.bytes[1]} << " "
                                              << int{c.bytes[2]} << " " << int{c.bytes[3]};
  }
  // The expected value is 1.2 rounded to single precision and then widened. The double 1.2 is a
  // different number and would not compare equal.
  EXPECT_EQ(MbfSingle({0x9A, 0x99, 0x19, 0x81}), static_cast<double>(1.2f));
}

TEST(MealMasterDbTest, IngredientRecordFields) {
  // The exponent byte comes first and the high mantissa byte last. 0x81 scales by 1, and 0x40 sets
  // the top fraction bit, which adds 0.5, so the quantity is 1.5.
  const Bytes record = IngredientBytes(0x81, 0x00, 0x00, 0x40, "c ", "flour, sifted");
  const IngredientRecord ingredient = DecodeIngredient(record);
  EXPECT_EQ(ingredient.quantity, 1.5);
  EXPECT_EQ(ingredient.unit, "c ");
  EXPECT_EQ(ingredient.text, "flour, sifted");
}

TEST(MealMasterDbTest, IngredientQuantityBytesAreZeroThreeFourFive) {
  // Bytes 1, 2 and 6 are not part of the quantity.
  Bytes record = IngredientBytes(0x81, 0x00, 0x00, 0x00, "ts", "salt");
  // With the true mantissa bytes at zero the quantity is exactly 1.0, so any of these 0xFF bytes
  // leaking into it would change the result.
  record[1] = 0xFF;
  record[2] = 0xFF;
  record[6] = 0xFF;
  EXPECT_EQ(DecodeIngredient(record).quantity, 1.0);
}

// The last mantissa byte, 0xF7, has the sign bit and several fraction bits set, so the exponent
// alone must decide that the quantity is zero.
TEST(MealMasterDbTest, SmallExponentGivesZeroQuantity) {
  for (std::uint8_t exponent : {0, 1, 2}) {
    const Bytes record = IngredientBytes(exponent, 0x55, 0x66, 0xF7, "lb", "beef");
    EXPECT_EQ(DecodeIngredient(record).quantity, 0.0) << int{exponent};
  }
}

TEST(MealMasterDbTest, UnitCodeIsTakenAsStored) {
  Bytes record = IngredientBytes(0, 0, 0, 0, "", "egg");
  // The unit is two bytes whatever they hold, neither trimmed nor ended at a NUL. The expected
  // string is built by count because a literal of NULs would convert to an empty string.
  EXPECT_EQ(DecodeIngredient(record).unit, std::string(2, '\0'));
  record[7] = 'x';
  record[8] = 't';
  EXPECT_EQ(DecodeIngredient(record).unit, "xt");
}

// --- Damaged input ---------------------------------------------------------------

TEST(MealMasterDbTest, ShortSpansReadAsZeroBytes) {
  // The slots at both ends are in use and D is at 3, so cutting the record removes the texts, the
  // map and the pointers at different lengths.
  const Bytes full = IndexRecordBuilder()
                         .Title("Pie")
                         .Category(1, "Desserts")
                         .Category(2, "Fruit")
                         .Yield(4, 0)
                         .YieldUnit("Servings")
                         .Map(3, 'D')
                         .SlotRecord(1, 2)
                         .SlotRecord(100, 2)
                         .bytes();
  // Runs from no bytes at all up to the whole record, so each possible cut is tried, including one
  // through the middle of a field.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    const std::span<const std::uint8_t> part = Span(full).first(length);
    const RecipeIndexRecord record = DecodeIndexRecord(part);
    EXPECT_LE(record.title.size(), 60u) << length;
    // Category 1 is kept even when its bytes are missing. The map checked below likewise keeps its
    // 100 positions, which the slot rules rely on.
    ASSERT_GE(record.categories.size(), 1u) << length;
    EXPECT_LE(record.categories.size(), 5u) << length;
    EXPECT_EQ(record.slot_map.size(), 100u) << length;
    // A text is never longer than the bytes present after its length byte.
    if (length < 1 + 3) {
      // A prefix of 3 bytes holds the length byte and "Pi", so the title is "Pi" although the
      // stored length is 3. The conditional keeps 0 - 1 from wrapping when there are no bytes.
      EXPECT_EQ(record.title, std::string("Pie").substr(0, length ? length - 1 : 0)) << length;
    }
    // The results are not looked at; the two walks only have to cope with a map and pointers that
    // are partly missing.
    IngredientSlots(record);
    DirectionSlots(record);
  }
  EXPECT_EQ(DecodeIndexRecord(full).title, "Pie");

  const Bytes ingredient = IngredientBytes(0x81, 0, 0, 0, "c ", "sugar");
  for (std::size_t length = 0; length <= ingredient.size(); ++length) {
    const IngredientRecord decoded = DecodeIngredient(Span(ingredient).first(length));
    EXPECT_LE(decoded.text.size(), 28u) << length;
    EXPECT_EQ(decoded.unit.size(), 2u) << length;
  }
  const Bytes direction = DirectionBytes("Stir.");
  for (std::size_t length = 0; length <= direction.size(); ++length) {
    EXPECT_LE(DecodeDirection(Span(direction).first(length)).size(), 75u) << length;
  }
}

TEST(MealMasterDbTest, RandomBytesDecodeWithinTheFields) {
  std::mt19937 random(20240611);
  Bytes record(634);
  for (int round = 0; round < 2000; ++round) {
    for (std::uint8_t& b : record) b = static_cast<std::uint8_t>(random());
    const RecipeIndexRecord decoded = DecodeIndexRecord(record);
    EXPECT_LE(decoded.title.size(), 60u);
    EXPECT_LE(decoded.yield_unit.size(), 10u);
    for (const std::string& category : decoded.categories) EXPECT_LE(category.size(), 11u);
    // Record 1 of a line file holds no line, and a pointer of 0 is skipped, so the lowest number a
    // slot can give is 2. The highest, checked next, is 0xFFFFFF + 1.
    for (std::size_t n : IngredientSlots(decoded)) EXPECT_GE(n, 2u);
    for (std::size_t n : DirectionSlots(decoded)) EXPECT_LE(n, 16777216u);
    const IngredientRecord ingredient = DecodeIngredient(Span(record).first(38));
    // The stored format has no encoding for NaN: exponent byte 0xFF is an ordinary large number.
    // Taking the bytes for an IEEE single would give NaN for some of these records.
    EXPECT_FALSE(std::isnan(ingredient.quantity));
  }
}

// --- Files ---------------------------------------------------------------------

class MealMasterFilesTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(std::string_view name) const { return dir_ / name; }
  // Replaces the whole content of the file; several tests call it in a loop to try one file at
  // many lengths.
  void Put(std::string_view name, std::string_view content) const {
    WriteBytes(Path(name), content);
  }
  // INDEX.MME with a first record and `recipes` after it.
  void PutIndex(const std::vector<Bytes>& recipes, std::string_view name = "INDEX.MME") const {
    // The first record takes number 1, so recipes[0] is read as record 2.
    Put(name, FileWithFirstRecord(634, recipes));
  }

  // Each test gets its own fixture object and with it its own directory, so files written by one
  // test are not seen by another.
  ScopedTempDir dir_;
};

TEST_F(MealMasterFilesTest, RecipeRecordCountRoundsDown) {
  // Counting treats a missing file as having no records, whereas reading a record from it is an
  // error, as ReadErrors shows.
  EXPECT_EQ(RecipeRecordCount(HostFileSystem(), Path("INDEX.MME")), 0u);  // missing
  // Only whole records of 634 bytes count: 3 * 634 + 100 bytes make 3. The content plays no part,
  // as the files are filled with 'x'.
  const struct {
    std::size_t length;
    std::size_t expected;
  } kCases[] = {{0, 0}, {633, 0}, {634, 1}, {635, 1}, {3 * 634 + 100, 3}, {4 * 634, 4}};
  for (const auto& c : kCases) {
    Put("INDEX.MME", std::string(c.length, 'x'));
    EXPECT_EQ(RecipeRecordCount(HostFileSystem(), Path("INDEX.MME")), c.expected) << c.length;
  }
}

// The file on disk is in lower case while the calls ask for two other spellings, so counting and
// reading must both look the name up without regard to case.
TEST_F(MealMasterFilesTest, NamesAreFoundWithoutRegardToCase) {
  PutIndex({IndexRecordBuilder().Title("Soup").bytes()}, "index.mme");
  EXPECT_EQ(RecipeRecordCount(HostFileSystem(), Path("INDEX.MME")), 2u);
  EXPECT_EQ(ReadIndexRecord(HostFileSystem(), Path("Index.Mme"), 2).title, "Soup");
}

TEST_F(MealMasterFilesTest, ReadIndexRecordByNumber) {
  PutIndex(
      {IndexRecordBuilder().Title("First").bytes(), IndexRecordBuilder().Title("Second").bytes()});
  EXPECT_EQ(ReadIndexRecord(HostFileSystem(), Path("INDEX.MME"), 2).title, "First");
  EXPECT_EQ(ReadIndexRecord(HostFileSystem(), Path("INDEX.MME"), 3).title, "Second");
  // Record 1 can be read like any other; it is the walk over recipes that leaves it out. Its title
  // decodes as empty.
  EXPECT_EQ(ReadIndexRecord(HostFileSystem(), Path("INDEX.MME"), 1).title, "");
}

TEST_F(MealMasterFilesTest, ReadErrors) {
  // Checked before the index is written. A missing file in an existing directory and a missing
  // directory have different error numbers.
  EXPECT_EQ(ErrorNumberOf([&] { ReadIndexRecord(HostFileSystem(), Path("INDEX.MME"), 2); }),
            kErrorFileNotFound);
  EXPECT_EQ(
      ErrorNumberOf([&] { ReadIndexRecord(HostFileSystem(), dir_ / "nowhere" / "INDEX.MME", 2); }),
      kErrorPathNotFound);
  PutIndex({IndexRecordBuilder().Title("Only").bytes()});
  // The index now holds records 1 and 2, so 3 is the first number past the end. Record 0 has an
  // error of its own because numbering starts at 1.
  EXPECT_EQ(ErrorNumberOf([&] { ReadIndexRecord(HostFileSystem(), Path("INDEX.MME"), 3); }),
            kErrorInputPastEnd);
  EXPECT_EQ(ErrorNumberOf([&] { ReadIndexRecord(HostFileSystem(), Path("INDEX.MME"), 0); }),
            kErrorBadRecordNumber);
  Put("INGRED.MME", FileWithFirstRecord(38, {IngredientBytes(0x81, 0, 0, 0, "c ", "milk")}));
  EXPECT_EQ(ReadIngredient(HostFileSystem(), Path("INGRED.MME"), 2).text, "milk");
  EXPECT_EQ(ErrorNumberOf([&] { ReadIngredient(HostFileSystem(), Path("INGRED.MME"), 3); }),
            kErrorInputPastEnd);
}

TEST_F(MealMasterFilesTest, ForEachRecipeRecordSkipsRecordOneAndThePartialEnd) {
  std::vector<Bytes> recipes;
  // More than one run of records, so that the run boundary is crossed.
  for (int i = 0; i < 2500; ++i) {
    recipes.push_back(IndexRecordBuilder().Title("R" + std::to_string(i)).bytes());
  }
  std::string content = FileWithFirstRecord(634, recipes);
  // Less than half a record, so it must be dropped without an extra visit or an error.
  content.append(300, 'z');
  Put("INDEX.MME", content);
  std::vector<std::size_t> numbers;
  std::vector<std::string> titles;
  ForEachRecipeRecord(HostFileSystem(), Path("INDEX.MME"),
                      [&](std::size_t n, std::span<const std::uint8_t> r) {
                        EXPECT_EQ(r.size(), 634u);
                        numbers.push_back(n);
                        // Pushing into a vector of strings copies the title, so nothing kept after
                        // the callback refers to the span.
                        titles.push_back(DecodeIndexRecord(r).title);
                      });
  ASSERT_EQ(numbers.size(), 2500u);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // Recipe i is record i + 2, since numbering starts at 1 and record 1 is passed over. A record
    // lost or repeated at a run boundary would shift the numbers or the titles from there on.
    EXPECT_EQ(numbers[i], i + 2);
    EXPECT_EQ(titles[i], "R" + std::to_string(i));
  }
}

// A missing file, an empty one and one holding record 1 alone are all treated alike: the callback
// is not called and nothing is thrown.
TEST_F(MealMasterFilesTest, ForEachRecipeRecordOverNoRecipes) {
  int visits = 0;
  auto count = [&](std::size_t, std::span<const std::uint8_t>) { ++visits; };
  ForEachRecipeRecord(HostFileSystem(), Path("INDEX.MME"), count);  // missing
  Put("INDEX.MME", "");
  ForEachRecipeRecord(HostFileSystem(), Path("INDEX.MME"), count);
  PutIndex({});  // record 1 only
  ForEachRecipeRecord(HostFileSystem(), Path("INDEX.MME"), count);
  EXPECT_EQ(visits, 0);
}

// A recipe with three ingredient lines (one slot empty, one flagged) and two
// direction lines, stored out of file order.
class RecipeFilesTest : public MealMasterFilesTest {
 protected:
  // X at 1 does not limit anything, so D at 10 makes slots 1 to 9 ingredients and 100 down to 10
  // directions. Slots 1, 2 and 5 name records 4, 2 and 3; slots 100 and 60 name 3 and 2. Neither
  // list is in file order, which lets the tests tell slot order from record order. The flagged
  // slot 4 would otherwise add record 3 a second time.
  void SetUp() override {
    IndexRecordBuilder recipe;
    recipe.Title("Apple Pie")
        .Category(1, "Desserts")
        .Category(2, "Pies")
        .Yield(8, 0)
        .YieldUnit("Servings")
        .FillMap(' ')
        .Map(1, 'X')
        .Map(10, 'D')
        .SlotRecord(1, 4)
        .SlotRecord(2, 2)
        .Slot(4, 2, 0, 0, 9)  // flagged: skipped
        .SlotRecord(5, 3)
        .SlotRecord(100, 3)
        .SlotRecord(60, 2);
    PutIndex({recipe.bytes()});
    Put("INGRED.MME", FileWithFirstRecord(38, {
                                                  IngredientBytes(0x82, 0, 0, 0, "c ", "flour"),
                                                  IngredientBytes(0x80, 0, 0, 0, "ts", "salt"),
                                                  IngredientBytes(0x83, 0, 0, 0, "  ", "apples"),
                                              }));
    Put("DIRECT.MME", FileWithFirstRecord(76, {DirectionBytes("Bake."), DirectionBytes("Mix.")}));
  }
};

TEST_F(RecipeFilesTest, ReadRecipeFollowsTheSlots) {
  const Recipe recipe = ReadRecipe(HostFileSystem(), dir_.path(), 2);
  EXPECT_EQ(recipe.title, "Apple Pie");
  EXPECT_EQ(recipe.categories, (std::vector<std::string>{"Desserts", "Pies"}));
  EXPECT_EQ(recipe.yield, 8);
  EXPECT_EQ(recipe.yield_unit, "Servings");
  // An assertion, because the lines below index the three ingredients.
  ASSERT_EQ(recipe.ingredients.size(), 3u);
  EXPECT_EQ(recipe.ingredients[0].text, "apples");
  // Exponent 0x83 with a zero mantissa is 2^2 = 4; 0x82 and 0x80 give the 2 and 0.5 below.
  EXPECT_EQ(recipe.ingredients[0].quantity, 4.0);
  EXPECT_EQ(recipe.ingredients[0].unit, "  ");
  EXPECT_EQ(recipe.ingredients[1].text, "flour");
  EXPECT_EQ(recipe.ingredients[1].quantity, 2.0);
  EXPECT_EQ(recipe.ingredients[2].text, "salt");
  EXPECT_EQ(recipe.ingredients[2].quantity, 0.5);
  // Slot 100 is visited before slot 60, so record 3, "Mix.", comes before record 2, "Bake.".
  EXPECT_EQ(recipe.directions, (std::vector<std::string>{"Mix.", "Bake."}));
}

// The recipe needs both line files, so the counts show that each was found under its changed name.
TEST_F(RecipeFilesTest, DirectoryAndNamesAreFoundWithoutRegardToCase) {
  std::filesystem::rename(Path("INGRED.MME"), Path("ingred.mme"));
  std::filesystem::rename(Path("DIRECT.MME"), Path("Direct.mme"));
  EXPECT_EQ(ReadRecipe(HostFileSystem(), dir_.path(), 2).ingredients.size(), 3u);
  EXPECT_EQ(ReadRecipe(HostFileSystem(), dir_.path(), 2).directions.size(), 2u);
}

TEST_F(RecipeFilesTest, PointersPastTheEndAreSkipped) {
  // Keep only record 1 and record 2 of each line file, then half of record 3.
  std::filesystem::resize_file(Path("INGRED.MME"), 2 * 38 + 19);
  // Record 3 is now gone here and only half present in INGRED.MME. A partial record counts as
  // absent, so "salt" is dropped like "apples", and the rest of the recipe is still returned.
  std::filesystem::resize_file(Path("DIRECT.MME"), 2 * 76);
  const Recipe recipe = ReadRecipe(HostFileSystem(), dir_.path(), 2);
  ASSERT_EQ(recipe.ingredients.size(), 1u);
  EXPECT_EQ(recipe.ingredients[0].text, "flour");
  EXPECT_EQ(recipe.directions, (std::vector<std::string>{"Bake."}));
}

// A line file that is too short only loses lines, but one that does not exist stops the read once
// a slot in use refers to it.
TEST_F(RecipeFilesTest, MissingLineFileWhenNeededIsError53) {
  std::filesystem::remove(Path("DIRECT.MME"));
  EXPECT_EQ(ErrorNumberOf([&] { ReadRecipe(HostFileSystem(), dir_.path(), 2); }),
            kErrorFileNotFound);
}

TEST_F(MealMasterFilesTest, LineFilesAreNotNeededForARecipeWithoutSlots) {
  // The D opens slot 1 to ingredients and slots 100 to 2 to directions, but none of them names a
  // record. The two line files do not exist in this test, so their absence must go unreported.
  PutIndex({IndexRecordBuilder().Title("Water").Map(2, 'D').bytes()});
  const Recipe recipe = ReadRecipe(HostFileSystem(), dir_.path(), 2);
  EXPECT_EQ(recipe.title, "Water");
  EXPECT_TRUE(recipe.ingredients.empty());
  EXPECT_TRUE(recipe.directions.empty());
}

// One reader, recipe after recipe: lines far apart, close together (read in
// one run, gaps and order included) and past the end of the file.
TEST_F(MealMasterFilesTest, RecipeReaderReadsRecipeAfterRecipeByTheSlots) {
  std::vector<Bytes> lines;
  for (int n = 2; n <= 41; ++n) {
    lines.push_back(IngredientBytes(0x81, 0, 0, 0, "  ", "line " + std::to_string(n)));
  }
  Put("INGRED.MME", FileWithFirstRecord(38, lines));
  Put("DIRECT.MME", FileWithFirstRecord(76, {DirectionBytes("Bake."), DirectionBytes("Mix.")}));
  // Builds an index record whose ingredient slots hold the given record numbers in that order. X
  // goes just after the last one, so three slots put it at 4. The list must not be empty: X at 1
  // would not count, and D at 10 would set the range instead.
  auto recipe = [](const std::string& title, std::vector<std::size_t> slots) {
    IndexRecordBuilder builder;
    builder.Title(title).FillMap(' ').Map(static_cast<int>(slots.size()) + 1, 'X').Map(10, 'D');
    for (std::size_t k = 0; k < slots.size(); ++k) {
      builder.SlotRecord(static_cast<int>(k) + 1, slots[k]);
    }
    return builder.SlotRecord(100, 3).SlotRecord(60, 2);
  };
  PutIndex({recipe("Far", {41, 2, 20}).bytes(), recipe("Near", {7, 5, 6, 9}).bytes(),
            recipe("Past", {45, 41}).bytes()});
  // Expected texts follow slot order, so 7, 5, 6, 9 must come out that way even if the records are
  // fetched together. Record 45 lies past the end and is dropped. The first recipe is read again
  // at the end to show that nothing left over from the others changes it.
  const struct {
    std::size_t number;
    std::string title;
    std::vector<std::string> ingredients;
  } kCases[] = {
      {2, "Far", {"line 41", "line 2", "line 20"}},
      {3, "Near", {"line 7", "line 5", "line 6", "line 9"}},
      {4, "Past", {"line 41"}},
      {2, "Far", {"line 41", "line 2", "line 20"}},
  };
  // One reader serves all the cases and the error checks after them, so state it keeps between
  // calls is part of what is tested.
  RecipeReader reader(HostFileSystem(), dir_.path());
  for (const auto& c : kCases) {
    const Recipe recipe = reader.Read(c.number);
    EXPECT_EQ(recipe.title, c.title) << c.number;
    std::vector<std::string> texts;
    for (const Ingredient& ingredient : recipe.ingredients) texts.push_back(ingredient.text);
    EXPECT_EQ(texts, c.ingredients) << c.number;
    EXPECT_EQ(recipe.directions, (std::vector<std::string>{"Mix.", "Bake."})) << c.number;
  }
  // The index has record 1 and three recipes, so 5 is the first number past its end.
  EXPECT_EQ(ErrorNumberOf([&] { reader.Read(5); }), kErrorInputPastEnd);
  EXPECT_EQ(ErrorNumberOf([&] { reader.Read(0); }), kErrorBadRecordNumber);
}

TEST_F(RecipeFilesTest, TruncatedLineFilesNeverCrash) {
  const std::string ingredients = dir_.Read("INGRED.MME");
  const std::string directions = dir_.Read("DIRECT.MME");
  for (std::size_t length = 0; length <= ingredients.size(); ++length) {
    Put("INGRED.MME", ingredients.substr(0, length));
    const Recipe recipe = ReadRecipe(HostFileSystem(), dir_.path(), 2);
    // Slots refer to records 4, 2 and 3 in that order; a record counts when whole.
    std::size_t expected = 0;
    // Record n is whole once the file has n * 38 bytes. At length 100, record 2 ends at 76 and
    // counts, while records 3 and 4 end at 114 and 152 and do not, so one ingredient is expected.
    // A length of 0 is an empty file, not a missing one, and gives no error.
    for (std::size_t number : {4, 2, 3}) expected += length >= number * 38 ? 1 : 0;
    EXPECT_EQ(recipe.ingredients.size(), expected) << length;
  }
  Put("INGRED.MME", ingredients);
  for (std::size_t length = 0; length <= directions.size(); ++length) {
    Put("DIRECT.MME", directions.substr(0, length));
    const Recipe recipe = ReadRecipe(HostFileSystem(), dir_.path(), 2);
    std::size_t expected = 0;
    // The same rule with 76-byte records: from 152 bytes on "Bake." is present, and "Mix." joins
    // it only at the full 228.
    for (std::size_t number : {3, 2}) expected += length >= number * 76 ? 1 : 0;
    EXPECT_EQ(recipe.directions.size(), expected) << length;
  }
}

TEST_F(RecipeFilesTest, TruncatedIndexNeverCrashes) {
  const std::string index = dir_.Read("INDEX.MME");
  for (std::size_t length = 0; length <= index.size(); ++length) {
    Put("INDEX.MME", index.substr(0, length));
    const std::size_t count = RecipeRecordCount(HostFileSystem(), Path("INDEX.MME"));
    EXPECT_EQ(count, length / 634) << length;
    // The index is two records long, so this branch is reached only at the full 1268 bytes. One
    // byte less leaves the recipe partial, and reading it is an error and not a shortened recipe.
    if (count >= 2) {
      EXPECT_EQ(ReadRecipe(HostFileSystem(), dir_.path(), 2).title, "Apple Pie") << length;
    } else {
      EXPECT_EQ(ErrorNumberOf([&] { ReadRecipe(HostFileSystem(), dir_.path(), 2); }),
                kErrorInputPastEnd)
          << length;
    }
  }
}

TEST_F(RecipeFilesTest, DamagedIndexBytesNeverCrash) {
  const std::string index = dir_.Read("INDEX.MME");
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = index;
    for (int i = 0; i < 20; ++i) {
      // Offsets 634 to 1267 are the recipe's own record. Record 1 and the file length stay as they
      // were, so the read still finds a whole record 2.
      const std::size_t at = 634 + random() % 634;
      // Adds 1 to 255, which modulo 256 cannot leave the byte as it was at this step.
      damaged[at] = static_cast<char>(damaged[at] + 1 + random() % 255);
    }
    Put("INDEX.MME", damaged);
    // The damaged recipe must be returned without an exception. Altered pointers may name records
    // far past the end of the line files, and those lines are skipped.
    const Recipe recipe = ReadRecipe(HostFileSystem(), dir_.path(), 2);
    // There are 100 slots and each gives at most one line, whatever letters the damaged map
    // contains.
    EXPECT_LE(recipe.ingredients.size(), 100u);
    EXPECT_LE(recipe.directions.size(), 100u);
  }
}

}  // namespace
}  // namespace kobu
