#include "common/recipe_columns.h"

#include <algorithm>

#include "common/mealmaster_db.h"
#include "common/mealmaster_format.h"
#include "common/ordered_work.h"
#include "common/text.h"
#include "host/usable_cpus.h"

namespace kobu {

namespace {

// INDEX.MME is read in ranges of this many recipes, each on a thread, and
// this many records at a time (a small buffer each: they are many).
constexpr std::size_t kRecipesPerLoadPiece = 512;
constexpr std::size_t kRecordsPerLoadRead = 64;

}  // namespace

RecipeColumns RecipeColumns::Over(SearchColumn titles, SearchColumn categories,
                                  std::size_t first_record_number) {
  RecipeColumns recipes;
  recipes.size_ = titles.group_count();
  recipes.first_record_number_ = first_record_number;
  recipes.titles_ = std::move(titles);
  recipes.categories_ = std::move(categories);
  return recipes;
}

void RecipeColumns::Add(std::size_t record_number, std::string_view title,
                        const std::vector<std::string_view>& categories) {
  titles_.AddFolded(TrimBlanks(title));
  titles_.EndGroup();
  for (std::string_view category : categories) categories_.AddFolded(category);
  categories_.EndGroup();
  AddRecordNumber(record_number);
}

void RecipeColumns::AddAsStored(std::size_t record_number, std::string_view title,
                                std::span<const std::string_view> categories) {
  titles_.Add(TrimBlanks(title));
  titles_.EndGroup();
  for (std::string_view category : categories) categories_.Add(category);
  categories_.EndGroup();
  AddRecordNumber(record_number);
}

void RecipeColumns::AddRecordNumber(std::size_t record_number) {
  if (consecutive_ && size_ > 0 && record_number != first_record_number_ + size_) {
    consecutive_ = false;
    record_numbers_.reserve(size_ + 1);
    for (std::size_t i = 0; i < size_; ++i) {
      record_numbers_.push_back(ColumnOffset(first_record_number_ + i));
    }
  }
  if (size_ == 0) first_record_number_ = record_number;
  if (!consecutive_) record_numbers_.push_back(ColumnOffset(record_number));
  ++size_;
}

void RecipeColumns::Reserve(std::size_t count) {
  // At most a whole title and five whole categories per recipe, each with its
  // separator; a title is trimmed, so most of this room is never touched.
  titles_.Reserve(count * (kTitleWidth + 1), count, count);
  categories_.Reserve(count * kMaxCategories * (kCategoryWidth + 1), count * kMaxCategories, count);
}

RecipeColumns RecipeColumns::WithRoomFor(std::size_t count) {
  RecipeColumns recipes;
  recipes.Reserve(count);
  return recipes;
}

void RecipeColumns::FoldAll() {
  titles_.FoldAll();
  categories_.FoldAll();
}

void RecipeColumns::LoadRange(const RecordFile& index, std::size_t first, std::size_t end) {
  ForEachRecipeRecordIn(index, first, end, kRecordsPerLoadRead,
                        [&](std::size_t number, std::span<const std::uint8_t> record) {
                          AddStored(number, DecodeIndexTexts(record));
                        });
  FoldAll();
}

void RecipeColumns::Append(const RecipeColumns& other) {
  if (other.size_ == 0) return;
  if (consecutive_ && other.consecutive_ &&
      (size_ == 0 || other.first_record_number_ == first_record_number_ + size_)) {
    if (size_ == 0) first_record_number_ = other.first_record_number_;
    size_ += other.size_;
  } else {
    for (std::size_t i = 0; i < other.size_; ++i) AddRecordNumber(other.record_number(i));
  }
  titles_.Append(other.titles_);
  categories_.Append(other.categories_);
}

void RecipeColumns::Clear() {
  titles_.Clear();
  categories_.Clear();
  size_ = 0;
  consecutive_ = true;
  first_record_number_ = 0;
  record_numbers_.clear();
}

RecipeColumns RecipeColumns::Load(FileSystem& files, const std::filesystem::path& index_file) {
  RecipeColumns recipes;
  std::optional<RecordFile> index = RecordFile::OpenIfPresent(files, index_file, kIndexRecordSize);
  if (!index || index->record_count() < 2) return recipes;
  // Record 1 is never a recipe.
  const std::size_t first = 2;
  const std::size_t end = index->record_count() + 1;
  recipes.Reserve(end - first);
  const std::size_t pieces = (end - first + kRecipesPerLoadPiece - 1) / kRecipesPerLoadPiece;
  const std::size_t processors = UsableCpuCount();
  const std::size_t threads = std::min({processors, kMostColumnPieces, pieces});
  if (threads <= 1) {
    recipes.LoadRange(*index, first, end);
    return recipes;
  }
  // A large file is read in ranges on several threads, each into a slot of
  // its own, and the slots are appended in record order; the few slots are
  // used again, so the columns are held once and a few ranges beside them.
  OrderedWork work(threads);
  RunInSlots<RecipeColumns>(
      work, pieces,
      [&](std::size_t i, RecipeColumns& slot) {
        const std::size_t from = first + i * kRecipesPerLoadPiece;
        slot.Reserve(kRecipesPerLoadPiece);
        slot.LoadRange(*index, from, std::min(end, from + kRecipesPerLoadPiece));
      },
      [&](std::size_t, RecipeColumns& slot) {
        recipes.Append(slot);
        slot.Clear();
      });
  return recipes;
}

}  // namespace kobu
