#include "common/search_column.h"

#include <algorithm>
#include <bitset>
#include <functional>
#include <limits>
#include <map>

#include "common/multi_pattern_search.h"
#include "common/ordered_work.h"
#include "common/substring_search.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/usable_cpus.h"

namespace kobu {

namespace {

// Ends every text of a column. A needle without it can only match inside
// one text; the needle of a request never holds one (requests are lines).
constexpr char kSeparator = '\n';
// The automaton of one pass has at most this many table entries (states,
// one per needle byte, times the distinct bytes of the needles), so that
// its table stays at 8 MB however many requests a run holds.
constexpr std::size_t kTableEntriesPerPass = std::size_t{1} << 21;
// A longer needle (a request line can be long) is searched on its own: by
// itself it could pass that size.
constexpr std::size_t kLongestSharedNeedle = 4096;
// The needles answered from an index are shared out among threads, each
// taking at least this many: fewer cost less than starting a thread. Each
// needle reads its own lists, so more threads than a pass over the column
// takes still gain.
constexpr std::size_t kIndexedNeedlesPerThread = 16;
constexpr std::size_t kMostIndexedThreads = 16;

}  // namespace

std::uint32_t ColumnOffset(std::size_t value) {
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    throw FatalError(kErrorOutOfMemory, "search column above 4 GiB");
  }
  return static_cast<std::uint32_t>(value);
}

SearchColumn SearchColumn::Over(std::string_view bytes, std::span<const std::uint32_t> text_starts,
                                std::span<const std::uint32_t> group_starts) {
  SearchColumn column;
  column.borrowed_ = true;
  column.borrowed_bytes_ = bytes;
  column.borrowed_text_starts_ = text_starts;
  column.borrowed_group_starts_ = group_starts;
  column.one_text_per_group_ = group_starts.empty();
  column.group_count_ = group_starts.empty() ? text_starts.size() - 1 : group_starts.size() - 1;
  return column;
}

bool SearchColumn::CheckedColumnTables(std::string_view bytes,
                                       std::span<const std::uint32_t> text_starts,
                                       std::span<const std::uint32_t> group_starts) {
  if (text_starts.empty() || text_starts.front() != 0 || text_starts.back() != bytes.size()) {
    return false;
  }
  for (std::size_t i = 1; i < text_starts.size(); ++i) {
    // Every text, the empty one too, is followed by its separator.
    if (text_starts[i] <= text_starts[i - 1] || text_starts[i] > bytes.size() ||
        bytes[text_starts[i] - 1] != kSeparator) {
      return false;
    }
  }
  if (group_starts.empty()) return true;
  if (group_starts.front() != 0 || group_starts.back() != text_starts.size() - 1) return false;
  for (std::size_t g = 1; g < group_starts.size(); ++g) {
    if (group_starts[g] < group_starts[g - 1]) return false;
  }
  return true;
}

void SearchColumn::Add(std::string_view text) {
  buffer_.append(text);
  buffer_ += kSeparator;
  text_starts_.push_back(ColumnOffset(buffer_.size()));
}

void SearchColumn::AddFolded(std::string_view text) {
  const std::size_t start = buffer_.size();
  buffer_.append(text);
  FoldUpperInPlace(buffer_.data() + start, text.size());
  buffer_ += kSeparator;
  text_starts_.push_back(ColumnOffset(buffer_.size()));
}

void SearchColumn::FoldAll() { FoldUpperInPlace(buffer_.data(), buffer_.size()); }

void SearchColumn::EndGroup() {
  if (one_text_per_group_ && text_count() != group_count_ + 1) {
    // The first group of another size: the table of group starts is needed
    // from now on, made for the groups of one text before it.
    one_text_per_group_ = false;
    group_starts_.resize(group_count_ + 1);
    for (std::size_t g = 0; g <= group_count_; ++g) group_starts_[g] = ColumnOffset(g);
  }
  ++group_count_;
  if (!one_text_per_group_) group_starts_.push_back(ColumnOffset(text_count()));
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
    text_starts_.push_back(ColumnOffset(byte_base + other.text_starts_[i]));
  }
  if (one_text_per_group_ && other.one_text_per_group_) {
    group_count_ += other.group_count_;
    return;
  }
  if (one_text_per_group_) {
    // The table of group starts is needed from now on (see EndGroup).
    one_text_per_group_ = false;
    group_starts_.resize(group_count_ + 1);
    for (std::size_t g = 0; g <= group_count_; ++g) group_starts_[g] = ColumnOffset(g);
  }
  for (std::size_t g = 1; g <= other.group_count_; ++g) {
    group_starts_.push_back(ColumnOffset(text_base + other.first_text(g)));
  }
  group_count_ += other.group_count_;
}

void SearchColumn::Clear() {
  buffer_.clear();
  text_starts_.assign(1, 0);
  one_text_per_group_ = true;
  group_count_ = 0;
  group_starts_.clear();
  index_.reset();
}

std::string_view SearchColumn::text(std::size_t i) const {
  const std::span<const std::uint32_t> starts = TextStarts();
  // Borrowed tables are checked where they are read (see Over): a text out
  // of its place is empty, at the start of the bytes.
  if (i + 1 >= starts.size()) return bytes().substr(0, 0);
  const std::size_t start = starts[i];
  const std::size_t end = starts[i + 1];
  if (end <= start || end > bytes().size()) return bytes().substr(0, 0);
  return bytes().substr(start, end - 1 - start);
}

bool SearchColumn::PassIsSafe() const {
  if (!borrowed_) return true;
  if (!borrowed_sound_) {
    borrowed_sound_ =
        CheckedColumnTables(borrowed_bytes_, borrowed_text_starts_, borrowed_group_starts_);
  }
  return *borrowed_sound_;
}

namespace {

// The index of the last element of `starts` (ascending) that is at or below
// `value`, looking forward from `from`, which is at or below it already:
// galloping steps, then a binary search, so a run of hits close together
// costs little and a far jump a logarithm.
std::size_t LastAtOrBelow(std::span<const std::uint32_t> starts, std::size_t from,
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
  const auto candidates = IndexCandidates(needle);
  if (candidates) {
    for (std::uint32_t g : *candidates) {
      if (GroupContains(g, needle) && !found(g)) return;
    }
    return;
  }
  if (needle.empty() || needle.find(kSeparator) != std::string_view::npos || !PassIsSafe()) {
    // Text by text: the rare needles a buffer-wide search would get wrong,
    // and tables that are not sound.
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
  const std::string_view buffer = bytes();
  const std::span<const std::uint32_t> text_starts = TextStarts();
  const std::span<const std::uint32_t> group_starts = GroupStarts();
  const SubstringSearcher searcher(needle);
  std::size_t from = 0;
  std::size_t t = 0;  // the text that `from` lies in, or one before it
  std::size_t g = 0;  // the group of text t, or one before it
  while (from < buffer.size()) {
    const std::size_t position = searcher.Find(buffer, from);
    if (position == std::string_view::npos) return;
    // The hit holds no separator, so it lies inside the text it starts in.
    t = LastAtOrBelow(text_starts, t, position);
    // The last group starting at or before t; empty groups before it share
    // its start and are passed by.
    g = one_text_per_group_ ? t : LastAtOrBelow(group_starts, g, t);
    if (!found(g)) return;
    // Each group is found once: go on with the next one.
    t = first_text(g + 1);
    from = text_starts[t];
    ++g;
  }
}

namespace {

// A piece of a column searched on a thread of its own holds at least this
// many bytes: below that, starting the thread costs more than it saves.
constexpr std::size_t kSmallestPiece = std::size_t{1} << 19;

std::size_t PiecesFor(std::size_t bytes) {
  const std::size_t processors = UsableCpuCount();
  return std::clamp<std::size_t>(bytes / kSmallestPiece, 1,
                                 std::min(processors, kMostColumnPieces));
}

}  // namespace

std::vector<SearchColumn::NeedleHits> SearchColumn::FindAll(
    std::span<const std::string_view> needles, std::size_t keep, bool want_equal,
    std::size_t pieces) const {
  std::vector<NeedleHits> result(needles.size());
  // The distinct needles that a pass over the buffer serves, each with the
  // needles it stands for; the rare others (empty, holding the separator or
  // very long, or every one over borrowed tables that are not sound) are
  // searched one by one.
  std::vector<std::string_view> patterns;
  std::vector<std::vector<std::size_t>> users;
  std::map<std::string_view, std::size_t> pattern_of;
  // With an index, the needles it answers are looked for among their
  // candidates only; those whose lists are damaged join the others.
  std::vector<std::size_t> indexed;
  std::vector<std::size_t> passed;
  for (std::size_t n = 0; n < needles.size(); ++n) {
    (index_ && IndexAnswers(needles[n]) ? indexed : passed).push_back(n);
  }
  const std::vector<std::size_t> unanswered =
      FindAllIndexed(needles, indexed, keep, want_equal, result);
  passed.insert(passed.end(), unanswered.begin(), unanswered.end());
  const bool pass_is_safe = passed.empty() || PassIsSafe();
  for (std::size_t n : passed) {
    const std::string_view needle = needles[n];
    if (needle.empty() || needle.size() > kLongestSharedNeedle ||
        needle.find(kSeparator) != std::string_view::npos || !pass_is_safe) {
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
  if (pieces == 0) pieces = PiecesFor(bytes().size());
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

bool SearchColumn::IndexAnswers(std::string_view needle) {
  return needle.size() >= kShortestIndexedNeedle &&
         needle.find(kSeparator) == std::string_view::npos;
}

std::optional<std::vector<std::uint32_t>> SearchColumn::IndexCandidates(
    std::string_view needle) const {
  if (!index_ || !IndexAnswers(needle)) return std::nullopt;
  return index_->Candidates(needle);
}

std::vector<std::size_t> SearchColumn::FindAllIndexed(std::span<const std::string_view> needles,
                                                      std::span<const std::size_t> indexed,
                                                      std::size_t keep, bool want_equal,
                                                      std::vector<NeedleHits>& result) const {
  const std::size_t threads =
      std::clamp<std::size_t>(indexed.size() / kIndexedNeedlesPerThread, 1,
                              std::min(UsableCpuCount(), kMostIndexedThreads));
  std::vector<char> unanswered(indexed.size(), 0);
  const auto answer = [&](std::size_t part) {
    for (std::size_t i = indexed.size() * part / threads; i < indexed.size() * (part + 1) / threads;
         ++i) {
      const std::string_view needle = needles[indexed[i]];
      const std::optional<std::vector<std::uint32_t>> candidates = index_->Candidates(needle);
      if (candidates) {
        result[indexed[i]] = HitsAmong(*candidates, needle, keep, want_equal);
      } else {
        unanswered[i] = 1;
      }
    }
  };
  if (threads > 1) {
    OrderedWork work(threads);
    work.Run(threads, threads, answer, [](std::size_t) {});
  } else {
    answer(0);
  }
  std::vector<std::size_t> left;
  for (std::size_t i = 0; i < indexed.size(); ++i) {
    if (unanswered[i] != 0) left.push_back(indexed[i]);
  }
  return left;
}

bool SearchColumn::GroupContains(std::size_t g, std::string_view needle) const {
  for (std::size_t t = first_text(g); t < first_text(g + 1); ++t) {
    if (text(t).find(needle) != std::string_view::npos) return true;
  }
  return false;
}

SearchColumn::NeedleHits SearchColumn::HitsAmong(std::span<const std::uint32_t> candidates,
                                                 std::string_view needle, std::size_t keep,
                                                 bool want_equal) const {
  NeedleHits hits;
  for (std::uint32_t g : candidates) {
    if (!GroupContains(g, needle)) continue;
    if (want_equal && !hits.first_equal && text(first_text(g)) == needle) hits.first_equal = g;
    if (hits.groups.size() < keep) {
      hits.groups.push_back(g);
    } else {
      hits.more = true;
    }
    if (hits.more && (!want_equal || hits.first_equal)) break;
  }
  return hits;
}

void SearchColumn::FindAllInPiece(const MultiPatternSearcher& searcher, std::size_t pattern_count,
                                  std::size_t keep, bool want_equal, std::size_t first_group,
                                  std::size_t end_group, std::vector<NeedleHits>& hits) const {
  hits.assign(pattern_count, NeedleHits());
  if (first_group >= end_group) return;
  const std::span<const std::uint32_t> text_starts = TextStarts();
  const std::span<const std::uint32_t> group_starts = GroupStarts();
  const std::size_t piece_start = text_starts[first_text(first_group)];
  const std::size_t piece_end = text_starts[first_text(end_group)];
  const std::string_view piece = bytes().substr(piece_start, piece_end - piece_start);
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
    t = LastAtOrBelow(text_starts, t, end - 1);
    g = one_text_per_group_ ? t : LastAtOrBelow(group_starts, g, t);
    if (last_group[p] == g) return true;  // each group once
    if (!equal_done) {
      const std::size_t start = end - searcher.pattern_length(p);
      if (start == text_starts[t] && end + 1 == text_starts[t + 1] && t == first_text(g)) {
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

}  // namespace kobu
