/*
 * Looks up titles in a search column, either one wanted text through a callback or many in one
 * call, and reports both ways as TitleMatch.
 */
#include "processor/title_match.h"

namespace kobu {

namespace {

// One group found by a GET: search; false when the search is done.
bool TakeTitle(TitleMatch& match, const SearchColumn& titles, std::string_view wanted,
               std::size_t group) {
  // With titles "APPLE PIE", "PIE" and wanted "PIE", group 0 sets only first_containing and the
  // search goes on; group 1 then sets first_equal and ends it.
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
    // A text without hits has no front() to read, so its first_containing stays unset.
    if (!hits[n].groups.empty()) matches[n].first_containing = hits[n].groups.front();
    matches[n].first_equal = hits[n].first_equal;
  }
  return matches;
}

}  // namespace kobu
