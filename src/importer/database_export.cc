#include "importer/database_export.h"

#include "common/mealmaster_db.h"
#include "common/mealmaster_export.h"
#include "common/mealmaster_format.h"
#include "common/text.h"

namespace kobu {
namespace {

constexpr std::size_t kWriteSize = std::size_t{4} << 20;

}  // namespace

std::string ExportedRecipeText(const Recipe& recipe, const LocalDateTime& today) {
  return ExportWorkFileText(ExportLines(recipe), GatewayPrefix::kNo, today) + std::string(kCrLf);
}

std::size_t ExportDatabase(const std::filesystem::path& directory, const LocalDateTime& today,
                           const std::function<void(std::string_view)>& write) {
  const std::filesystem::path index = directory / kIndexFileName;
  std::string pending;
  std::size_t count = 0;
  const std::size_t last = RecipeRecordCount(index);
  for (std::size_t number = 2; number <= last; ++number) {
    pending += ExportedRecipeText(ReadRecipe(directory, number), today);
    ++count;
    if (pending.size() >= kWriteSize) {
      write(pending);
      pending.clear();
    }
  }
  if (!pending.empty()) write(pending);
  return count;
}

}  // namespace kobu
