// `SearchColumn`: texts grouped by the entry or record they belong to, in
// one contiguous buffer, folded to upper case once when it is built, with a
// fast substring search over the whole buffer whose hits are mapped back to
// the entry or record they lie in. The answers are exactly those of testing
// the texts one at a time in order. The request processor searches the
// titles and categories of INDEX.MME and the entries of the title index in
// such columns.
#ifndef KOBU_PROCESSOR_SEARCH_COLUMN_H_
#define KOBU_PROCESSOR_SEARCH_COLUMN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

  std::size_t group_count() const { return group_count_; }
  std::size_t text_count() const { return text_starts_.size() - 1; }
  std::string_view text(std::size_t i) const;
  // The texts of group `g`: text(first_text(g)) .. text(first_text(g + 1) - 1).
  std::size_t first_text(std::size_t g) const { return one_text_per_group_ ? g : group_starts_[g]; }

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
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_SEARCH_COLUMN_H_
