#include "processor/database_cache.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "common/config.h"
#include "common/index_files.h"
#include "common/mealmaster_db.h"
#include "common/recipe.h"
#include "common/substring_search.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/run_state.h"

namespace kobu {

namespace {

// Ends every text of a column. A needle without it can only match inside
// one text; the needle of a request never holds one (requests are lines).
constexpr char kSeparator = '\n';
constexpr int kErrorOutOfMemory = 7;

std::uint32_t Offset(std::size_t value) {
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    throw FatalError(kErrorOutOfMemory, "search column above 4 GiB");
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

void SearchColumn::Add(std::string_view text) {
  buffer_.append(text);
  buffer_ += kSeparator;
  text_starts_.push_back(Offset(buffer_.size()));
}

void SearchColumn::AddFolded(std::string_view text) {
  const std::size_t start = buffer_.size();
  buffer_.append(text);
  for (std::size_t i = start; i < buffer_.size(); ++i) buffer_[i] = FoldUpper(buffer_[i]);
  buffer_ += kSeparator;
  text_starts_.push_back(Offset(buffer_.size()));
}

void SearchColumn::EndGroup() {
  if (text_count() != group_starts_.back() + std::size_t{1}) one_text_per_group_ = false;
  group_starts_.push_back(Offset(text_count()));
}

void SearchColumn::Reserve(std::size_t bytes, std::size_t texts, std::size_t groups) {
  buffer_.reserve(bytes);
  text_starts_.reserve(texts + 1);
  group_starts_.reserve(groups + 1);
}

std::string_view SearchColumn::text(std::size_t i) const {
  const std::size_t start = text_starts_[i];
  return std::string_view(buffer_).substr(start, text_starts_[i + 1] - 1 - start);
}

namespace {

// The index of the last element of `starts` (ascending) that is at or below
// `value`, looking forward from `from`, which is at or below it already:
// galloping steps, then a binary search, so a run of hits close together
// costs little and a far jump a logarithm.
std::size_t LastAtOrBelow(const std::vector<std::uint32_t>& starts, std::size_t from,
                          std::size_t value) {
  std::size_t low = from;
  std::size_t step = 1;
  while (low + step < starts.size() && starts[low + step] <= value) {
    low += step;
    step *= 2;
  }
  const std::size_t high = std::min(low + step, starts.size());
  auto after = std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(low),
                                starts.begin() + static_cast<std::ptrdiff_t>(high), value);
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

}  // namespace

void SearchColumn::Search(std::string_view needle,
                          const std::function<bool(std::size_t)>& found) const {
  const std::size_t groups = group_count();
  if (needle.empty() || needle.find(kSeparator) != std::string_view::npos) {
    // Text by text: the rare needles a buffer-wide search would get wrong.
    for (std::size_t g = 0; g < groups; ++g) {
      for (std::size_t t = first_text(g); t < first_text(g + 1); ++t) {
        const std::string_view candidate = text(t);
        if (!candidate.empty() && candidate.find(needle) != std::string_view::npos) {
          if (!found(g)) return;
          break;
        }
      }
    }
    return;
  }
  const std::string_view buffer(buffer_);
  const SubstringSearcher searcher(needle);
  std::size_t from = 0;
  std::size_t t = 0;  // the text that `from` lies in, or one before it
  std::size_t g = 0;  // the group of text t, or one before it
  while (from < buffer.size()) {
    const std::size_t position = searcher.Find(buffer, from);
    if (position == std::string_view::npos) return;
    // The hit holds no separator, so it lies inside the text it starts in.
    t = LastAtOrBelow(text_starts_, t, position);
    // The last group starting at or before t; empty groups before it share
    // its start and are passed by.
    g = one_text_per_group_ ? t : LastAtOrBelow(group_starts_, g, t);
    if (!found(g)) return;
    // Each group is found once: go on with the next one.
    t = group_starts_[g + 1];
    from = text_starts_[t];
    ++g;
  }
}

SearchColumn IndexEntries(std::string_view index_content) {
  // Every entry ends at a "," or a line end, and its separator takes the
  // place of that byte: the column is never larger than the file.
  const std::size_t ends =
      static_cast<std::size_t>(std::count(index_content.begin(), index_content.end(), ',') +
                               std::count(index_content.begin(), index_content.end(), '\n')) +
      1;
  SearchColumn column;
  column.Reserve(index_content.size() + 1, ends, ends);
  for (std::string_view line : SplitLines(index_content)) {
    for (;;) {
      const std::size_t comma = line.find(',');
      column.AddFolded(TrimBlanks(line.substr(0, comma)));
      column.EndGroup();
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
  }
  return column;
}

void RecipeColumns::Add(std::size_t record_number, std::string_view title,
                        const std::vector<std::string_view>& categories) {
  titles_.AddFolded(TrimBlanks(title));
  titles_.EndGroup();
  for (std::string_view category : categories) categories_.AddFolded(category);
  categories_.EndGroup();
  record_numbers_.push_back(Offset(record_number));
}

RecipeColumns RecipeColumns::Load(const std::filesystem::path& index_file) {
  RecipeColumns recipes;
  const std::size_t records = RecipeRecordCount(index_file);
  const std::size_t count = records > 1 ? records - 1 : 0;
  // At most a whole title and five whole categories per recipe, each with its
  // separator; a title is trimmed, so most of this room is never touched.
  recipes.titles_.Reserve(count * (kTitleWidth + 1), count, count);
  recipes.categories_.Reserve(count * kMaxCategories * (kCategoryWidth + 1),
                              count * kMaxCategories, count);
  recipes.record_numbers_.reserve(count);
  std::vector<std::string_view> categories;
  ForEachRecipeRecord(index_file, [&](std::size_t number, std::span<const std::uint8_t> record) {
    const IndexRecordTexts texts = DecodeIndexTexts(record);
    categories.assign(texts.categories.begin(),
                      texts.categories.begin() + static_cast<std::ptrdiff_t>(texts.category_count));
    recipes.Add(number, texts.title, categories);
  });
  return recipes;
}

const std::string* DatabaseFiles::IndexFile(std::string_view name) {
  if (auto it = index_files_.find(name); it != index_files_.end()) return &it->second;
  std::optional<std::string> content =
      ReadIndexFileIfPresent(MapPath(directory_ + std::string(name)));
  if (!content) return nullptr;
  return &index_files_.emplace(std::string(name), std::move(*content)).first->second;
}

const SearchColumn* DatabaseFiles::TitleEntries() {
  if (title_entries_) return &*title_entries_;
  const std::string* content = IndexFile(kTitleIndexReadName);
  if (content == nullptr) return nullptr;
  title_entries_ = IndexEntries(*content);
  return &*title_entries_;
}

const RecipeColumns& DatabaseFiles::Recipes() {
  if (!recipes_) {
    recipes_ = RecipeColumns::Load(MapPath(directory_ + std::string(kIndexFileName)));
  }
  return *recipes_;
}

DatabaseFiles& DatabaseCache::For(const std::string& directory) {
  auto it = databases_.find(directory);
  if (it == databases_.end()) {
    it = databases_.emplace(directory, std::make_unique<DatabaseFiles>(directory)).first;
  }
  return *it->second;
}

DatabaseFiles& SelectedDatabaseFiles(RunState& run) {
  return run.database_cache.For(run.selected.directory);
}

const std::string& CurrentDatabaseName(const RunState& run) {
  const int row = ConfigNumber(run.current_database);
  if (row < 1 || row > static_cast<int>(run.config.databases.size())) {
    throw FatalError(kErrorSubscriptOutOfRange, "database " + run.current_database);
  }
  return run.config.databases[static_cast<std::size_t>(row - 1)].name;
}

}  // namespace kobu
