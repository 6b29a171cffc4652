/*
 * Turns separate arguments into one normalized line, cutting before trimming and folding.
 */
#include "common/command_line.h"

#include <string_view>

#include "common/text.h"

namespace kobu {

std::string CommandLineText(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments[i];
  }
  // The explicit length 2 keeps NUL in the set; as a plain literal it would end after CR.
  std::size_t cut = joined.find_first_of(std::string_view("\r\0", 2));
  if (cut != std::string::npos) joined.resize(cut);
  return FoldUpper(TrimLeadingBlanks(joined));
}

}  // namespace kobu
