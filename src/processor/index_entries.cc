#include "processor/index_entries.h"

#include <algorithm>

#include "common/text.h"

namespace kobu {

SearchColumn IndexEntries(std::string_view index_content) {
  // Every entry ends at a "," or a line end, and its separator takes the
  // place of that byte: the column is never larger than the file.
  const std::size_t ends =
      static_cast<std::size_t>(std::count(index_content.begin(), index_content.end(), ',') +
                               std::count(index_content.begin(), index_content.end(), '\n')) +
      1;
  SearchColumn column;
  column.Reserve(index_content.size() + 1, ends, ends);
  for (std::string_view line : SplitLines(index_content)) {
    for (;;) {
      const std::size_t comma = line.find(',');
      column.Add(TrimBlanks(line.substr(0, comma)));
      column.EndGroup();
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
  }
  column.FoldAll();
  return column;
}

}  // namespace kobu
