// `SearchColumn`: texts grouped by the entry or record they belong to, in
// one contiguous buffer, folded to upper case once when it is built, with a
// fast substring search over the whole buffer whose hits are mapped back to
// the entry or record they lie in. The answers are exactly those of testing
// the texts one at a time in order. The request processor searches the
// titles and categories of INDEX.MME and the entries of the title index in
// such columns.
#ifndef KOBU_COMMON_SEARCH_COLUMN_H_
#define KOBU_COMMON_SEARCH_COLUMN_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/trigram_index.h"

namespace kobu {

class MultiPatternSearcher;

// A column is searched, and INDEX.MME read into columns, on at most this
// many threads.
inline constexpr std::size_t kMostColumnPieces = 8;

// `value` as an offset into the tables of a column, which hold 32 bits;
// throws FatalError 7 (out of memory) above 4 GiB.
std::uint32_t ColumnOffset(std::size_t value);

// Texts grouped by the entry or record they belong to (one or more texts per
// group), searched for a substring. Each text is stored followed by a line
// feed; the offsets of texts and groups map a hit back to its group.
class SearchColumn {
 public:
  SearchColumn() = default;
  // A column over tables kept elsewhere (a mapped search-columns file,
  // common/search_columns_file.h), which must outlive it: `bytes` the
  // texts each followed by its separator, `text_starts` the start of every
  // text and the end of the last, `group_starts` the first text of every
  // group and the text count after the last, or empty for one text per
  // group. They may be damaged: a text out of order or past the bytes
  // reads as empty, a group's first text past the last as the text count,
  // and the tables are checked whole (CheckedColumnTables) only before the
  // first pass over the column, which goes text by text when they are not
  // sound. Such a column is never added to.
  static SearchColumn Over(std::string_view bytes, std::span<const std::uint32_t> text_starts,
                           std::span<const std::uint32_t> group_starts);
  // True when the tables make a column that Over may be given: `text_starts`
  // begins at 0, ascends, ends at the end of `bytes` and has a separator
  // before each later start; `group_starts` (unless empty) begins at 0,
  // ascends and ends at the text count.
  static bool CheckedColumnTables(std::string_view bytes,
                                  std::span<const std::uint32_t> text_starts,
                                  std::span<const std::uint32_t> group_starts);

  // Adds a text to the group being built.
  void Add(std::string_view text);
  // Adds a text folded to upper case, with no copy in between.
  void AddFolded(std::string_view text);
  // Folds every text added so far to upper case: one pass over the buffer
  // for a column filled with Add, cheaper than folding each short text.
  void FoldAll();
  // Ends the group being built: the texts added since the last call.
  void EndGroup();
  // Makes room for at most `bytes` of text (each text's separator counted),
  // `texts` texts and `groups` groups before the column is filled, so that
  // filling it never grows a buffer by doubling and copying. Room that stays
  // unused is never touched, so it costs address space, not memory.
  void Reserve(std::size_t bytes, std::size_t texts, std::size_t groups);
  // Adds the groups of `other` after those of this column, as if they had
  // been added here one by one.
  void Append(const SearchColumn& other);
  // Forgets every text and group, keeping the memory for the next ones.
  void Clear();

  // Answers needles of three bytes or more (without the separator) from
  // `index`, an index of this column's groups, testing only its candidates:
  // the same answers as a pass over the column, at the cost of the few
  // groups that hold the needle's runs. The column is not added to since.
  void UseIndex(const TrigramIndex& index) { index_ = index; }
  // The index UseIndex gave, or nothing.
  const TrigramIndex* index() const { return index_ ? &*index_ : nullptr; }
  // True when a pass over the whole buffer may run: the column's own
  // tables, or borrowed ones found sound (checked once, on the calling
  // thread).
  bool PassIsSafe() const;

  std::size_t group_count() const { return group_count_; }
  std::size_t text_count() const { return TextStarts().size() - 1; }
  std::string_view text(std::size_t i) const;
  // The texts of group `g`: text(first_text(g)) .. text(first_text(g + 1) - 1).
  std::size_t first_text(std::size_t g) const {
    return one_text_per_group_ ? g : std::min<std::size_t>(GroupStarts()[g], text_count());
  }
  // The tables that Over takes, as this column holds them: what the
  // search-columns file stores.
  std::string_view bytes() const { return borrowed_ ? borrowed_bytes_ : std::string_view(buffer_); }
  std::span<const std::uint32_t> TextStarts() const {
    return borrowed_ ? borrowed_text_starts_ : std::span<const std::uint32_t>(text_starts_);
  }
  // Empty while every group holds one text.
  std::span<const std::uint32_t> GroupStarts() const {
    if (one_text_per_group_) return {};
    return borrowed_ ? borrowed_group_starts_ : std::span<const std::uint32_t>(group_starts_);
  }

  // Calls `found` for every group holding a text that is not empty and
  // contains `needle` (a plain substring), in ascending group order, each
  // group once; stops as soon as `found` returns false. An empty needle
  // finds every group with a non-empty text.
  void Search(std::string_view needle, const std::function<bool(std::size_t group)>& found) const;

  // What the searches of many needles find, in shared passes over the
  // column: for needles[n], the first `keep` groups that Search(needles[n])
  // reports, whether it reports more, and, with `want_equal`, the first
  // group whose first text equals the needle (never for an empty one). A
  // large column is cut into `pieces` (0: as many as its size and the
  // processors make worth it) at the ends of groups, searched side by side.
  struct NeedleHits {
    std::vector<std::size_t> groups;
    bool more = false;
    std::optional<std::size_t> first_equal;
  };
  std::vector<NeedleHits> FindAll(std::span<const std::string_view> needles, std::size_t keep,
                                  bool want_equal, std::size_t pieces = 0) const;

 private:
  // One pass of FindAll for distinct `patterns` without the separator, over
  // groups [first_group, end_group): what each pattern finds there.
  void FindAllInPiece(const MultiPatternSearcher& searcher, std::size_t pattern_count,
                      std::size_t keep, bool want_equal, std::size_t first_group,
                      std::size_t end_group, std::vector<NeedleHits>& hits) const;
  // True for a needle an index answers: three bytes or more, without the
  // separator.
  static bool IndexAnswers(std::string_view needle);
  // FindAll of needles[n] for every n of `indexed` (needles the index
  // answers) into result[n], shared out among threads; gives back those
  // whose lists are damaged, left to a pass.
  std::vector<std::size_t> FindAllIndexed(std::span<const std::string_view> needles,
                                          std::span<const std::size_t> indexed, std::size_t keep,
                                          bool want_equal, std::vector<NeedleHits>& result) const;
  // The candidates of the index for `needle`, when it answers it.
  std::optional<std::vector<std::uint32_t>> IndexCandidates(std::string_view needle) const;
  // True when a text of group `g` contains `needle` (not empty).
  bool GroupContains(std::size_t g, std::string_view needle) const;
  // What FindAll finds for `needle` among `candidates`, ascending, a
  // superset of the groups holding it.
  NeedleHits HitsAmong(std::span<const std::uint32_t> candidates, std::string_view needle,
                       std::size_t keep, bool want_equal) const;

  std::string buffer_;
  // Start of every text in `buffer_`, and the buffer's end after the last.
  std::vector<std::uint32_t> text_starts_ = {0};
  // Every group holds exactly one text: a text's index is its group's, and
  // `group_starts_` stays empty (a title column needs no second table).
  bool one_text_per_group_ = true;
  std::size_t group_count_ = 0;
  // Otherwise the first text of every group, and the text count after the
  // last.
  std::vector<std::uint32_t> group_starts_;
  // A column made by Over reads these tables instead of its own.
  bool borrowed_ = false;
  std::string_view borrowed_bytes_;
  std::span<const std::uint32_t> borrowed_text_starts_;
  std::span<const std::uint32_t> borrowed_group_starts_;
  std::optional<TrigramIndex> index_;
  // Whether the borrowed tables are sound, once a pass has asked.
  mutable std::optional<bool> borrowed_sound_;
};

}  // namespace kobu

#endif  // KOBU_COMMON_SEARCH_COLUMN_H_
