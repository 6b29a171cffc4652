// The shared searches of a run's requests: any texts and any needles (the
// request texts come from netmail) give each needle exactly what its own
// search gives. The input is the column's texts, one per line, a line "%%",
// then the needles, one per line; a "|" in a text line splits it into the
// texts of one group, as a recipe's categories are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/multi_pattern_search.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "processor/title_match.h"

namespace {

std::vector<std::size_t> OwnSearch(const kobu::SearchColumn& column, std::string_view needle) {
  std::vector<std::size_t> groups;
  column.Search(needle, [&](std::size_t group) {
    groups.push_back(group);
    return true;
  });
  return groups;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> lines = kobu::SplitLines(kobu::fuzz::AsText(data, size));
  kobu::SearchColumn groups;
  kobu::SearchColumn titles;
  std::vector<std::string_view> needles;
  bool in_needles = false;
  for (std::string_view line : lines) {
    if (!in_needles && line == "%%") {
      in_needles = true;
    } else if (in_needles) {
      needles.push_back(line);
    } else {
      titles.Add(line);
      titles.EndGroup();
      for (;;) {
        const std::size_t bar = line.find('|');
        groups.Add(line.substr(0, bar));
        if (bar == std::string_view::npos) break;
        line.remove_prefix(bar + 1);
      }
      groups.EndGroup();
    }
  }

  // The column in one piece or cut into up to four searched side by side.
  const std::size_t pieces = 1 + size % 4;
  const std::vector<kobu::SearchColumn::NeedleHits> found =
      groups.FindAll(needles, std::size_t{1} << 30, false, pieces);
  const std::vector<kobu::SearchColumn::NeedleHits> first_two =
      groups.FindAll(needles, 2, false, pieces);
  const std::vector<kobu::TitleMatch> matches = kobu::FindTitles(titles, needles);
  KOBU_FUZZ_CHECK(matches.size() == needles.size());
  for (std::size_t n = 0; n < needles.size(); ++n) {
    const std::vector<std::size_t> own = OwnSearch(groups, needles[n]);
    KOBU_FUZZ_CHECK(found[n].groups == own && !found[n].more);
    KOBU_FUZZ_CHECK(first_two[n].more == (own.size() > 2));
    KOBU_FUZZ_CHECK(std::equal(first_two[n].groups.begin(), first_two[n].groups.end(), own.begin(),
                               own.begin() + std::min<std::size_t>(own.size(), 2)));
    const kobu::TitleMatch one = kobu::FindTitle(titles, needles[n]);
    KOBU_FUZZ_CHECK(matches[n].first_equal == one.first_equal);
    KOBU_FUZZ_CHECK(matches[n].first_containing == one.first_containing);
  }
  return 0;
}
