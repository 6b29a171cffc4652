#include "common/mealmaster_db.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "common/record_file.h"
#include "host/fatal_error.h"

namespace kobu {
namespace {

// Records are read in runs of this many (about 650 kB for INDEX.MME).
constexpr std::size_t kRecordsPerRun = 1024;

std::uint8_t ByteAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : 0;
}

// Position (1-based) of the first `upper` or its lower-case letter in the
// slot map; 0 when absent. (Two searches of the whole map, each a memchr,
// cost less than one loop that tests both letters byte by byte.)
int FirstPosition(std::string_view slot_map, char upper) {
  const char lower = static_cast<char>(upper + ('a' - 'A'));
  const std::size_t found = std::min(slot_map.find(upper), slot_map.find(lower));
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

// True when one of slots `first` .. `last` (from 1) of the slot table
// `table` is in use and refers past the first `records` records: the rule
// of SlotRecordNumber on each pointer as a little-endian word in place (in
// use when its fourth byte is 0 and the word is not; it refers to record
// word + 1), with no copy and no branch per slot.
bool AnySlotPast(const std::uint8_t* table, int first, int last, std::size_t records) {
  constexpr std::uint32_t kMostInUse = 0xFFFFFF;  // the three low bytes
  const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(records, kMostInUse + 1));
  std::uint32_t past = 0;
  for (int k = first; k <= last; ++k) {
    std::uint32_t word;
    std::memcpy(&word, table + (k - 1) * kSlotPointerSize, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    past |= static_cast<std::uint32_t>(word - 1 < kMostInUse) &
            static_cast<std::uint32_t>(word >= limit);
  }
  return past != 0;
}

RecordFile OpenIndex(FileSystem& files, const std::filesystem::path& index_file) {
  return RecordFile(files, index_file, kIndexRecordSize);
}

// Reads record `number` of `file` or throws: 63 for record 0, 62 past the end.
template <std::size_t kSize>
std::array<std::uint8_t, kSize> ReadWholeRecord(const RecordFile& file, std::size_t number) {
  std::array<std::uint8_t, kSize> record{};
  if (number == 0) throw FatalError(kErrorBadRecordNumber, "record 0", file.path().string());
  if (!file.Read(number, record)) {
    throw FatalError(kErrorInputPastEnd, "record " + std::to_string(number), file.path().string());
  }
  return record;
}

}  // namespace

std::string_view CountedText(std::span<const std::uint8_t> bytes, std::size_t offset,
                             std::size_t width) {
  // Also keeps the subtraction below from wrapping around, as it needs at least the length byte
  // inside the span.
  if (offset >= bytes.size()) return {};
  std::size_t length = bytes[offset];
  // A length byte of 200 in a field 60 wide gives 60 characters, and fewer if the span ends
  // sooner.
  if (length > width) length = width;
  const std::size_t available = bytes.size() - offset - 1;
  if (length > available) length = available;
  return std::string_view(reinterpret_cast<const char*>(bytes.data() + offset + 1), length);
}

// The texts are views into `record`, so its bytes must stay in place and unchanged while they are
// used.
IndexRecordTexts DecodeIndexTexts(std::span<const std::uint8_t> record) {
  IndexRecordTexts texts;
  texts.title = CountedText(record, kTitleOffset, kTitleWidth);
  texts.categories[0] = CountedText(record, kFirstCategoryOffset, kCategoryWidth);
  texts.category_count = 1;
  for (std::size_t k = 1; k < kMaxCategories; ++k) {
    const std::size_t offset = kFirstCategoryOffset + k * kCategoryStride;
    // Later categories are ignored even when filled: length bytes 5, 4, 0, 7 for categories 1 to 4
    // give a count of 2.
    if (ByteAt(record, offset) == 0) break;
    texts.categories[k] = CountedText(record, offset, kCategoryWidth);
    texts.category_count = k + 1;
  }
  return texts;
}

// Copies every text out of the record, so the result stays valid after the read buffer is reused.
RecipeIndexRecord DecodeIndexRecord(std::span<const std::uint8_t> record) {
  RecipeIndexRecord decoded;
  const IndexRecordTexts texts = DecodeIndexTexts(record);
  decoded.title = std::string(texts.title);
  for (std::size_t k = 0; k < texts.category_count; ++k) {
    decoded.categories.emplace_back(texts.categories[k]);
  }
  const std::uint16_t raw_yield = static_cast<std::uint16_t>(
      ByteAt(record, kYieldOffset) | (ByteAt(record, kYieldOffset + 1) << 8));
  // Two's complement by hand: 0xFFFE is 65534, and 65534 - 65536 gives -2.
  decoded.yield = raw_yield >= 0x8000 ? static_cast<int>(raw_yield) - 0x10000 : raw_yield;
  decoded.yield_unit = std::string(CountedText(record, kYieldUnitOffset, kYieldUnitWidth));
  decoded.slot_map.resize(kSlotCount);
  for (std::size_t k = 0; k < kSlotCount; ++k) {
    decoded.slot_map[k] = static_cast<char>(ByteAt(record, kSlotMapOffset + k));
    for (std::size_t b = 0; b < kSlotPointerSize; ++b) {
      decoded.slot_table[k].bytes[b] = ByteAt(record, kSlotTableOffset + k * kSlotPointerSize + b);
    }
  }
  return decoded;
}

std::size_t SlotRecordNumber(const SlotPointer& slot) {
  const auto& b = slot.bytes;
  if (b[3] != 0 || (b[0] == 0 && b[1] == 0 && b[2] == 0)) return 0;
  // The stored number counts from 0 and record numbers from 1: bytes 4, 1, 0, 0 give 4 + 256 + 1 =
  // 261. Since three zero bytes mean an unused slot, the lowest record a slot can refer to is 2.
  return std::size_t{b[0]} + 256 * std::size_t{b[1]} + 65536 * std::size_t{b[2]} + 1;
}

int IngredientSlotCount(std::string_view slot_map) {
  int count = FirstPosition(slot_map, 'X') - 1;
  // Reached when "X" is absent or in position 1. With "X" first and "D" at 98 the count is 97;
  // with neither letter it stays -1, which the caller relies on to read no ingredients.
  if (count < 1) count = FirstPosition(slot_map, 'D') - 1;
  if (count == 0) count = 1;
  return count;
}

int DirectionSlotCount(std::string_view slot_map) {
  // This is a distance, not the number of slots visited: "D" at 97 gives 3, and DirectionSlots
  // then walks slots 100 to 97, which are four.
  int count = static_cast<int>(kSlotCount) - FirstPosition(slot_map, 'D');
  if (count == 0) count = 1;
  return count;
}

std::vector<std::size_t> IngredientSlots(const RecipeIndexRecord& record) {
  std::vector<std::size_t> numbers;
  const int count = IngredientSlotCount(record.slot_map);
  // A negative count (no "X" and no "D") leaves the recipe without ingredients.
  for (int k = 1; k <= count && k <= static_cast<int>(kSlotCount); ++k) {
    const std::size_t number = SlotRecordNumber(record.slot_table[k - 1]);
    // Unused slots leave no gap in the result, so an index into it is not a slot number.
    if (number != 0) numbers.push_back(number);
  }
  return numbers;
}

std::vector<std::size_t> DirectionSlots(const RecipeIndexRecord& record) {
  std::vector<std::size_t> numbers;
  const int count = DirectionSlotCount(record.slot_map);
  // Without "D" the count is 100 and this becomes 0, which has no entry in the slot table.
  const int last = static_cast<int>(kSlotCount) - count;
  // Without "D" the range would reach slot 0: the recipe has no directions.
  if (last < 1) return numbers;
  for (int k = static_cast<int>(kSlotCount); k >= last; --k) {
    const std::size_t number = SlotRecordNumber(record.slot_table[k - 1]);
    if (number != 0) numbers.push_back(number);
  }
  return numbers;
}

bool RecipeLinesWithin(std::span<const std::uint8_t> record, std::size_t ingredient_records,
                       std::size_t direction_records) {
  if (record.size() < kIndexRecordSize) return true;  // no slots at all
  const std::string_view slot_map(reinterpret_cast<const char*>(record.data()) + kSlotMapOffset,
                                  kSlotCount);
  const std::uint8_t* const table = record.data() + kSlotTableOffset;
  const int ingredients = std::min(IngredientSlotCount(slot_map), static_cast<int>(kSlotCount));
  if (AnySlotPast(table, 1, ingredients, ingredient_records)) return false;
  const int last = static_cast<int>(kSlotCount) - DirectionSlotCount(slot_map);
  return last < 1 || !AnySlotPast(table, last, static_cast<int>(kSlotCount), direction_records);
}

double MbfSingle(const std::array<std::uint8_t, 4>& bytes) {
  const int exponent = bytes[3];
  // Must come before the formula, which adds an implicit leading 1 and so can never produce zero
  // itself.
  if (exponent <= 2) return 0.0;
  const bool negative = (bytes[2] & 0x80) != 0;
  // Bit 7 of the third byte is masked off because it holds the sign. Example: bytes 0, 0, 0x40,
  // 130 give a fraction of 2^22, and (2^23 + 2^22) * 2^-22 is 3.
  const std::uint32_t fraction =
      (std::uint32_t{bytes[2] & 0x7Fu} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[0];
  // (1 + M / 2^23) * 2^(E - 129) == (2^23 + M) * 2^(E - 152), exact in a double.
  const double magnitude = std::ldexp(static_cast<double>((1u << 23) | fraction), exponent - 152);
  return negative ? -magnitude : magnitude;
}

IngredientRecord DecodeIngredient(std::span<const std::uint8_t> record) {
  IngredientRecord ingredient;
  // MbfSingle expects the exponent as the last of the four bytes, so it is fetched from its own
  // offset and placed there.
  ingredient.quantity = MbfSingle(
      {ByteAt(record, kQuantityMantissaOffset), ByteAt(record, kQuantityMantissaOffset + 1),
       ByteAt(record, kQuantityMantissaOffset + 2), ByteAt(record, kQuantityExponentOffset)});
  // The unit code has no length byte: its full width is kept, blanks included.
  ingredient.unit.resize(kUnitCodeWidth);
  for (std::size_t i = 0; i < kUnitCodeWidth; ++i) {
    ingredient.unit[i] = static_cast<char>(ByteAt(record, kUnitCodeOffset + i));
  }
  ingredient.text = std::string(CountedText(record, kIngredientTextOffset, kIngredientTextWidth));
  return ingredient;
}

std::string DecodeDirection(std::span<const std::uint8_t> record) {
  return std::string(CountedText(record, kDirectionTextOffset, kDirectionTextWidth));
}

std::size_t RecipeRecordCount(FileSystem& files, const std::filesystem::path& index_file) {
  // A missing file is a normal case here and counts as no records, whereas reading a single record
  // from it throws.
  std::optional<RecordFile> file = RecordFile::OpenIfPresent(files, index_file, kIndexRecordSize);
  return file ? file->record_count() : 0;
}

RecipeIndexRecord ReadIndexRecord(FileSystem& files, const std::filesystem::path& index_file,
                                  std::size_t number) {
  // Opens the file anew on each call; RecipeReader avoids that for a series of recipes.
  const RecordFile file = OpenIndex(files, index_file);
  return DecodeIndexRecord(ReadWholeRecord<kIndexRecordSize>(file, number));
}

IngredientRecord ReadIngredient(FileSystem& files, const std::filesystem::path& ingredient_file,
                                std::size_t number) {
  const RecordFile file(files, ingredient_file, kIngredientRecordSize);
  return DecodeIngredient(ReadWholeRecord<kIngredientRecordSize>(file, number));
}

void ForEachRecipeRecord(
    FileSystem& files, const std::filesystem::path& index_file,
    const std::function<void(std::size_t number, std::span<const std::uint8_t> record)>& visit) {
  // The range passed on excludes its end, hence the 1 added to the count: a file of 10 records
  // visits 2 to 10.
  std::optional<RecordFile> file = RecordFile::OpenIfPresent(files, index_file, kIndexRecordSize);
  // Record 1 is never a recipe.
  if (file) ForEachRecipeRecordIn(*file, 2, file->record_count() + 1, kRecordsPerRun, visit);
}

void ForEachRecipeRecordIn(
    const RecordFile& index, std::size_t first, std::size_t end, std::size_t records_per_read,
    const std::function<void(std::size_t number, std::span<const std::uint8_t> record)>& visit) {
  // Cuts the range to the records present, so a caller may pass an `end` that is too large.
  end = std::min(end, index.record_count() + 1);
  if (first >= end) return;
  // A small range needs no buffer of a whole run.
  const std::size_t buffered =
      std::clamp<std::size_t>(end - first, 1, std::max<std::size_t>(records_per_read, 1));
  // Each run overwrites this buffer, so the span given to `visit` is valid only during that call.
  // Records 2 to 4 with runs of 1024 need room for just 3; the lower limit of 1 keeps the loop
  // moving even when `records_per_read` is 0.
  std::vector<std::uint8_t> buffer(buffered * kIndexRecordSize);
  for (std::size_t next = first; next < end;) {
    const std::size_t wanted = std::min(buffered, end - next);
    const std::size_t got = index.ReadRun(next, std::span(buffer).first(wanted * kIndexRecordSize));
    // Ends the loop when nothing more can be read; without it `next` would stand still and the
    // loop would never finish.
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      visit(next + i,
            std::span<const std::uint8_t>(buffer).subspan(i * kIndexRecordSize, kIndexRecordSize));
    }
    // Advances by what was read, not by what was wanted, so a short run is continued at the first
    // record it left out.
    next += got;
  }
}

namespace {

// Record numbers that lie this close together (the span of their lowest
// to their highest at most this many records per wanted one, plus a few)
// are read in one run, gaps included.
constexpr std::size_t kRecordsPerWantedInRun = 2;
// Lets a recipe with few lines still use one read: for 3 wanted records the span may be up to 3 *
// 2 + 16 = 22 records.
constexpr std::size_t kSpareRecordsInRun = 16;

// Calls `take` with the bytes of every record of `numbers` that `file`
// holds, in the order of `numbers`; records past its end are skipped.
void ReadRecords(const RecordFile& file, const std::vector<std::size_t>& numbers,
                 std::vector<std::uint8_t>& buffer,
                 const std::function<void(std::span<const std::uint8_t>)>& take) {
  // The lowest and highest of an empty list do not exist and must not be dereferenced below.
  if (numbers.empty()) return;
  const auto [lowest, highest] = std::minmax_element(numbers.begin(), numbers.end());
  const std::size_t first = *lowest;
  const std::size_t last = std::min(*highest, file.record_count());
  const std::size_t size = file.record_size();
  // The order of the tests matters: when all wanted records lie past the end, `last` is below
  // `first` and the unsigned difference would wrap. Records 10, 12 and 30 span 21 and share one
  // read; 10, 12 and 40 span 31 and are read singly.
  if (last >= first &&
      last - first + 1 <= numbers.size() * kRecordsPerWantedInRun + kSpareRecordsInRun) {
    buffer.resize((last - first + 1) * size);
    // Fewer records where the file became shorter since it was opened.
    const std::size_t got = file.ReadRun(first, buffer);
    // Walks the wanted numbers, not the buffer, so that lines keep their slot order and a number
    // listed twice is delivered twice.
    for (std::size_t n : numbers) {
      if (n >= first && n - first < got) {
        take(std::span<const std::uint8_t>(buffer).subspan((n - first) * size, size));
      }
    }
    return;
  }
  buffer.resize(size);
  for (std::size_t n : numbers) {
    // A failed read means the record is not there, and its line is left out without an error.
    if (file.Read(n, buffer)) take(buffer);
  }
}

}  // namespace

Recipe ReadRecipe(FileSystem& files, const std::filesystem::path& directory, std::size_t number) {
  // The reader lives for this one call, so its files are opened for a single recipe.
  return RecipeReader(files, directory).Read(number);
}

Recipe RecipeReader::Read(std::size_t number) {
  bool whole = true;
  return Read(number, whole);
}

std::optional<Recipe> RecipeReader::ReadWhole(std::size_t number) {
  bool whole = true;
  Recipe recipe = Read(number, whole);
  if (!whole) return std::nullopt;
  return recipe;
}

Recipe RecipeReader::Read(std::size_t number, bool& whole) {
  if (!index_) index_.emplace(files_, directory_ / std::string(kIndexFileName), kIndexRecordSize);
  const RecipeIndexRecord index =
      DecodeIndexRecord(ReadWholeRecord<kIndexRecordSize>(*index_, number));
  Recipe recipe;
  recipe.title = index.title;
  recipe.categories = index.categories;
  recipe.yield = index.yield;
  recipe.yield_unit = index.yield_unit;

  const std::vector<std::size_t> ingredient_numbers = IngredientSlots(index);
  if (!ingredient_numbers.empty()) {
    if (!ingredients_) {
      ingredients_.emplace(files_, directory_ / std::string(kIngredientFileName),
                           kIngredientRecordSize);
    }
    ReadRecords(*ingredients_, ingredient_numbers, buffer_,
                [&](std::span<const std::uint8_t> bytes) {
                  recipe.ingredients.push_back(DecodeIngredient(bytes));
                });
    whole = whole && recipe.ingredients.size() == ingredient_numbers.size();
  }

  const std::vector<std::size_t> direction_numbers = DirectionSlots(index);
  if (!direction_numbers.empty()) {
    if (!directions_) {
      directions_.emplace(files_, directory_ / std::string(kDirectionFileName),
                          kDirectionRecordSize);
    }
    ReadRecords(*directions_, direction_numbers, buffer_, [&](std::span<const std::uint8_t> bytes) {
      recipe.directions.push_back(DecodeDirection(bytes));
    });
    whole = whole && recipe.directions.size() == direction_numbers.size();
  }
  return recipe;
}

}  // namespace kobu
