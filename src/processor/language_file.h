// The language file: every text the robot mails back, the robot's user name
// and the command words in the sysop's language, so that a sysop can
// translate or reword the robot without changing the program.
//
// The file is a text of lines (LF ends a line, one CR before it is dropped).
// It is a sequence of entries, each opened by a separator line, a line that
// holds "$---" anywhere:
//
//   $---                separator
//   $HELPRESP  help     key line: the key anywhere in it, in any letter case
//   $---                one line skipped, whatever it holds
//   content lines       up to the next separator, which opens the next entry
//
// Lines before the first separator are a free header. The keys are tested
// against a key line in the order of the table below; the first that occurs
// in it wins, and a key line that holds none makes the entry unrecognised
// (the conventional last entry "$EOF" is one).
//
//   $KOBUSERVE_USERNAME          value: the robot's user name
//   $CMD-HELP ... $CMD-CATEGORIES value: the user word of each command
//   $HELPRESP ... $!REQ          text: a ResponseText block (TextKey order)
//
// A value entry holds exactly one line, taken as it stands (trailing blanks
// kept). A text entry holds one or more lines, each kept as read.
//
// The file is read in two passes: the count pass finds each text entry's
// line count (recognising text keys only), the load pass reads every entry.
// Failures end the run: a text entry not closed by a separator before the end
// of the file, or a value entry without its closing separator, is error 62;
// a text entry without content lines is error 9; a text key in two entries is
// error 10. A value key in two entries is no error: the later value wins.
#ifndef KOBU_PROCESSOR_LANGUAGE_FILE_H_
#define KOBU_PROCESSOR_LANGUAGE_FILE_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "host/file_system.h"
#include "processor/command_words.h"

namespace kobu {

// The line that opens every entry (found anywhere in a line).
inline constexpr std::string_view kSectionSeparator = "$---";

// The file used when the configured one is missing or empty.
inline constexpr std::string_view kDefaultLanguageFilename = ".\\KOBU_E.LNG";

inline constexpr std::string_view kRobotUserNameKey = "$KOBUSERVE_USERNAME";
// Followed by a command's internal word ("$CMD-GET:").
inline constexpr std::string_view kCommandWordKeyPrefix = "$CMD-";

// The text blocks, in the order their keys are tested, substituted and
// listed in the debug report.
enum class TextKey : int {
  kHelpResp,  // body of the HELP reply
  kDbLResp,   // body of the DBLIST reply
  kFound,     // a reply that carries found recipes
  kFailed,    // a reply when nothing was found
  kAllTitle,  // lines before the list of all titles
  kYTitles,   // first line: %TRESP% when the title list is allowed
  kNTitles,   // refusal of the title list; first line: %TRESP% when refused
  kAllCat,    // lines before the list of all categories
  kYCat,      // first line: %CRESP% when the category list is allowed
  kNCat,      // refusal of the category list; first line: %CRESP% when refused
  kYDb,       // loaded and listed only
  kNDb,       // loaded and listed only
  kMsgLimit,  // notice when a requester sent too many messages in one scan
  kReqLimit,  // notice when a message held too many requests
};

inline constexpr int kTextKeyCount = 14;

inline constexpr std::array<std::string_view, kTextKeyCount> kTextKeys = {
    "$HELPRESP", "$DBLRESP", "$FOUND", "$FAILED", "$ALLTITLE", "$YTITLES", "$NTITLES",
    "$ALLCAT",   "$YCAT",    "$NCAT",  "$!YDB",   "$!NDB",     "$!MSG",    "$!REQ"};

inline std::string_view TextKeyName(TextKey key) { return kTextKeys[static_cast<int>(key)]; }

// One text block. An absent block has no lines; a present one has at least
// one, numbered from 1 in the file's sense (lines[0] is line 1).
struct ResponseText {
  bool present = false;
  std::vector<std::string> lines;
};

// What the language file sets. Before loading (and for every entry the file
// lacks) the name and the words are empty and the blocks absent.
struct LanguageTexts {
  std::string robot_user_name;                        // `RobotUserName`
  std::array<std::string, kCommandCount> user_words;  // `UserWord` of each command
  std::array<ResponseText, kTextKeyCount> blocks;     // in TextKey order

  const ResponseText& Block(TextKey key) const { return blocks[static_cast<int>(key)]; }
  ResponseText& Block(TextKey key) { return blocks[static_cast<int>(key)]; }
};

// Console texts of the three language-file phases (all on row 23).
inline constexpr std::string_view kTestingLanguageFileText = "Testing Language File";
inline constexpr std::string_view kReadingLanguageFileText = "Reading Language File: ";
inline constexpr std::string_view kLoadingLanguageFileText = "Loading Language File: ";
inline constexpr std::string_view kNoLanguageFileText = "NO LANGUAGE FILE!";

// The test before loading, through `files`. Shows "Testing Language File" on row 23. When
// `language_filename` (a configured name, DOS form or host path) names no
// file of at least one byte, it becomes ".\KOBU_E.LNG" and that one is
// tried. When that fails too, clears the screen, prints "NO LANGUAGE FILE!"
// and returns false: the caller ends the run (exit status 1).
bool TestLanguageFile(FileSystem& files, std::string& language_filename, Console& console);

// Both passes over the content of a language file, with their row-23 texts
// and one "." per entry recognised. Throws FatalError 62, 9 or 10 as above.
LanguageTexts LoadLanguageText(std::string_view content, Console& console);

// Reads the file that `language_filename` names (as TestLanguageFile left
// it) through `files` and loads it with LoadLanguageText.
LanguageTexts LoadLanguageFile(FileSystem& files, std::string_view language_filename,
                               Console& console);

// Copies the loaded user words into the command word table.
void ApplyUserWords(const LanguageTexts& texts, CommandWordTable& table);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_LANGUAGE_FILE_H_
