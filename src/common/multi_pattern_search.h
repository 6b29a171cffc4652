// A search for many patterns at once in one pass over a text: the
// Aho-Corasick automaton, laid out as a table of transitions over byte
// classes, so that each byte of the text costs one table step whatever the
// number of patterns.
//
// The run's requests are known before it answers them; a column of titles
// or categories is then read once for all the requests of a database
// instead of once per request.
//
// Bytes that occur in no pattern share one class, and from every state they
// lead back to the start; so a text of such separators between its lines
// is searched line by line without any extra test.
#ifndef KOBU_COMMON_MULTI_PATTERN_SEARCH_H_
#define KOBU_COMMON_MULTI_PATTERN_SEARCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kobu {

class MultiPatternSearcher {
 public:
  // `patterns` must be distinct and not empty; they need not outlive the
  // searcher.
  explicit MultiPatternSearcher(std::span<const std::string_view> patterns);

  std::size_t pattern_count() const { return lengths_.size(); }
  std::size_t pattern_length(std::size_t pattern) const { return lengths_[pattern]; }

  // Calls `found(pattern, end)` for every occurrence of every pattern in
  // `text`, where `end` is the position just behind the occurrence: in
  // ascending order of `end`, and at one end the longer patterns first.
  // Stops when `found` returns false.
  template <typename Found>
  void Scan(std::string_view text, Found&& found) const;

 private:
  // A state is the offset of its row in `next_`; the top bit of an entry
  // marks a target state at which some pattern ends.
  static constexpr std::uint32_t kEndsPattern = 0x80000000u;
  static constexpr std::uint32_t kRowMask = 0x7fffffffu;
  static constexpr std::int32_t kNone = -1;

  // Runs the automaton from `state` over text[from..]: the position just
  // behind the first byte at which a pattern ends, with `state` the state
  // there; npos when none does. The hot loop, kept apart from the caller's
  // work at each hit so that its few values stay in registers.
  std::size_t RunToEnd(std::string_view text, std::size_t from, std::uint32_t& state) const;

  std::array<std::uint16_t, 256> class_of_{};  // 0 for bytes in no pattern
  std::size_t class_count_ = 1;
  std::vector<std::uint32_t> next_;
  // Indexed by state number (row offset / class count): the pattern that
  // ends exactly there, and the next state along the failure links at which
  // a pattern ends; kNone for neither.
  std::vector<std::int32_t> pattern_at_;
  std::vector<std::int32_t> next_output_;
  std::vector<std::size_t> lengths_;
};

template <typename Found>
void MultiPatternSearcher::Scan(std::string_view text, Found&& found) const {
  std::uint32_t state = 0;
  for (std::size_t end = RunToEnd(text, 0, state); end != std::string_view::npos;
       end = RunToEnd(text, end, state)) {
    std::int32_t s = static_cast<std::int32_t>(state / class_count_);
    if (pattern_at_[static_cast<std::size_t>(s)] == kNone)
      s = next_output_[static_cast<std::size_t>(s)];
    while (s != kNone) {
      const std::size_t pattern =
          static_cast<std::size_t>(pattern_at_[static_cast<std::size_t>(s)]);
      if (!found(pattern, end)) return;
      s = next_output_[static_cast<std::size_t>(s)];
    }
  }
}

}  // namespace kobu

#endif  // KOBU_COMMON_MULTI_PATTERN_SEARCH_H_
