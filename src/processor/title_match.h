// The GET: search in a column of titles: the recipe whose title equals the
// wanted text, else the first whose title contains it.
#ifndef KOBU_PROCESSOR_TITLE_MATCH_H_
#define KOBU_PROCESSOR_TITLE_MATCH_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "processor/search_column.h"

namespace kobu {

// What the GET: search finds in a title column for one wanted text (folded
// to upper case and trimmed): the first group whose text equals it (never
// for an empty wanted text), and the first whose text contains it.
struct TitleMatch {
  std::optional<std::size_t> first_equal;
  std::optional<std::size_t> first_containing;

  // The recipe GET: answers with: an equal title before a containing one.
  std::optional<std::size_t> found() const { return first_equal ? first_equal : first_containing; }
};

// The GET: search of `wanted` in `titles`, one text per group.
TitleMatch FindTitle(const SearchColumn& titles, std::string_view wanted);

// The GET: searches of every text of `wanted` in shared passes: what
// FindTitle gives for each.
std::vector<TitleMatch> FindTitles(const SearchColumn& titles,
                                   std::span<const std::string_view> wanted);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_TITLE_MATCH_H_
