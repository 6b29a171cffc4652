#include "support/recipe_corpus.h"

#include <cstdlib>
#include <string_view>

namespace kobu::testing {

std::filesystem::path RecipeCorpusDirectory() {
  // The build leaves the name empty when it found no shared folder; the
  // folder is then named where a clone expects it.
  const std::string_view shared = KOBU_SHARED_DIR;
  if (shared.empty()) return std::filesystem::path(KOBU_SOURCE_DIR) / ".." / "shared" / "recipes";
  return std::filesystem::path(shared) / "recipes";
}

std::optional<std::string> MissingRecipeCorpus() {
  const std::filesystem::path directory = RecipeCorpusDirectory();
  if (std::filesystem::is_directory(directory)) return std::nullopt;
  return "the recipe corpus folder " + directory.string() +
         " is absent (the shared recipes/ folder beside the project)";
}

bool RecipeCorpusRequired() {
  const char* value = std::getenv("KOBU_REQUIRE_CORPUS");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace kobu::testing
