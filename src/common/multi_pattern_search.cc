#include "common/multi_pattern_search.h"

#include <stdexcept>

namespace kobu {

MultiPatternSearcher::MultiPatternSearcher(std::span<const std::string_view> patterns) {
  for (std::string_view pattern : patterns) {
    for (char c : pattern) {
      std::uint8_t& cls = class_of_[static_cast<unsigned char>(c)];
      if (cls == 0) cls = static_cast<std::uint8_t>(class_count_++);
    }
  }
  const std::size_t classes = class_count_;

  // The trie of the patterns: `child` holds state numbers, kNone where a
  // state has no child of that class.
  std::vector<std::int32_t> child(classes, kNone);
  pattern_at_.assign(1, kNone);
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const std::string_view pattern = patterns[p];
    if (pattern.empty()) throw std::invalid_argument("empty search pattern");
    std::size_t state = 0;
    for (char c : pattern) {
      const std::size_t slot = state * classes + class_of_[static_cast<unsigned char>(c)];
      if (child[slot] == kNone) {
        child[slot] = static_cast<std::int32_t>(pattern_at_.size());
        pattern_at_.push_back(kNone);
        child.resize(child.size() + classes, kNone);
      }
      state = static_cast<std::size_t>(child[slot]);
    }
    if (pattern_at_[state] != kNone) throw std::invalid_argument("duplicate search pattern");
    pattern_at_[state] = static_cast<std::int32_t>(p);
    lengths_.push_back(pattern.size());
  }
  const std::size_t states = pattern_at_.size();
  if (states * classes > kRowMask) throw std::length_error("search patterns too long");

  // Breadth first, so that a state's failure target is complete before the
  // state: every missing child becomes the transition of the failure target
  // (the longest proper suffix that is a trie state), which turns the trie
  // into the automaton.
  std::vector<std::int32_t> failure(states, 0);
  next_output_.assign(states, kNone);
  std::vector<std::size_t> queue;
  queue.reserve(states);
  for (std::size_t c = 0; c < classes; ++c) {
    if (child[c] == kNone) {
      child[c] = 0;
    } else {
      queue.push_back(static_cast<std::size_t>(child[c]));
    }
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t state = queue[head];
    const std::size_t fail = static_cast<std::size_t>(failure[state]);
    next_output_[state] = pattern_at_[fail] != kNone ? static_cast<std::int32_t>(fail)
                                                     : next_output_[fail];
    for (std::size_t c = 0; c < classes; ++c) {
      const std::size_t slot = state * classes + c;
      const std::int32_t via_failure = child[fail * classes + c];
      if (child[slot] == kNone) {
        child[slot] = via_failure;
      } else {
        failure[static_cast<std::size_t>(child[slot])] = via_failure;
        queue.push_back(static_cast<std::size_t>(child[slot]));
      }
    }
  }

  next_.resize(child.size());
  for (std::size_t slot = 0; slot < child.size(); ++slot) {
    const std::size_t target = static_cast<std::size_t>(child[slot]);
    const bool ends = pattern_at_[target] != kNone || next_output_[target] != kNone;
    next_[slot] = static_cast<std::uint32_t>(target * classes) | (ends ? kEndsPattern : 0u);
  }
}

}  // namespace kobu
