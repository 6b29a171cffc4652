// The microdata walk over a web page's tree: every item it gives is a JSON
// object, its type a text or a list of texts, every property value a text,
// an item, or a list of them, and items nest no deeper than the walk's
// bound. The recipes the page reader makes of them fit a record.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/mealmaster_writer.h"
#include "fuzz_check.h"
#include "importer/html_text.h"
#include "importer/microdata.h"
#include "importer/web_recipe.h"

namespace {

void CheckItem(const nlohmann::json& item, std::size_t depth) {
  KOBU_FUZZ_CHECK(item.is_object());
  KOBU_FUZZ_CHECK(depth <= kobu::kMaxItemNesting);
  for (const auto& [name, value] : item.items()) {
    KOBU_FUZZ_CHECK(!name.empty());
    if (name == "@type") {
      KOBU_FUZZ_CHECK(value.is_string() || value.is_array());
      continue;
    }
    const auto check_value = [&](const nlohmann::json& entry) {
      KOBU_FUZZ_CHECK(entry.is_string() || entry.is_object());
      if (entry.is_object()) CheckItem(entry, depth + 1);
    };
    if (value.is_array()) {
      KOBU_FUZZ_CHECK(value.size() >= 2);  // one value is never a list
      for (const nlohmann::json& entry : value) check_value(entry);
    } else {
      check_value(value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kobu::fuzz::AsText(data, size);
  const kobu::HtmlPage page(input);
  const nlohmann::json items = kobu::MicrodataItems(page);
  KOBU_FUZZ_CHECK(items.is_array());
  for (const nlohmann::json& item : items) CheckItem(item, 1);

  const kobu::WebReadResult result = kobu::ReadWebPageRecipes(input);
  for (const kobu::WebRecipe& recipe : result.recipes) {
    KOBU_FUZZ_CHECK(kobu::RecipeFitsSlots(recipe.recipe));
    for (const kobu::Recipe& continuation : recipe.continuations) {
      KOBU_FUZZ_CHECK(kobu::RecipeFitsSlots(continuation));
    }
  }
  return 0;
}
