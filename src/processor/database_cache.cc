#include "processor/database_cache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "common/config.h"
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

void SearchColumn::EndGroup() { group_starts_.push_back(Offset(text_count())); }

void SearchColumn::ShrinkToFit() {
  buffer_.shrink_to_fit();
  text_starts_.shrink_to_fit();
  group_starts_.shrink_to_fit();
}

std::string_view SearchColumn::text(std::size_t i) const {
  const std::size_t start = text_starts_[i];
  return std::string_view(buffer_).substr(start, text_starts_[i + 1] - 1 - start);
}

std::size_t SearchColumn::GroupOfText(std::size_t t) const {
  // The last group starting at or before t; empty groups before it share
  // its start and are passed by.
  auto after = std::upper_bound(group_starts_.begin(), group_starts_.end() - 1, t);
  return static_cast<std::size_t>(after - group_starts_.begin()) - 1;
}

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
  const char* const begin = buffer_.data();
  const char* const end = begin + buffer_.size();
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  const char* from = begin;
  while (from < end) {
    const char* hit;
    if (needle.size() == 1) {
      hit = static_cast<const char*>(std::memchr(from, needle[0], static_cast<std::size_t>(end - from)));
      if (hit == nullptr) return;
    } else {
      hit = searcher(from, end).first;
      if (hit == end) return;
    }
    const std::size_t position = static_cast<std::size_t>(hit - begin);
    // The hit holds no separator, so it lies inside the text it starts in.
    auto after = std::upper_bound(text_starts_.begin(), text_starts_.end(), position);
    const std::size_t t = static_cast<std::size_t>(after - text_starts_.begin()) - 1;
    const std::size_t g = GroupOfText(t);
    if (!found(g)) return;
    // Each group is found once: go on with the next one.
    from = begin + text_starts_[group_starts_[g + 1]];
  }
}

SearchColumn IndexEntries(std::string_view index_content) {
  const std::string folded = FoldUpper(index_content);
  SearchColumn column;
  for (std::string_view line : SplitLines(folded)) {
    for (;;) {
      const std::size_t comma = line.find(',');
      column.Add(TrimBlanks(line.substr(0, comma)));
      column.EndGroup();
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
  }
  column.ShrinkToFit();
  return column;
}

const std::string* DatabaseFiles::IndexFile(std::string_view name) {
  if (auto it = index_files_.find(name); it != index_files_.end()) return &it->second;
  std::optional<std::string> content = ReadFileIfPresent(MapPath(directory_ + std::string(name)));
  if (!content || content->empty()) return nullptr;
  return &index_files_.emplace(std::string(name), std::move(*content)).first->second;
}

const SearchColumn* DatabaseFiles::TitleEntries() {
  if (title_entries_) return &*title_entries_;
  const std::string* content = IndexFile(kTitleIndexName);
  if (content == nullptr) return nullptr;
  title_entries_ = IndexEntries(*content);
  return &*title_entries_;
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
