// `TrigramIndex`: for every run of three bytes that lies inside one text of
// a search column, the groups holding it, so that a needle of three bytes or
// more is looked for only in the groups holding all of its runs instead of
// in the whole column. It is a filter: every group whose texts contain the
// needle is among its candidates, and the candidates are then tested one by
// one, so a needle is answered exactly as by a pass over the column.
//
// Bytes are taken in 64 classes (letters, digits and the blank each a class
// of their own, the rest sharing the others), so that a run is one of 2^18
// keys and the table of lists is a plain array: a shared class only adds
// candidates, never loses one. A small column has fewer keys (a power of
// two), the runs spread over them by a multiplicative hash, so that its
// table stays in proportion to it. The lists hold the group numbers in
// ascending order as differences, 7 bits a byte, the top bit marking a
// byte that goes on, so that a list costs about a byte a group.
//
// The maintenance program builds the index of each column of the
// search-columns file (common/search_columns_format.h); the request
// processor reads it there in place.
#ifndef KOBU_COMMON_TRIGRAM_INDEX_H_
#define KOBU_COMMON_TRIGRAM_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

class SearchColumn;

inline constexpr unsigned kMostTrigramKeyBits = 18;
inline constexpr unsigned kFewestTrigramKeyBits = 4;
// The shortest needle the index answers: shorter ones hold no run.
inline constexpr std::size_t kShortestIndexedNeedle = 3;

// The tables of an index as the search-columns file stores them: where the
// list of every key starts in `lists`, and the end of the last.
struct TrigramIndexTables {
  std::vector<std::uint32_t> list_starts;
  std::string lists;
};

// The index of `column`'s groups.
TrigramIndexTables BuildTrigramIndex(const SearchColumn& column);

class TrigramIndex {
 public:
  TrigramIndex() = default;
  // An index over tables kept elsewhere, which must outlive it, of a column
  // of `group_count` groups. The tables may be damaged: every read is
  // checked, and a damaged list only loses candidates.
  TrigramIndex(std::span<const std::uint32_t> list_starts, std::string_view lists,
               std::size_t group_count);

  // True when the tables have the shape of an index: a start for every one
  // of a power of two keys (2^4 to 2^18) and the end, from 0 to the end of
  // the lists (checked in constant time; each list is checked as it is
  // read).
  static bool Shaped(std::span<const std::uint32_t> list_starts, std::string_view lists);
  bool shaped() const { return Shaped(list_starts_, lists_); }
  // The tables it reads.
  std::span<const std::uint32_t> list_starts() const { return list_starts_; }
  std::string_view lists() const { return lists_; }

  // The groups that may hold a text containing `needle` (of at least three
  // bytes, without the column's separator), ascending, each once: a
  // superset of those that do. Nothing when a list the needle needs is out
  // of its table's bounds.
  std::optional<std::vector<std::uint32_t>> Candidates(std::string_view needle) const;

 private:
  std::span<const std::uint32_t> list_starts_;
  std::string_view lists_;
  std::size_t group_count_ = 0;
  unsigned key_bits_ = 0;  // 0 when the tables are not shaped as an index
};

}  // namespace kobu

#endif  // KOBU_COMMON_TRIGRAM_INDEX_H_
