// Byte layout of the three Meal-Master database files. All three are files of
// fixed-length records numbered from 1; record n starts at byte
// (n - 1) * record size. Record 1 of each file is never a recipe, an
// ingredient line or a direction line.
//
// Multi-byte integers are little-endian. A counted text is a 1-byte length L
// (0..255) followed by a fixed-width character area; the value is the first L
// characters of the area, or the whole area when L is larger.
//
// INDEX.MME, one record per recipe (634 bytes):
//
//   offset width field
//      0     1   title length
//      1    60   title
//     61    12   category 1 (length byte + 11 characters)
//     73    12   category 2
//     85    12   category 3
//     97    12   category 4
//    109    12   category 5
//    121     2   yield, 16-bit signed, low byte first
//    123     1   yield unit length
//    124    10   yield unit
//    134   100   slot map: one character per slot, slot k is character k
//    234   400   slot table: 100 slot pointers of 4 bytes b1 b2 b3 b4
//
// A slot pointer is in use when b4 == 0 and one of b1, b2, b3 is not 0; it
// then refers to record b1 + 256 * b2 + 65536 * b3 + 1 of INGRED.MME or
// DIRECT.MME. The slot map says which slots hold ingredient lines and which
// direction lines (mealmaster_db.h).
//
// INGRED.MME, one record per ingredient line (38 bytes):
//
//   offset width field
//      0     1   quantity, exponent byte
//      1     2   (not used)
//      3     3   quantity, mantissa bytes, least significant first
//      6     1   (not used)
//      7     2   unit code, 2 characters as stored (no length byte)
//      9     1   ingredient text length
//     10    28   ingredient text
//
// The quantity is a Microsoft Binary Format single: its four bytes, least
// significant first, are record bytes 3, 4, 5 and 0.
//
// DIRECT.MME, one record per direction line (76 bytes):
//
//   offset width field
//      0     1   direction text length
//      1    75   direction text
#ifndef KOBU_COMMON_MEALMASTER_FORMAT_H_
#define KOBU_COMMON_MEALMASTER_FORMAT_H_

#include <cstddef>
#include <string_view>

#include "common/recipe.h"

namespace kobu {

inline constexpr std::string_view kIndexFileName = "INDEX.MME";
inline constexpr std::string_view kIngredientFileName = "INGRED.MME";
inline constexpr std::string_view kDirectionFileName = "DIRECT.MME";

// INDEX.MME
inline constexpr std::size_t kIndexRecordSize = 634;
inline constexpr std::size_t kTitleOffset = 0;  // length byte; text follows
inline constexpr std::size_t kFirstCategoryOffset = 61;
inline constexpr std::size_t kCategoryStride = 1 + kCategoryWidth;
inline constexpr std::size_t kYieldOffset = 121;
inline constexpr std::size_t kYieldUnitOffset = 123;  // length byte; text follows
inline constexpr std::size_t kSlotMapOffset = 134;
inline constexpr std::size_t kSlotTableOffset = 234;
inline constexpr std::size_t kSlotPointerSize = 4;

// INGRED.MME
inline constexpr std::size_t kIngredientRecordSize = 38;
inline constexpr std::size_t kQuantityExponentOffset = 0;
inline constexpr std::size_t kQuantityMantissaOffset = 3;  // 3 bytes
inline constexpr std::size_t kUnitCodeOffset = 7;
inline constexpr std::size_t kIngredientTextOffset = 9;  // length byte; text follows

// DIRECT.MME
inline constexpr std::size_t kDirectionRecordSize = 76;
inline constexpr std::size_t kDirectionTextOffset = 0;  // length byte; text follows

// The largest record number a slot pointer can name (three bytes, plus one).
inline constexpr std::size_t kMaxSlotRecordNumber = (std::size_t{1} << 24);

static_assert(kTitleOffset + 1 + kTitleWidth == kFirstCategoryOffset);
static_assert(kFirstCategoryOffset + kMaxCategories * kCategoryStride == kYieldOffset);
static_assert(kYieldOffset + 2 == kYieldUnitOffset);
static_assert(kYieldUnitOffset + 1 + kYieldUnitWidth == kSlotMapOffset);
static_assert(kSlotMapOffset + kSlotCount == kSlotTableOffset);
static_assert(kSlotTableOffset + kSlotCount * kSlotPointerSize == kIndexRecordSize);
static_assert(kIndexRecordSize == 634);

static_assert(kQuantityMantissaOffset + 3 + 1 == kUnitCodeOffset);
static_assert(kUnitCodeOffset + kUnitCodeWidth == kIngredientTextOffset);
static_assert(kIngredientTextOffset + 1 + kIngredientTextWidth == kIngredientRecordSize);
static_assert(kIngredientRecordSize == 38);

static_assert(kDirectionTextOffset + 1 + kDirectionTextWidth == kDirectionRecordSize);
static_assert(kDirectionRecordSize == 76);

}  // namespace kobu

#endif  // KOBU_COMMON_MEALMASTER_FORMAT_H_
