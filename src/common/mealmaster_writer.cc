#include "common/mealmaster_writer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "common/integer_limits.h"
#include "host/fatal_error.h"
#include "host/files.h"

namespace kobu {
namespace {

// Two sets of buffers take turns: one is filled while the other is written;
// while that write is under way, the one filled grows on past
// DatabaseWriter::kWriteThreshold, up to kMostUnwritten, so that a slow
// write does not hold up the importer.
constexpr std::size_t kMostUnwritten = 4 * DatabaseWriter::kWriteThreshold;
// The most bytes written with one call.
constexpr std::size_t kMostBytesPerCall = 2u << 20;

// Slot map characters the writer uses; only "D" has a meaning to the reader.
constexpr char kIngredientMark = 'I';
constexpr char kDirectionMark = 'D';

// Copies `length` bytes from `source` to `target` in blocks of a size known
// here (16 bytes, the last block ending at `length` and overlapping the one
// before it; 8, 4 or single bytes for a shorter text): a copy whose length
// is known only at run time is otherwise made a string instruction, slow to
// start for the few bytes of a field.
void CopyFieldText(std::uint8_t* target, const char* source, std::size_t length) {
  if (length >= 16) {
    for (std::size_t i = 0; i + 16 < length; i += 16) std::memcpy(target + i, source + i, 16);
    std::memcpy(target + length - 16, source + length - 16, 16);
  } else if (length >= 8) {
    std::memcpy(target, source, 8);
    std::memcpy(target + length - 8, source + length - 8, 8);
  } else if (length >= 4) {
    std::memcpy(target, source, 4);
    std::memcpy(target + length - 4, source + length - 4, 4);
  } else if (length > 0) {
    target[0] = static_cast<std::uint8_t>(source[0]);
    target[length / 2] = static_cast<std::uint8_t>(source[length / 2]);
    target[length - 1] = static_cast<std::uint8_t>(source[length - 1]);
  }
}

// Writes `text` as a counted text: length byte at `offset`, then the
// characters, cut to `width` and filled with blanks.
template <std::size_t width>
void PutCountedText(std::span<std::uint8_t> out, std::size_t offset, std::string_view text) {
  const std::size_t length = std::min(text.size(), width);
  out[offset] = static_cast<std::uint8_t>(length);
  // A fill of the whole field and a copy over it rather than a test per
  // byte: the importer writes millions of these fields. The fill of a width
  // known here is a few stores, where a fill of what the copy leaves, whose
  // length is known only at run time, was a string instruction.
  std::uint8_t* const area = out.subspan(offset + 1, width).data();
  std::memset(area, ' ', width);
  CopyFieldText(area, text.data(), length);
}

// Zeroes the bytes of `out`.
void Zero(std::span<std::uint8_t> out) { std::memset(out.data(), 0, out.size()); }

// `record_number` is known to be in 2 .. kMaxSlotRecordNumber.
void WriteSlot(std::uint8_t* record, std::size_t slot, std::size_t record_number) {
  // A pointer holds the record number minus one in three bytes; the fourth is 0.
  const std::size_t value = record_number - 1;
  std::uint8_t* pointer = record + kSlotTableOffset + (slot - 1) * kSlotPointerSize;
  pointer[0] = static_cast<std::uint8_t>(value & 0xFF);
  pointer[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  pointer[2] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
  pointer[3] = 0;
}

void PutSlot(std::span<std::uint8_t> out, std::size_t slot, std::size_t record_number) {
  if (record_number < 2 || record_number > kMaxSlotRecordNumber) {
    throw FatalError(kErrorOverflow, "record number " + std::to_string(record_number));
  }
  WriteSlot(out.data(), slot, record_number);
}

// The index record of `recipe` without its slot pointers (left 0).
void EncodeIndexFields(const Recipe& recipe, std::span<std::uint8_t, kIndexRecordSize> out) {
  Zero(out);
  PutCountedText<kTitleWidth>(out, kTitleOffset, recipe.title);
  for (std::size_t k = 0; k < kMaxCategories; ++k) {
    const std::string_view category =
        k < recipe.categories.size() ? std::string_view(recipe.categories[k]) : "";
    PutCountedText<kCategoryWidth>(out, kFirstCategoryOffset + k * kCategoryStride, category);
  }
  const int yield = std::clamp(recipe.yield, kLowestInteger, kHighestInteger);
  const auto raw_yield = static_cast<std::uint16_t>(yield);
  out[kYieldOffset] = static_cast<std::uint8_t>(raw_yield & 0xFF);
  out[kYieldOffset + 1] = static_cast<std::uint8_t>(raw_yield >> 8);
  PutCountedText<kYieldUnitWidth>(out, kYieldUnitOffset, recipe.yield_unit);

  // The first "D" is at p; p <= 99 because ingredients <= 98, so the
  // direction range is exactly p .. 100 and holds 101 - p >= directions slots.
  const std::size_t first_direction_slot = std::max<std::size_t>(recipe.ingredients.size(), 1) + 1;
  const std::size_t ingredient_marks = std::min(first_direction_slot - 1, kSlotCount);
  std::uint8_t* const slot_map = out.subspan(kSlotMapOffset, kSlotCount).data();
  std::memset(slot_map, kIngredientMark, ingredient_marks);
  std::memset(slot_map + ingredient_marks, kDirectionMark, kSlotCount - ingredient_marks);
}

// Adds `base` to the record number a slot pointer holds.
void RebaseSlot(std::uint8_t* record, std::size_t slot, std::size_t base) {
  std::uint8_t* pointer = record + kSlotTableOffset + (slot - 1) * kSlotPointerSize;
  const std::size_t value = pointer[0] | (pointer[1] << 8) | (pointer[2] << 16);
  WriteSlot(record, slot, value + 1 + base);
}

// Appends `buffers` to the file at `path` in their order, with few calls,
// each of at most kMostBytesPerCall bytes (unless one buffer is larger):
// the host takes a large write slower per byte than a few smaller ones.
void AppendBuffers(FileSystem& files, const std::filesystem::path& path,
                   const std::vector<std::string>& buffers) {
  std::optional<File> file = files.Open(files.NameForCreate(path), OpenMode::kAppend);
  const std::span<const std::string> all(buffers);
  std::size_t first = 0;
  while (first < all.size()) {
    std::size_t end = first;
    std::size_t bytes = 0;
    while (end < all.size() && (end == first || bytes + all[end].size() <= kMostBytesPerCall)) {
      bytes += all[end++].size();
    }
    file->AppendAll(all.subspan(first, end - first));
    first = end;
  }
  // The disk writes while the next recipes are parsed: the sync at the end
  // of the import then waits for little.
  file->StartWriteback();
  file->Close();
}

void ThrowUnlessFits(const Recipe& recipe) {
  if (!RecipeFitsSlots(recipe)) {
    throw FatalError(kErrorSubscriptOutOfRange, "recipe does not fit the slots: " + recipe.title);
  }
}

}  // namespace

bool RecipeFitsSlots(const Recipe& recipe) {
  const std::size_t ingredients = recipe.ingredients.size();
  const std::size_t directions = recipe.directions.size();
  return ingredients <= kMaxIngredientLines && directions <= kMaxDirectionLines &&
         ingredients + directions <= kMaxRecipeLines;
}

namespace {

// EncodeMbfSingle, in this file so that the encoding of an ingredient
// record has it inline rather than as a call per line.
inline std::array<std::uint8_t, 4> MbfSingleOf(double value) {
  constexpr std::array<std::uint8_t, 4> kZero = {0, 0, 0, 0};
  if (std::isnan(value)) return kZero;
  const bool negative = std::signbit(value);
  // The largest MBF single is (2 - 2^-23) * 2^126; an IEEE single from 2^127
  // up has no MBF form. Checked on the double, before a conversion to float
  // that would be undefined for values beyond the float range.
  const std::array<std::uint8_t, 4> largest = {
      0xFF, 0xFF, static_cast<std::uint8_t>(negative ? 0xFF : 0x7F), 0xFF};
  if (std::fabs(value) >= std::ldexp(1.0, 127)) return largest;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
  const std::uint32_t ieee_exponent = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  // Zero and the subnormals are below the smallest MBF value.
  if (ieee_exponent == 0) return kZero;
  // IEEE (1 + M / 2^23) * 2^(e - 127) is MBF (1 + M / 2^23) * 2^(E - 129).
  const std::uint32_t mbf_exponent = ieee_exponent + 2;
  if (mbf_exponent > 0xFF) return largest;  // rounding reached 2^127
  return {static_cast<std::uint8_t>(fraction & 0xFF),
          static_cast<std::uint8_t>((fraction >> 8) & 0xFF),
          static_cast<std::uint8_t>(((fraction >> 16) & 0x7F) | (negative ? 0x80 : 0)),
          static_cast<std::uint8_t>(mbf_exponent)};
}

}  // namespace

std::array<std::uint8_t, 4> EncodeMbfSingle(double value) { return MbfSingleOf(value); }

void EncodeIndexRecord(const Recipe& recipe, std::size_t first_ingredient,
                       std::size_t first_direction, std::span<std::uint8_t, kIndexRecordSize> out) {
  ThrowUnlessFits(recipe);
  EncodeIndexFields(recipe, out);
  for (std::size_t i = 0; i < recipe.ingredients.size(); ++i) {
    PutSlot(out, 1 + i, first_ingredient + i);
  }
  for (std::size_t i = 0; i < recipe.directions.size(); ++i) {
    PutSlot(out, kSlotCount - i, first_direction + i);
  }
}

namespace {

// EncodeIngredient and EncodeDirection, inline in the loops of this file
// that encode a recipe's lines.
inline void PutIngredient(const Ingredient& ingredient,
                          std::span<std::uint8_t, kIngredientRecordSize> out) {
  Zero(out);
  const std::array<std::uint8_t, 4> mbf = MbfSingleOf(ingredient.quantity);
  out[kQuantityMantissaOffset] = mbf[0];
  out[kQuantityMantissaOffset + 1] = mbf[1];
  out[kQuantityMantissaOffset + 2] = mbf[2];
  out[kQuantityExponentOffset] = mbf[3];
  for (std::size_t i = 0; i < kUnitCodeWidth; ++i) {
    out[kUnitCodeOffset + i] =
        i < ingredient.unit.size() ? static_cast<std::uint8_t>(ingredient.unit[i]) : ' ';
  }
  PutCountedText<kIngredientTextWidth>(out, kIngredientTextOffset, ingredient.text);
}

inline void PutDirection(std::string_view text, std::span<std::uint8_t, kDirectionRecordSize> out) {
  // The counted text is the whole record.
  static_assert(kDirectionTextOffset == 0 && 1 + kDirectionTextWidth == kDirectionRecordSize);
  PutCountedText<kDirectionTextWidth>(out, kDirectionTextOffset, text);
}

}  // namespace

void EncodeIngredient(const Ingredient& ingredient,
                      std::span<std::uint8_t, kIngredientRecordSize> out) {
  PutIngredient(ingredient, out);
}

void EncodeDirection(std::string_view text, std::span<std::uint8_t, kDirectionRecordSize> out) {
  PutDirection(text, out);
}

void EncodeRecipe(const Recipe& recipe, EncodedRecipe& encoded) {
  ThrowUnlessFits(recipe);
  encoded.ingredients = recipe.ingredients.size();
  encoded.directions = recipe.directions.size();
  encoded.records.resize(kIndexRecordSize + encoded.ingredients * kIngredientRecordSize +
                         encoded.directions * kDirectionRecordSize);
  auto* next = reinterpret_cast<std::uint8_t*>(encoded.records.data());
  // The slot pointers are put when the recipe is appended.
  EncodeIndexFields(recipe, std::span<std::uint8_t, kIndexRecordSize>(next, kIndexRecordSize));
  next += kIndexRecordSize;
  for (const Ingredient& ingredient : recipe.ingredients) {
    PutIngredient(ingredient,
                  std::span<std::uint8_t, kIngredientRecordSize>(next, kIngredientRecordSize));
    next += kIngredientRecordSize;
  }
  for (const std::string& direction : recipe.directions) {
    PutDirection(direction,
                 std::span<std::uint8_t, kDirectionRecordSize>(next, kDirectionRecordSize));
    next += kDirectionRecordSize;
  }
}

void EncodedRecipeBatch::Clear() {
  index.clear();
  ingredients.clear();
  directions.clear();
  lines.clear();
  ingredient_count = 0;
  direction_count = 0;
}

void AddToBatch(const EncodedRecipe& recipe, EncodedRecipeBatch& batch) {
  const std::string_view records = recipe.records;
  const std::size_t index_start = batch.index.size();
  batch.index.append(records.substr(0, kIndexRecordSize));
  auto* index_record = reinterpret_cast<std::uint8_t*>(batch.index.data() + index_start);
  // Counted from the batch's first line records, which are record 1.
  for (std::size_t i = 0; i < recipe.ingredients; ++i) {
    WriteSlot(index_record, 1 + i, batch.ingredient_count + 1 + i);
  }
  for (std::size_t i = 0; i < recipe.directions; ++i) {
    WriteSlot(index_record, kSlotCount - i, batch.direction_count + 1 + i);
  }
  const std::size_t ingredient_bytes = recipe.ingredients * kIngredientRecordSize;
  batch.ingredients.append(records.substr(kIndexRecordSize, ingredient_bytes));
  batch.directions.append(records.substr(kIndexRecordSize + ingredient_bytes));
  batch.ingredient_count += recipe.ingredients;
  batch.direction_count += recipe.directions;
  batch.lines.push_back({static_cast<std::uint8_t>(recipe.ingredients),
                         static_cast<std::uint8_t>(recipe.directions)});
}

void AddToBatch(const Recipe& recipe, EncodedRecipeBatch& batch) {
  ThrowUnlessFits(recipe);
  const std::size_t ingredients = recipe.ingredients.size();
  const std::size_t directions = recipe.directions.size();
  const std::size_t index_start = batch.index.size();
  batch.index.resize(index_start + kIndexRecordSize);
  auto* index_record = reinterpret_cast<std::uint8_t*>(batch.index.data() + index_start);
  EncodeIndexFields(recipe,
                    std::span<std::uint8_t, kIndexRecordSize>(index_record, kIndexRecordSize));
  // Counted from the batch's first line records, which are record 1.
  for (std::size_t i = 0; i < ingredients; ++i) {
    WriteSlot(index_record, 1 + i, batch.ingredient_count + 1 + i);
  }
  for (std::size_t i = 0; i < directions; ++i) {
    WriteSlot(index_record, kSlotCount - i, batch.direction_count + 1 + i);
  }
  const std::size_t ingredient_start = batch.ingredients.size();
  batch.ingredients.resize(ingredient_start + ingredients * kIngredientRecordSize);
  auto* next = reinterpret_cast<std::uint8_t*>(batch.ingredients.data() + ingredient_start);
  for (const Ingredient& ingredient : recipe.ingredients) {
    PutIngredient(ingredient,
                  std::span<std::uint8_t, kIngredientRecordSize>(next, kIngredientRecordSize));
    next += kIngredientRecordSize;
  }
  const std::size_t direction_start = batch.directions.size();
  batch.directions.resize(direction_start + directions * kDirectionRecordSize);
  next = reinterpret_cast<std::uint8_t*>(batch.directions.data() + direction_start);
  for (const std::string& direction : recipe.directions) {
    PutDirection(direction,
                 std::span<std::uint8_t, kDirectionRecordSize>(next, kDirectionRecordSize));
    next += kDirectionRecordSize;
  }
  batch.ingredient_count += ingredients;
  batch.direction_count += directions;
  batch.lines.push_back(
      {static_cast<std::uint8_t>(ingredients), static_cast<std::uint8_t>(directions)});
}

DatabaseWriter::PendingFile DatabaseWriter::Prepare(const std::filesystem::path& path,
                                                    std::size_t record_size,
                                                    PartialRecord partial_record) {
  PendingFile file;
  file.path = files_.NameForCreate(path);
  file.record_size = record_size;
  const std::uintmax_t length = FileLength(files_, file.path);
  if (length == 0) {
    // Record 1 is never a recipe or a line: it is written as zero bytes.
    file.buffer.assign(record_size, '\0');
    file.next_record = 2;
  } else {
    const std::uintmax_t partial = length % record_size;
    if (partial != 0 && partial_record == PartialRecord::kCutOff) {
      // Part of an index record is part of a recipe that was never wholly
      // written; filled up it would read as a recipe.
      files_.Open(file.path, OpenMode::kCreateOrOpen)->Truncate(length - partial);
      file.next_record = static_cast<std::size_t>(length / record_size) + 1;
      return file;
    }
    if (partial != 0) file.buffer.assign(record_size - partial, '\0');
    file.next_record = static_cast<std::size_t>((length + record_size - 1) / record_size) + 1;
  }
  return file;
}

DatabaseWriter::DatabaseWriter(FileSystem& files, const std::filesystem::path& directory)
    : files_(files),
      index_(Prepare(directory / std::string(kIndexFileName), kIndexRecordSize,
                     PartialRecord::kCutOff)),
      ingredients_(Prepare(directory / std::string(kIngredientFileName), kIngredientRecordSize,
                           PartialRecord::kFillUp)),
      directions_(Prepare(directory / std::string(kDirectionFileName), kDirectionRecordSize,
                          PartialRecord::kFillUp)) {}

void DatabaseWriter::Append(const Recipe& recipe) {
  EncodeRecipe(recipe, encoded_);
  Append(encoded_);
}

void DatabaseWriter::Append(const EncodedRecipe& recipe) {
  const std::size_t ingredient_count = recipe.ingredients;
  const std::size_t direction_count = recipe.directions;
  if (ingredients_.next_record + ingredient_count > kMaxSlotRecordNumber + 1 ||
      directions_.next_record + direction_count > kMaxSlotRecordNumber + 1) {
    throw FatalError(kErrorOverflow, "too many lines for the slot pointers");
  }
  const std::string_view records = recipe.records;
  const std::size_t index_start = index_.buffer.size();
  index_.buffer.append(records.substr(0, kIndexRecordSize));
  // The record numbers were checked above.
  auto* index_record = reinterpret_cast<std::uint8_t*>(index_.buffer.data() + index_start);
  for (std::size_t i = 0; i < ingredient_count; ++i) {
    WriteSlot(index_record, 1 + i, ingredients_.next_record + i);
  }
  for (std::size_t i = 0; i < direction_count; ++i) {
    WriteSlot(index_record, kSlotCount - i, directions_.next_record + i);
  }
  const std::size_t ingredient_bytes = ingredient_count * kIngredientRecordSize;
  ingredients_.buffer.append(records.substr(kIndexRecordSize, ingredient_bytes));
  directions_.buffer.append(records.substr(kIndexRecordSize + ingredient_bytes));
  ingredients_.next_record += ingredient_count;
  directions_.next_record += direction_count;
  ++index_.next_record;
  ++recipes_appended_;
  WriteWhenLarge();
}

void DatabaseWriter::Append(EncodedRecipeBatch& batch) {
  if (batch.empty()) return;
  if (ingredients_.next_record + batch.ingredient_count > kMaxSlotRecordNumber + 1 ||
      directions_.next_record + batch.direction_count > kMaxSlotRecordNumber + 1) {
    throw FatalError(kErrorOverflow, "too many lines for the slot pointers");
  }
  // The batch's line records 1, 2, ... become the files' next ones.
  auto* index_record = reinterpret_cast<std::uint8_t*>(batch.index.data());
  for (const EncodedRecipeBatch::Lines& lines : batch.lines) {
    for (std::size_t i = 0; i < lines.ingredients; ++i) {
      RebaseSlot(index_record, 1 + i, ingredients_.next_record - 1);
    }
    for (std::size_t i = 0; i < lines.directions; ++i) {
      RebaseSlot(index_record, kSlotCount - i, directions_.next_record - 1);
    }
    index_record += kIndexRecordSize;
  }
  const std::pair<PendingFile*, std::string*> parts[] = {{&index_, &batch.index},
                                                         {&ingredients_, &batch.ingredients},
                                                         {&directions_, &batch.directions}};
  for (const auto& [file, bytes] : parts) {
    // The bytes appended recipe by recipe before the batch stay before it.
    if (!file->buffer.empty()) {
      queued_bytes_ += file->buffer.size();
      file->queued.push_back(std::move(file->buffer));
      file->buffer.clear();
    }
    if (bytes->empty()) continue;
    queued_bytes_ += bytes->size();
    file->queued.push_back(std::move(*bytes));
  }
  ingredients_.next_record += batch.ingredient_count;
  directions_.next_record += batch.direction_count;
  index_.next_record += batch.lines.size();
  recipes_appended_ += batch.lines.size();
  batch.Clear();
  for (std::string* bytes : {&batch.index, &batch.ingredients, &batch.directions}) {
    ReuseSpare(*bytes);
  }
  WriteWhenLarge();
}

void DatabaseWriter::ReuseSpare(std::string& buffer) {
  if (spare_.empty()) return;
  buffer.swap(spare_.back());
  spare_.pop_back();
}

void DatabaseWriter::WriteWhenLarge() {
  const std::size_t unwritten =
      queued_bytes_ + index_.buffer.size() + ingredients_.buffer.size() + directions_.buffer.size();
  if (unwritten < DatabaseWriter::kWriteThreshold) return;
  // While the write before is under way the records gather on, up to a
  // limit, rather than the importer waiting for it.
  if (unwritten < kMostUnwritten && write_.valid() &&
      write_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return;
  }
  StartWrite();
}

DatabaseWriter::~DatabaseWriter() {
  // A failure of the write under way is no longer anyone's to report.
  if (write_.valid()) write_.wait();
}

void DatabaseWriter::AwaitWrite() {
  if (write_.valid()) write_.get();
}

void DatabaseWriter::StartWrite() {
  AwaitWrite();
  // The buffers written last time serve the next batches, as few as they
  // need: memory given back and taken anew is slow to come by.
  constexpr std::size_t kMostSpare = 256;
  for (PendingFile* file : {&ingredients_, &directions_, &index_}) {
    for (std::string& written : file->writing) {
      if (spare_.size() == kMostSpare) break;
      written.clear();
      spare_.push_back(std::move(written));
    }
    TakeUnwritten(*file, file->writing);
  }
  queued_bytes_ = 0;
  write_ = write_thread_.Run([this] {
    // Lines first, so that no index record on disk refers to a missing line.
    for (const PendingFile* file : {&ingredients_, &directions_, &index_}) {
      if (!file->writing.empty()) AppendBuffers(files_, file->path, file->writing);
    }
  });
}

void DatabaseWriter::TakeUnwritten(PendingFile& file, std::vector<std::string>& out) {
  out.swap(file.queued);
  file.queued.clear();
  if (!file.buffer.empty()) {
    out.push_back(std::move(file.buffer));
    file.buffer.clear();
  }
}

void DatabaseWriter::Finish() {
  AwaitWrite();
  queued_bytes_ = 0;
  // Lines first, so that no index record on disk refers to a missing line.
  for (PendingFile* file : {&ingredients_, &directions_, &index_}) {
    std::vector<std::string> unwritten;
    TakeUnwritten(*file, unwritten);
    if (!unwritten.empty()) AppendBuffers(files_, file->path, unwritten);
  }
}

void AppendRecipes(FileSystem& files, const std::filesystem::path& directory,
                   const std::vector<Recipe>& recipes) {
  for (const Recipe& recipe : recipes) {
    if (!RecipeFitsSlots(recipe)) {
      throw FatalError(kErrorSubscriptOutOfRange, "recipe does not fit the slots: " + recipe.title);
    }
  }
  DatabaseWriter writer(files, directory);
  for (const Recipe& recipe : recipes) writer.Append(recipe);
  writer.Finish();
}

}  // namespace kobu
