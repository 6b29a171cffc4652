#include "processor/database_files.h"

#include <optional>

#include "common/index_entries.h"
#include "common/index_files.h"
#include "common/mealmaster_format.h"
#include "host/paths.h"

namespace kobu {

const std::string* DatabaseFiles::IndexFile(std::string_view name) {
  if (auto it = index_files_.find(name); it != index_files_.end()) return &it->second;
  std::optional<std::string> content =
      ReadIndexFileIfPresent(files_, MapPath(directory_ + std::string(name)));
  if (!content) return nullptr;
  return &index_files_.emplace(std::string(name), std::move(*content)).first->second;
}

const MappedSearchColumns* DatabaseFiles::SearchColumnsFile() {
  if (!search_columns_looked_for_) {
    search_columns_looked_for_ = true;
    search_columns_ = OpenSearchColumns(files_, MapPath(directory_));
  }
  return search_columns_.get();
}

const SearchColumn* DatabaseFiles::TitleEntries() {
  if (title_entries_) return &*title_entries_;
  // An empty title index is missing for the search, with the file or without.
  const MappedSearchColumns* mapped = SearchColumnsFile();
  if (mapped != nullptr && mapped->columns.sources.title_index_size > 0 &&
      PartIsShaped(mapped->columns, SearchColumnsPart::kEntries)) {
    title_entries_ = mapped->columns.entries;
    return &*title_entries_;
  }
  const std::string* content = IndexFile(kTitleIndexReadName);
  if (content == nullptr) return nullptr;
  title_entries_ = IndexEntries(*content);
  return &*title_entries_;
}

const RecipeColumns& DatabaseFiles::Recipes() {
  if (!recipes_ && SearchColumnsFile() != nullptr &&
      PartIsShaped(search_columns_->columns, SearchColumnsPart::kRecipes)) {
    recipes_ = search_columns_->columns.recipes;
  }
  if (!recipes_) {
    recipes_ = RecipeColumns::Load(files_, MapPath(directory_ + std::string(kIndexFileName)));
  }
  return *recipes_;
}

namespace {

// A noted ALL: or CAT: search that finds more entries than this is made
// again on its own when its request comes: its list is not kept.
constexpr std::size_t kKeptGroupLimit = 2048;

// Every group of `column` that Search(needle) finds.
std::vector<std::size_t> AllGroups(const SearchColumn& column, std::string_view needle) {
  std::vector<std::size_t> groups;
  column.Search(needle, [&](std::size_t group) {
    groups.push_back(group);
    return true;
  });
  return groups;
}

// Every group of `column` that each needle finds, or nothing for a needle
// that finds more than kKeptGroupLimit: such a list is not kept for later
// (a run of many such requests would hold them all at once).
std::vector<std::optional<std::vector<std::size_t>>> AllGroupsOfEach(
    const SearchColumn& column, std::span<const std::string_view> needles) {
  std::vector<SearchColumn::NeedleHits> hits = column.FindAll(needles, kKeptGroupLimit, false);
  std::vector<std::optional<std::vector<std::size_t>>> groups(needles.size());
  for (std::size_t n = 0; n < needles.size(); ++n) {
    if (!hits[n].more) groups[n] = std::move(hits[n].groups);
  }
  return groups;
}

std::vector<std::optional<TitleMatch>> TitleMatchesOfEach(
    const SearchColumn& titles, std::span<const std::string_view> wanted) {
  std::vector<TitleMatch> matches = FindTitles(titles, wanted);
  return std::vector<std::optional<TitleMatch>>(matches.begin(), matches.end());
}

}  // namespace

void DatabaseFiles::PlanSearch(SearchKind kind, std::string wanted) {
  switch (kind) {
    case SearchKind::kTitle:
      ++title_plan_.pending[std::move(wanted)];
      break;
    case SearchKind::kTitleEntry:
      ++entry_plan_.pending[std::move(wanted)];
      break;
    case SearchKind::kCategory:
      ++category_plan_.pending[std::move(wanted)];
      break;
  }
}

void DatabaseFiles::ClearPlannedSearches() {
  Clear(title_plan_);
  Clear(entry_plan_);
  Clear(category_plan_);
}

void DatabaseFiles::LetSearchedPagesGo() {
  // On a thread of its own: letting go of thousands of pages takes a few
  // milliseconds, and the pages read again meanwhile are only mapped again.
  if (search_columns_ != nullptr) {
    page_releaser_.Run([file = &search_columns_->file] { file->LetReadPagesGo(); });
  }
}

TitleMatch DatabaseFiles::FindRecipeTitle(std::string_view wanted) {
  const SearchColumn& titles = Recipes().titles();
  return TakeAnswer(
      title_plan_, wanted,
      [&](std::span<const std::string_view> texts) {
        std::vector<std::optional<TitleMatch>> matches = TitleMatchesOfEach(titles, texts);
        LetSearchedPagesGo();
        return matches;
      },
      [&](std::string_view text) { return FindTitle(titles, text); });
}

std::vector<std::size_t> DatabaseFiles::TitleEntriesContaining(std::string_view wanted) {
  const SearchColumn& entries = *TitleEntries();
  return TakeAnswer(
      entry_plan_, wanted,
      [&](std::span<const std::string_view> texts) {
        std::vector<std::optional<std::vector<std::size_t>>> groups =
            AllGroupsOfEach(entries, texts);
        LetSearchedPagesGo();
        return groups;
      },
      [&](std::string_view text) { return AllGroups(entries, text); });
}

std::vector<std::size_t> DatabaseFiles::RecipesInCategory(std::string_view wanted) {
  const SearchColumn& categories = Recipes().categories();
  return TakeAnswer(
      category_plan_, wanted,
      [&](std::span<const std::string_view> texts) {
        std::vector<std::optional<std::vector<std::size_t>>> groups =
            AllGroupsOfEach(categories, texts);
        LetSearchedPagesGo();
        return groups;
      },
      [&](std::string_view text) { return AllGroups(categories, text); });
}

std::optional<Recipe> DatabaseFiles::ReadRecipe(std::size_t number) {
  if (!recipe_reader_) recipe_reader_.emplace(files_, MapPath(directory_));
  return recipe_reader_->ReadWhole(number);
}

}  // namespace kobu
