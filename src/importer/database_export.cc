#include "importer/database_export.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "common/mealmaster_db.h"
#include "common/mealmaster_export.h"
#include "common/mealmaster_format.h"
#include "common/record_file.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "importer/mealmaster_text.h"

namespace kobu {
namespace {

constexpr std::size_t kWriteSize = std::size_t{4} << 20;
// Records read at once at most: a recipe has at most 100 lines.
constexpr std::size_t kMaxRun = kSlotCount;

// A line file of the database, opened once for the whole export (not once
// per recipe, as ReadRecipe does). A recipe's lines are read in runs of
// consecutive records, as the writer stores them, so that a line costs no
// read of its own. A record past the end of the file is skipped, as
// ReadRecipe skips it.
class LineFile {
 public:
  LineFile(FileSystem& files, const std::filesystem::path& path, std::size_t record_size)
      : path_(path), file_(RecordFile::OpenIfPresent(files, path, record_size)) {}

  template <typename Decode>
  void Read(const std::vector<std::size_t>& numbers, Decode decode) {
    if (numbers.empty()) return;
    // A recipe that has lines in a missing file fails, as with ReadRecipe.
    if (!file_) throw FatalError(kErrorFileNotFound, path_.string(), path_.string());
    const std::size_t size = file_->record_size();
    for (std::size_t i = 0; i < numbers.size();) {
      std::size_t run = 1;
      while (i + run < numbers.size() && run < kMaxRun && numbers[i + run] == numbers[i] + run) {
        ++run;
      }
      buffer_.resize(run * size);
      const std::size_t got = file_->ReadRun(numbers[i], buffer_);
      for (std::size_t k = 0; k < got && k < run; ++k) {
        decode(std::span<const std::uint8_t>(buffer_).subspan(k * size, size));
      }
      i += run;
    }
  }

 private:
  std::filesystem::path path_;
  std::optional<RecordFile> file_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

std::string ExactQuantityText(double quantity) {
  const float wanted = static_cast<float>(quantity);
  const auto reads_back = [&](const std::string& text) {
    return std::bit_cast<std::uint32_t>(static_cast<float>(ParseQuantity(text))) ==
           std::bit_cast<std::uint32_t>(wanted);
  };
  constexpr std::size_t kQuantityWidth = 7;
  std::string shown = QuantityText(wanted);
  if (shown.size() <= kQuantityWidth && reads_back(shown)) return shown;
  const double whole = std::floor(static_cast<double>(wanted));
  const double fraction = static_cast<double>(wanted) - whole;
  char number[64];
  std::snprintf(number, sizeof number, "%.0f", whole);
  const std::string whole_text = whole == 0 ? std::string() : std::string(number);
  if (fraction == 0 && !whole_text.empty()) return whole_text;
  // A float has at most 9 significant digits that matter; its smallest
  // fractions need more decimals than that, up to the format's limit.
  for (int decimals = 1; decimals <= 60; ++decimals) {
    if (decimals == 3) continue;
    std::snprintf(number, sizeof number, "%.*f", decimals, fraction);
    if (number[0] != '0') continue;  // rounded up to 1
    const std::string text = whole_text + (number + 1);
    if (reads_back(text)) return text;
  }
  return shown;
}

std::string ExportedRecipeText(const Recipe& recipe, const LocalDateTime& today) {
  return ExportWorkFileText(ExportLines(recipe, ExactQuantityText), GatewayPrefix::kNo, today) +
         std::string(kCrLf);
}

std::size_t ExportDatabase(FileSystem& files, const std::filesystem::path& directory,
                           const LocalDateTime& today,
                           const std::function<void(std::string_view)>& emit) {
  LineFile ingredients(files, directory / kIngredientFileName, kIngredientRecordSize);
  LineFile directions(files, directory / kDirectionFileName, kDirectionRecordSize);
  std::string pending;
  std::size_t count = 0;
  ForEachRecipeRecord(
      files, directory / kIndexFileName, [&](std::size_t, std::span<const std::uint8_t> bytes) {
        const RecipeIndexRecord index = DecodeIndexRecord(bytes);
        Recipe recipe;
        recipe.title = index.title;
        recipe.categories = index.categories;
        recipe.yield = index.yield;
        recipe.yield_unit = index.yield_unit;
        ingredients.Read(IngredientSlots(index), [&](auto record) {
          recipe.ingredients.push_back(DecodeIngredient(record));
        });
        directions.Read(DirectionSlots(index),
                        [&](auto record) { recipe.directions.push_back(DecodeDirection(record)); });
        pending += ExportedRecipeText(recipe, today);
        ++count;
        if (pending.size() >= kWriteSize) {
          emit(pending);
          pending.clear();
        }
      });
  if (!pending.empty()) emit(pending);
  return count;
}

}  // namespace kobu
