// The command line as both programs take it: the arguments as one text.
#ifndef KOBU_COMMON_COMMAND_LINE_H_
#define KOBU_COMMON_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace kobu {

// The arguments joined by blanks, leading blanks removed, a to z folded to
// upper case, cut at the first CR or NUL.
std::string CommandLineText(const std::vector<std::string>& arguments);

}  // namespace kobu

#endif  // KOBU_COMMON_COMMAND_LINE_H_
