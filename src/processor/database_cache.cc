#include "processor/database_cache.h"

#include <algorithm>
#include <bitset>
#include <functional>
#include <limits>
#include <thread>

#include "common/config.h"
#include "common/index_files.h"
#include "common/mealmaster_db.h"
#include "common/multi_pattern_search.h"
#include "common/ordered_work.h"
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
// The automaton of one pass has at most this many table entries (states,
// one per needle byte, times the distinct bytes of the needles), so that
// its table stays at 8 MB however many requests a run holds.
constexpr std::size_t kTableEntriesPerPass = std::size_t{1} << 21;
// A longer needle (a request line can be long) is searched on its own: by
// itself it could pass that size.
constexpr std::size_t kLongestSharedNeedle = 4096;
// A noted ALL: or CAT: search that finds more entries than this is made
// again on its own when its request comes: its list is not kept.
constexpr std::size_t kKeptGroupLimit = 2048;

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
  FoldUpperInPlace(buffer_.data() + start, text.size());
  buffer_ += kSeparator;
  text_starts_.push_back(Offset(buffer_.size()));
}

void SearchColumn::FoldAll() { FoldUpperInPlace(buffer_.data(), buffer_.size()); }

void SearchColumn::EndGroup() {
  if (one_text_per_group_ && text_count() != group_count_ + 1) {
    // The first group of another size: the table of group starts is needed
    // from now on, made for the groups of one text before it.
    one_text_per_group_ = false;
    group_starts_.resize(group_count_ + 1);
    for (std::size_t g = 0; g <= group_count_; ++g) group_starts_[g] = Offset(g);
  }
  ++group_count_;
  if (!one_text_per_group_) group_starts_.push_back(Offset(text_count()));
}

void SearchColumn::Reserve(std::size_t bytes, std::size_t texts, std::size_t groups) {
  buffer_.reserve(bytes);
  text_starts_.reserve(texts + 1);
  group_starts_.reserve(groups + 1);
}

void SearchColumn::Append(const SearchColumn& other) {
  const std::size_t byte_base = buffer_.size();
  const std::size_t text_base = text_count();
  buffer_.append(other.buffer_);
  for (std::size_t i = 1; i < other.text_starts_.size(); ++i) {
    text_starts_.push_back(Offset(byte_base + other.text_starts_[i]));
  }
  if (one_text_per_group_ && other.one_text_per_group_) {
    group_count_ += other.group_count_;
    return;
  }
  if (one_text_per_group_) {
    // The table of group starts is needed from now on (see EndGroup).
    one_text_per_group_ = false;
    group_starts_.resize(group_count_ + 1);
    for (std::size_t g = 0; g <= group_count_; ++g) group_starts_[g] = Offset(g);
  }
  for (std::size_t g = 1; g <= other.group_count_; ++g) {
    group_starts_.push_back(Offset(text_base + other.first_text(g)));
  }
  group_count_ += other.group_count_;
}

void SearchColumn::Clear() {
  buffer_.clear();
  text_starts_.assign(1, 0);
  one_text_per_group_ = true;
  group_count_ = 0;
  group_starts_.clear();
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
    t = first_text(g + 1);
    from = text_starts_[t];
    ++g;
  }
}

namespace {

// A piece of a column searched on a thread of its own holds at least this
// many bytes: below that, starting the thread costs more than it saves.
constexpr std::size_t kSmallestPiece = std::size_t{1} << 19;
constexpr std::size_t kMostPieces = 8;
// INDEX.MME is read in ranges of this many recipes, each on a thread, and
// this many records at a time (a small buffer each: they are many).
constexpr std::size_t kRecipesPerLoadPiece = 512;
constexpr std::size_t kRecordsPerLoadRead = 64;

std::size_t PiecesFor(std::size_t bytes) {
  const std::size_t processors = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(bytes / kSmallestPiece, 1, std::min(processors, kMostPieces));
}

}  // namespace

std::vector<SearchColumn::NeedleHits> SearchColumn::FindAll(
    std::span<const std::string_view> needles, std::size_t keep, bool want_equal,
    std::size_t pieces) const {
  std::vector<NeedleHits> result(needles.size());
  // The distinct needles that a pass over the buffer serves, each with the
  // needles it stands for; the rare others (empty, holding the separator or
  // very long) are searched one by one.
  std::vector<std::string_view> patterns;
  std::vector<std::vector<std::size_t>> users;
  std::map<std::string_view, std::size_t> pattern_of;
  for (std::size_t n = 0; n < needles.size(); ++n) {
    const std::string_view needle = needles[n];
    if (needle.empty() || needle.size() > kLongestSharedNeedle ||
        needle.find(kSeparator) != std::string_view::npos) {
      NeedleHits& hits = result[n];
      Search(needle, [&](std::size_t g) {
        if (want_equal && !hits.first_equal && !needle.empty() && text(first_text(g)) == needle) {
          hits.first_equal = g;
        }
        if (hits.groups.size() < keep) {
          hits.groups.push_back(g);
        } else {
          hits.more = true;
        }
        return !hits.more || (want_equal && !hits.first_equal && !needle.empty());
      });
      continue;
    }
    const auto [it, inserted] = pattern_of.emplace(needle, patterns.size());
    if (inserted) {
      patterns.push_back(needle);
      users.emplace_back();
    }
    users[it->second].push_back(n);
  }
  if (patterns.empty()) return result;
  if (pieces == 0) pieces = PiecesFor(buffer_.size());
  pieces = std::clamp<std::size_t>(pieces, 1, std::max<std::size_t>(group_count_, 1));
  // The pieces are searched on threads of their own; one piece on this one.
  OrderedWork work(pieces > 1 ? pieces : 0);
  for (std::size_t begin = 0; begin < patterns.size();) {
    std::size_t end = begin;
    std::size_t states = 1;
    std::bitset<256> bytes;
    while (end < patterns.size()) {
      std::bitset<256> with_next = bytes;
      for (char c : patterns[end]) with_next.set(static_cast<unsigned char>(c));
      const std::size_t states_with_next = states + patterns[end].size();
      if (end > begin && states_with_next * (with_next.count() + 1) > kTableEntriesPerPass) break;
      bytes = with_next;
      states = states_with_next;
      ++end;
    }
    const MultiPatternSearcher searcher(
        std::span<const std::string_view>(patterns).subspan(begin, end - begin));
    std::vector<std::vector<NeedleHits>> found(pieces);
    work.Run(
        pieces, pieces,
        [&](std::size_t i) {
          FindAllInPiece(searcher, end - begin, keep, want_equal, group_count_ * i / pieces,
                         group_count_ * (i + 1) / pieces, found[i]);
        },
        [](std::size_t) {});
    // The pieces in column order: the first groups kept, the first equal.
    for (std::size_t p = 0; p < end - begin; ++p) {
      NeedleHits merged;
      for (std::vector<NeedleHits>& piece : found) {
        NeedleHits& hits = piece[p];
        if (!merged.first_equal) merged.first_equal = hits.first_equal;
        for (std::size_t g : hits.groups) {
          if (merged.groups.size() < keep) {
            merged.groups.push_back(g);
          } else {
            merged.more = true;
          }
        }
        merged.more = merged.more || hits.more;
      }
      for (std::size_t n : users[begin + p]) result[n] = merged;
    }
    begin = end;
  }
  return result;
}

void SearchColumn::FindAllInPiece(const MultiPatternSearcher& searcher, std::size_t pattern_count,
                                  std::size_t keep, bool want_equal, std::size_t first_group,
                                  std::size_t end_group, std::vector<NeedleHits>& hits) const {
  hits.assign(pattern_count, NeedleHits());
  if (first_group >= end_group) return;
  const std::size_t piece_start = text_starts_[first_text(first_group)];
  const std::size_t piece_end = text_starts_[first_text(end_group)];
  const std::string_view piece =
      std::string_view(buffer_).substr(piece_start, piece_end - piece_start);
  constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> last_group(pattern_count, kNoGroup);
  // A pattern is done in this piece once it holds more than `keep` groups
  // and, when asked, its first equal one.
  std::size_t live_patterns = pattern_count;
  std::size_t t = first_text(first_group);  // the text of the last hit, or one before it
  std::size_t g = first_group;              // the group of text t, or one before it
  // The piece starts at a text's start, where the automaton is at its start
  // state anyway (the separator is in no pattern).
  searcher.Scan(piece, [&](std::size_t p, std::size_t piece_offset) {
    NeedleHits& found = hits[p];
    const bool equal_done = !want_equal || found.first_equal;
    if (found.more && equal_done) return true;
    const std::size_t end = piece_start + piece_offset;
    // No pattern holds the separator, so a hit lies inside one text; ends
    // come in ascending order.
    t = LastAtOrBelow(text_starts_, t, end - 1);
    g = one_text_per_group_ ? t : LastAtOrBelow(group_starts_, g, t);
    if (last_group[p] == g) return true;  // each group once
    if (!equal_done) {
      const std::size_t start = end - searcher.pattern_length(p);
      if (start == text_starts_[t] && end + 1 == text_starts_[t + 1] && t == first_text(g)) {
        found.first_equal = g;
      }
    }
    if (!found.more) {
      last_group[p] = g;
      if (found.groups.size() < keep) {
        found.groups.push_back(g);
      } else {
        found.more = true;
      }
    }
    if (found.more && (!want_equal || found.first_equal)) --live_patterns;
    return live_patterns > 0;
  });
}

namespace {

// One group found by a GET: search; false when the search is done.
bool TakeTitle(TitleMatch& match, const SearchColumn& titles, std::string_view wanted,
               std::size_t group) {
  if (!match.first_containing) match.first_containing = group;
  if (wanted.empty() || titles.text(titles.first_text(group)) != wanted) return true;
  match.first_equal = group;
  return false;
}

}  // namespace

TitleMatch FindTitle(const SearchColumn& titles, std::string_view wanted) {
  TitleMatch match;
  titles.Search(wanted, [&](std::size_t group) { return TakeTitle(match, titles, wanted, group); });
  return match;
}

std::vector<TitleMatch> FindTitles(const SearchColumn& titles,
                                   std::span<const std::string_view> wanted) {
  const std::vector<SearchColumn::NeedleHits> hits = titles.FindAll(wanted, 1, true);
  std::vector<TitleMatch> matches(wanted.size());
  for (std::size_t n = 0; n < wanted.size(); ++n) {
    if (!hits[n].groups.empty()) matches[n].first_containing = hits[n].groups.front();
    matches[n].first_equal = hits[n].first_equal;
  }
  return matches;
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
      column.Add(TrimBlanks(line.substr(0, comma)));
      column.EndGroup();
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
  }
  column.FoldAll();
  return column;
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
      record_numbers_.push_back(Offset(first_record_number_ + i));
    }
  }
  if (size_ == 0) first_record_number_ = record_number;
  if (!consecutive_) record_numbers_.push_back(Offset(record_number));
  ++size_;
}

void RecipeColumns::Reserve(std::size_t count) {
  // At most a whole title and five whole categories per recipe, each with its
  // separator; a title is trimmed, so most of this room is never touched.
  titles_.Reserve(count * (kTitleWidth + 1), count, count);
  categories_.Reserve(count * kMaxCategories * (kCategoryWidth + 1), count * kMaxCategories, count);
}

void RecipeColumns::LoadRange(const RecordFile& index, std::size_t first, std::size_t end) {
  ForEachRecipeRecordIn(index, first, end, kRecordsPerLoadRead,
                        [&](std::size_t number, std::span<const std::uint8_t> record) {
                          const IndexRecordTexts texts = DecodeIndexTexts(record);
                          AddAsStored(number, texts.title,
                                      std::span(texts.categories).first(texts.category_count));
                        });
  titles_.FoldAll();
  categories_.FoldAll();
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
  const std::size_t processors = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t threads = std::min({processors, kMostPieces, pieces});
  if (threads <= 1) {
    recipes.LoadRange(*index, first, end);
    return recipes;
  }
  // A large file is read in ranges on several threads, each into a slot of
  // its own, and the slots are appended in record order; the few slots are
  // used again, so the columns are held once and a few ranges beside them.
  const std::size_t window = threads + 2;
  std::vector<RecipeColumns> slots(window);
  OrderedWork work(threads);
  work.Run(
      pieces, window,
      [&](std::size_t i) {
        RecipeColumns& slot = slots[i % window];
        const std::size_t from = first + i * kRecipesPerLoadPiece;
        slot.Reserve(kRecipesPerLoadPiece);
        slot.LoadRange(*index, from, std::min(end, from + kRecipesPerLoadPiece));
      },
      [&](std::size_t i) {
        RecipeColumns& slot = slots[i % window];
        recipes.Append(slot);
        slot.Clear();
      });
  return recipes;
}

const std::string* DatabaseFiles::IndexFile(std::string_view name) {
  if (auto it = index_files_.find(name); it != index_files_.end()) return &it->second;
  std::optional<std::string> content =
      ReadIndexFileIfPresent(files_, MapPath(directory_ + std::string(name)));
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
    recipes_ = RecipeColumns::Load(files_, MapPath(directory_ + std::string(kIndexFileName)));
  }
  return *recipes_;
}

namespace {

// The answer to `wanted` from the plan: at the first request, every noted
// search in one pass (`search_all`); a search not noted, or whose answer was
// not kept, on its own (`search_one`). An answer is kept until the last
// request noted for it.
template <typename Answer, typename SearchAll, typename SearchOne>
Answer TakeAnswer(SearchPlan<Answer>& plan, std::string_view wanted, SearchAll search_all,
                  SearchOne search_one) {
  if (!plan.answered && !plan.pending.empty()) {
    std::vector<std::string_view> texts;
    for (const auto& [text, uses] : plan.pending) texts.push_back(text);
    std::vector<std::optional<Answer>> answers =
        search_all(std::span<const std::string_view>(texts));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      plan.answers.emplace(std::string(texts[i]), std::move(answers[i]));
    }
    plan.answered = true;
  }
  const auto pending = plan.pending.find(wanted);
  const auto answer = plan.answers.find(wanted);
  if (pending == plan.pending.end() || answer == plan.answers.end()) return search_one(wanted);
  std::optional<Answer> taken;
  if (--pending->second > 0) {
    taken = answer->second;
  } else {
    taken = std::move(answer->second);
    plan.answers.erase(answer);
    plan.pending.erase(pending);
  }
  return taken ? std::move(*taken) : search_one(wanted);
}

template <typename Answer>
void Clear(SearchPlan<Answer>& plan) {
  plan = SearchPlan<Answer>();
}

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

TitleMatch DatabaseFiles::FindRecipeTitle(std::string_view wanted) {
  const SearchColumn& titles = Recipes().titles();
  return TakeAnswer(
      title_plan_, wanted,
      [&](std::span<const std::string_view> texts) { return TitleMatchesOfEach(titles, texts); },
      [&](std::string_view text) { return FindTitle(titles, text); });
}

std::vector<std::size_t> DatabaseFiles::TitleEntriesContaining(std::string_view wanted) {
  const SearchColumn& entries = *TitleEntries();
  return TakeAnswer(
      entry_plan_, wanted,
      [&](std::span<const std::string_view> texts) { return AllGroupsOfEach(entries, texts); },
      [&](std::string_view text) { return AllGroups(entries, text); });
}

std::vector<std::size_t> DatabaseFiles::RecipesInCategory(std::string_view wanted) {
  const SearchColumn& categories = Recipes().categories();
  return TakeAnswer(
      category_plan_, wanted,
      [&](std::span<const std::string_view> texts) { return AllGroupsOfEach(categories, texts); },
      [&](std::string_view text) { return AllGroups(categories, text); });
}

Recipe DatabaseFiles::ReadRecipe(std::size_t number) {
  if (!recipe_reader_) recipe_reader_.emplace(files_, MapPath(directory_));
  return recipe_reader_->Read(number);
}

void DatabaseCache::ClearPlannedSearches() {
  for (auto& [directory, files] : databases_) files->ClearPlannedSearches();
}

DatabaseFiles& DatabaseCache::For(const std::string& directory) {
  auto it = databases_.find(directory);
  if (it == databases_.end()) {
    it = databases_.emplace(directory, std::make_unique<DatabaseFiles>(files_, directory)).first;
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
