// Sorting the lines of a text in memory, as the work files of both programs
// are sorted: by the bytes of the whole line, line end excluded.
#ifndef KOBU_HOST_LINE_SORT_H_
#define KOBU_HOST_LINE_SORT_H_

#include <string_view>
#include <vector>

namespace kobu {

// The lines of `text` in ascending byte order, as views into `text`. A line
// ends at LF or at the end of the text, and one CR at its end is dropped; a
// text ending in LF has no empty line after it.
std::vector<std::string_view> SortedLines(std::string_view text);

}  // namespace kobu

#endif  // KOBU_HOST_LINE_SORT_H_
