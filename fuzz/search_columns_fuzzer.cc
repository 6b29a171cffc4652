// The search-columns file as the request processor reads it: any bytes are
// either no file, or columns whose every text lies within the file, whose
// groups are in order, and whose searches find only groups that testing the
// texts one at a time finds, in order, and exactly those when the column's
// index is the one built from it; such columns written again read back the
// same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/search_columns_file.h"
#include "common/trigram_index.h"
#include "fuzz_check.h"

namespace {

// The groups a plain test of each text finds for `needle`, as Search promises.
std::vector<std::size_t> GroupsByHand(const kobu::SearchColumn& column, std::string_view needle) {
  std::vector<std::size_t> groups;
  for (std::size_t g = 0; g < column.group_count(); ++g) {
    for (std::size_t t = column.first_text(g); t < column.first_text(g + 1); ++t) {
      const std::string_view text = column.text(t);
      if (!text.empty() && text.find(needle) != std::string_view::npos) {
        groups.push_back(g);
        break;
      }
    }
  }
  return groups;
}

// `sound`: the column's tables are sound, so that its index can be built
// again from it to be compared.
void CheckColumn(const kobu::SearchColumn& column, std::string_view bytes, bool sound) {
  KOBU_FUZZ_CHECK(column.first_text(0) == 0);
  KOBU_FUZZ_CHECK(column.first_text(column.group_count()) == column.text_count());
  for (std::size_t t = 0; t < column.text_count(); ++t) {
    const std::string_view text = column.text(t);
    KOBU_FUZZ_CHECK(text.data() >= bytes.data() &&
                    text.data() + text.size() <= bytes.data() + bytes.size());
  }
  // A damaged index loses groups at most; the index built from the column
  // loses none.
  const kobu::TrigramIndex* index = column.index();
  bool own_index = index == nullptr;
  if (sound && index != nullptr) {
    const kobu::TrigramIndexTables built = kobu::BuildTrigramIndex(column);
    own_index = std::equal(built.list_starts.begin(), built.list_starts.end(),
                           index->list_starts().begin(), index->list_starts().end()) &&
                built.lists == index->lists();
  }
  const auto agrees = [&](const std::vector<std::size_t>& found, std::string_view needle) {
    const std::vector<std::size_t> by_hand = GroupsByHand(column, needle);
    if (own_index) return found == by_hand;
    return std::is_sorted(found.begin(), found.end()) &&
           std::adjacent_find(found.begin(), found.end()) == found.end() &&
           std::includes(by_hand.begin(), by_hand.end(), found.begin(), found.end());
  };
  const std::string_view needles[] = {"E", "PIE", "", "\n", "PI", "E P", "PIE CRUST"};
  for (std::string_view needle : needles) {
    std::vector<std::size_t> found;
    column.Search(needle, [&](std::size_t g) {
      found.push_back(g);
      return true;
    });
    KOBU_FUZZ_CHECK(agrees(found, needle));
  }
  const auto hits = column.FindAll(needles, column.group_count() + 1, true, 2);
  for (std::size_t n = 0; n < std::size(needles); ++n) {
    KOBU_FUZZ_CHECK(agrees(hits[n].groups, needles[n]));
  }
}

std::vector<std::vector<std::string>> Groups(const kobu::SearchColumn& column) {
  std::vector<std::vector<std::string>> groups(column.group_count());
  for (std::size_t g = 0; g < column.group_count(); ++g) {
    for (std::size_t t = column.first_text(g); t < column.first_text(g + 1); ++t) {
      groups[g].emplace_back(column.text(t));
    }
  }
  return groups;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A mapping starts on a page: the file's bytes are given on a boundary of 8.
  std::vector<std::uint64_t> words((size + 7) / 8);
  if (size > 0) std::memcpy(words.data(), data, size);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(words.data()),
                                            size);
  const std::optional<kobu::SearchColumnsView> view = kobu::DecodeSearchColumns(bytes);
  if (!view) return 0;
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  KOBU_FUZZ_CHECK(view->recipes.titles().group_count() == view->recipes.size());
  KOBU_FUZZ_CHECK(view->recipes.categories().group_count() == view->recipes.size());
  // A part is searched once it is found shaped as columns; its tables
  // need not be sound for that.
  const bool recipes_shaped = kobu::PartIsShaped(*view, kobu::SearchColumnsPart::kRecipes);
  const bool entries_shaped = kobu::PartIsShaped(*view, kobu::SearchColumnsPart::kEntries);
  const bool recipes = kobu::PartIsSound(*view, kobu::SearchColumnsPart::kRecipes);
  const bool entries = kobu::PartIsSound(*view, kobu::SearchColumnsPart::kEntries);
  KOBU_FUZZ_CHECK(recipes_shaped || !recipes);
  KOBU_FUZZ_CHECK(entries_shaped || !entries);
  if (recipes_shaped) {
    CheckColumn(view->recipes.titles(), all, recipes);
    CheckColumn(view->recipes.categories(), all, recipes);
  }
  if (entries_shaped) CheckColumn(view->entries, all, entries);
  for (std::size_t i = 0; i < view->recipes.size(); ++i) {
    KOBU_FUZZ_CHECK(view->recipes.record_number(i) == view->recipes.record_number(0) + i);
  }
  if (!recipes || !entries) return 0;
  // Written again, the columns read back the same (when their record
  // numbers have a first one to follow on from).
  if (view->recipes.size() == 0) return 0;
  const std::string again = kobu::EncodeSearchColumns(view->sources, view->recipes, view->entries);
  std::vector<std::uint64_t> again_words((again.size() + 7) / 8);
  std::memcpy(again_words.data(), again.data(), again.size());
  const std::optional<kobu::SearchColumnsView> reread = kobu::DecodeSearchColumns(
      {reinterpret_cast<const std::uint8_t*>(again_words.data()), again.size()});
  KOBU_FUZZ_CHECK(reread);
  KOBU_FUZZ_CHECK(reread->sources == view->sources);
  KOBU_FUZZ_CHECK(Groups(reread->recipes.titles()) == Groups(view->recipes.titles()));
  KOBU_FUZZ_CHECK(Groups(reread->recipes.categories()) == Groups(view->recipes.categories()));
  KOBU_FUZZ_CHECK(Groups(reread->entries) == Groups(view->entries));
  return 0;
}
