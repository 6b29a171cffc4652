// The robot's commands, one row each in kCommands: a command's row is its
// identity everywhere. The row's index is its request code, the one digit of
// the work file (processor/request_record.h), which is also the work file's
// sort key within a message: USE: must sort before the searches it changes
// the database for. Each command has its fixed internal word (and token), the word
// the language file sets, the label of the debug output, and whether the
// answering shows its text and whether the sections a USE: opens are
// searched for it. The handler and console text of each code are in the
// dispatch table of processor/request_processing.cc, which holds a row for
// each code.
#ifndef KOBU_PROCESSOR_COMMAND_WORDS_H_
#define KOBU_PROCESSOR_COMMAND_WORDS_H_

#include <array>
#include <string>
#include <string_view>

namespace kobu {

struct CommandIdentity {
  std::string_view internal_word;  // `InternalWord`; %word% is its token
  std::string_view debug_label;    // in the status block and the debug report
  bool shows_request_text;         // the console shows the request's text
  bool searched_in_use_sections;   // found again in the sections after a USE:
};

inline constexpr std::array kCommands = {
    CommandIdentity{"HELP", "Cmd0       (HELP): ", false, false},
    CommandIdentity{"DBLIST", "Cmd1     (DBLIST): ", false, false},
    CommandIdentity{"USE:", "Cmd2       (USE:): ", false, false},
    CommandIdentity{"GET:", "Cmd3       (GET:): ", true, true},
    CommandIdentity{"ALL:", "Cmd4       (ALL:): ", true, true},
    CommandIdentity{"CAT:", "Cmd5       (CAT:): ", true, true},
    CommandIdentity{"TITLES", "Cmd6     (TITLES): ", false, true},
    CommandIdentity{"CATEGORIES", "Cmd7 (CATEGORIES): ", false, true},
};
inline constexpr int kCommandCount = static_cast<int>(kCommands.size());

// The request codes by name: each the row of its command.
enum RequestCodeNumber : int {
  kHelpCode = 0,
  kDbListCode = 1,
  kUseCode = 2,
  kGetCode = 3,
  kAllCode = 4,
  kCatCode = 5,
  kTitlesCode = 6,
  kCategoriesCode = 7,
};
static_assert(kCommands[kHelpCode].internal_word == "HELP");
static_assert(kCommands[kDbListCode].internal_word == "DBLIST");
static_assert(kCommands[kUseCode].internal_word == "USE:");
static_assert(kCommands[kGetCode].internal_word == "GET:");
static_assert(kCommands[kAllCode].internal_word == "ALL:");
static_assert(kCommands[kCatCode].internal_word == "CAT:");
static_assert(kCommands[kTitlesCode].internal_word == "TITLES");
static_assert(kCommands[kCategoriesCode].internal_word == "CATEGORIES");
// USE: sorts before every command its sections hold.
static_assert(kUseCode < kGetCode && kUseCode < kAllCode && kUseCode < kCatCode &&
              kUseCode < kTitlesCode && kUseCode < kCategoriesCode);

// The limits a requester can pass, each answered by a notice instead of
// the request. In the answering a notice takes a code after every
// command's (so it never meets one); only the commands' codes are written
// to the work file, one digit each.
enum class RequestLimit : int {
  kMessagesPerScan,    // more messages of one requester than a scan answers
  kRequestsPerMessage  // more requests in one message than it answers
};
inline constexpr int kLimitCount = 2;
inline constexpr int NoticeCode(RequestLimit limit) {
  return kCommandCount + static_cast<int>(limit);
}
inline constexpr int kTooManyMessagesCode = NoticeCode(RequestLimit::kMessagesPerScan);
inline constexpr int kTooManyRequestsCode = NoticeCode(RequestLimit::kRequestsPerMessage);
inline constexpr int kRequestCodeCount = kCommandCount + kLimitCount;
static_assert(kCommandCount <= 10, "a command's code is one digit of the work file");

// A code that names a command (not a limit notice).
inline constexpr bool IsCommandCode(int code) { return code >= 0 && code < kCommandCount; }

struct CommandWord {
  std::string internal_word;  // `InternalWord`
  std::string user_word;      // `UserWord`, empty until the language file sets it
};

using CommandWordTable = std::array<CommandWord, kCommandCount>;

// The table with its internal words filled and every user word empty.
inline CommandWordTable MakeCommandWordTable() {
  CommandWordTable table;
  for (int i = 0; i < kCommandCount; ++i) {
    table[i].internal_word = std::string(kCommands[i].internal_word);
  }
  return table;
}

}  // namespace kobu

#endif  // KOBU_PROCESSOR_COMMAND_WORDS_H_
