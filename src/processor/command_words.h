// The eight commands of the robot, numbered 0 to 7; the number is the
// command's identity everywhere (work file, processing loop, token table).
// Each has its fixed internal word and the word the language file sets.
#ifndef KOBU_PROCESSOR_COMMAND_WORDS_H_
#define KOBU_PROCESSOR_COMMAND_WORDS_H_

#include <array>
#include <string>
#include <string_view>

namespace kobu {

enum RequestCodeNumber : int {
  kHelpCode = 0,
  kDbListCode = 1,
  kUseCode = 2,
  kGetCode = 3,
  kAllCode = 4,
  kCatCode = 5,
  kTitlesCode = 6,
  kCategoriesCode = 7,
  kTooManyMessagesCode = 8,
  kTooManyRequestsCode = 9,
};

inline constexpr int kCommandCount = 8;

inline constexpr std::array<std::string_view, kCommandCount> kInternalWords = {
    "HELP", "DBLIST", "USE:", "GET:", "ALL:", "CAT:", "TITLES", "CATEGORIES"};

struct CommandWord {
  std::string internal_word;  // `InternalWord`
  std::string user_word;      // `UserWord`, empty until the language file sets it
};

using CommandWordTable = std::array<CommandWord, kCommandCount>;

// The table with its internal words filled and every user word empty.
inline CommandWordTable MakeCommandWordTable() {
  CommandWordTable table;
  for (int i = 0; i < kCommandCount; ++i) table[i].internal_word = std::string(kInternalWords[i]);
  return table;
}

}  // namespace kobu

#endif  // KOBU_PROCESSOR_COMMAND_WORDS_H_
