#include "common/multi_pattern_search.h"

#include <stdexcept>

namespace kobu {

MultiPatternSearcher::MultiPatternSearcher(std::span<const std::string_view> patterns) {
  for (std::string_view pattern : patterns) {
    for (char c : pattern) {
      std::uint16_t& cls = class_of_[static_cast<unsigned char>(c)];
      if (cls == 0) cls = static_cast<std::uint16_t>(class_count_++);
    }
  }
  const std::size_t classes = class_count_;

  // The trie of the patterns, built in the table itself: entries hold state
  // numbers, kMissing where a state has no child of that class. Its size is
  // known ahead (at most one state per pattern byte), so it never grows by
  // doubling.
  constexpr std::uint32_t kMissing = 0xffffffffu;
  std::size_t pattern_bytes = 0;
  for (std::string_view pattern : patterns) pattern_bytes += pattern.size();
  if ((pattern_bytes + 1) * classes > kRowMask) throw std::length_error("search patterns too long");
  std::vector<std::uint32_t>& table = next_;
  table.reserve((pattern_bytes + 1) * classes);
  table.assign(classes, kMissing);
  pattern_at_.reserve(pattern_bytes + 1);
  pattern_at_.assign(1, kNone);
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const std::string_view pattern = patterns[p];
    if (pattern.empty()) throw std::invalid_argument("empty search pattern");
    std::size_t state = 0;
    for (char c : pattern) {
      const std::size_t slot = state * classes + class_of_[static_cast<unsigned char>(c)];
      if (table[slot] == kMissing) {
        table[slot] = static_cast<std::uint32_t>(pattern_at_.size());
        pattern_at_.push_back(kNone);
        table.resize(table.size() + classes, kMissing);
      }
      state = table[slot];
    }
    if (pattern_at_[state] != kNone) throw std::invalid_argument("duplicate search pattern");
    pattern_at_[state] = static_cast<std::int32_t>(p);
    lengths_.push_back(pattern.size());
  }
  const std::size_t states = pattern_at_.size();

  // Breadth first, so that a state's failure target is complete before the
  // state: every missing child becomes the transition of the failure target
  // (the longest proper suffix that is a trie state), which turns the trie
  // into the automaton.
  std::vector<std::uint32_t> failure(states, 0);
  next_output_.assign(states, kNone);
  std::vector<std::uint32_t> queue;
  queue.reserve(states);
  for (std::size_t c = 0; c < classes; ++c) {
    if (table[c] == kMissing) {
      table[c] = 0;
    } else {
      queue.push_back(table[c]);
    }
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t state = queue[head];
    const std::size_t fail = failure[state];
    next_output_[state] =
        pattern_at_[fail] != kNone ? static_cast<std::int32_t>(fail) : next_output_[fail];
    for (std::size_t c = 0; c < classes; ++c) {
      const std::size_t slot = state * classes + c;
      const std::uint32_t via_failure = table[fail * classes + c];
      if (table[slot] == kMissing) {
        table[slot] = via_failure;
      } else {
        failure[table[slot]] = via_failure;
        queue.push_back(table[slot]);
      }
    }
  }

  // State numbers become row offsets, marked where a pattern ends.
  for (std::uint32_t& entry : table) {
    const bool ends = pattern_at_[entry] != kNone || next_output_[entry] != kNone;
    entry = static_cast<std::uint32_t>(entry * classes) | (ends ? kEndsPattern : 0u);
  }
}

std::size_t MultiPatternSearcher::RunToEnd(std::string_view text, std::size_t from,
                                           std::uint32_t& state) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint16_t* class_of = class_of_.data();
  const std::uint32_t* next = next_.data();
  std::uint32_t s = state;
  for (std::size_t i = from; i < text.size(); ++i) {
    const std::uint32_t entry = next[s + class_of[bytes[i]]];
    s = entry & kRowMask;
    if ((entry & kEndsPattern) != 0) {
      state = s;
      return i + 1;
    }
  }
  state = s;
  return std::string_view::npos;
}

}  // namespace kobu
