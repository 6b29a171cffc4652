// Tokens in the language texts: words between percent signs that stand for
// values known only to the running system. They are recognised in any letter
// case; a value is inserted as it stands.
//
// The token table has a row for each of these tokens and one for each
// command:
//
//   0  %USERASK%    the request being answered          reply time
//   1  %DBLONG%     the database list                   reply time
//   2  %KOBUUSER%   the robot's user name               load time
//   3  %MAXTI%      requests (messages) per scan        load time
//   4  %MAXRQ%      requests per message                load time
//   5  %MAXR%       title count of the database in use  reply time
//   6  %MAXC%       category count of the database      reply time
//   7  %CRESP%      first line of $NCAT or $YCAT        load time
//   8  %TRESP%      first line of $NTITLES or $YTITLES  load time
//   9..  %HELP% %DBLIST% %USE:% ... (each command's internal word)
//                   the user word of each command       load time
//
// Load time rewrites every line of every text block once, right after the
// language file is loaded; reply time rewrites each reply line as it is
// written (the blocks themselves stay unchanged then).
#ifndef KOBU_PROCESSOR_TOKENS_H_
#define KOBU_PROCESSOR_TOKENS_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "processor/command_words.h"
#include "processor/language_file.h"

namespace kobu {

// Row numbers of the token table.
inline constexpr int kUserAskRow = 0;
inline constexpr int kDbLongRow = 1;
inline constexpr int kKobuUserRow = 2;
inline constexpr int kMaxTiRow = 3;
inline constexpr int kMaxRqRow = 4;
inline constexpr int kMaxRRow = 5;
inline constexpr int kMaxCRow = 6;
inline constexpr int kCRespRow = 7;
inline constexpr int kTRespRow = 8;
inline constexpr int kFirstCommandTokenRow = 9;  // then one row per command
inline constexpr int kTokenCount = kFirstCommandTokenRow + kCommandCount;

inline constexpr std::string_view kUserAskToken = "%USERASK%";
inline constexpr std::string_view kDbLongToken = "%DBLONG%";
inline constexpr std::string_view kKobuUserToken = "%KOBUUSER%";
inline constexpr std::string_view kMaxTiToken = "%MAXTI%";
inline constexpr std::string_view kMaxRqToken = "%MAXRQ%";
inline constexpr std::string_view kMaxRToken = "%MAXR%";
inline constexpr std::string_view kMaxCToken = "%MAXC%";
inline constexpr std::string_view kCRespToken = "%CRESP%";
inline constexpr std::string_view kTRespToken = "%TRESP%";

struct TokenEntry {
  std::string token;  // in upper case, with its percent signs
  std::string value;
};

// `TokenTable`. Rows 0, 1, 5 and 6 are filled at reply time from
// ReplyTimeValues; in the table they hold their own token text.
struct TokenTable {
  std::array<TokenEntry, kTokenCount> rows;

  const std::string& CategoryResponse() const { return rows[kCRespRow].value; }  // %CRESP%
  const std::string& TitleResponse() const { return rows[kTRespRow].value; }     // %TRESP%
};

// The values fixed for the run. The two flags are those of database 1 after
// the /NOCAT and /NOTITLES overrides.
struct LoadTimeValues {
  std::string robot_user_name;
  int requests_per_scan = 0;
  int requests_per_msg = 0;
  bool categories_suppressed = false;
  bool titles_suppressed = false;
  std::array<std::string, kCommandCount> user_words;
};

// The table for `values`, with %CRESP% and %TRESP% still empty.
TokenTable MakeTokenTable(const LoadTimeValues& values);

// `line` with rows 2 to 16 applied in row order, each to its first
// occurrence only (%MAXR% and %MAXC% are left for reply time). A value is not
// searched again for its own token, but later rows are searched in the
// rewritten line, so a %TRESP% value that holds %HELP% gets it replaced too.
std::string SubstituteLine(std::string_view line, const TokenTable& table);

// `LoadTimeSubstitution`: fills the table, sets %CRESP% from the first line
// of $NCAT (categories suppressed) or $YCAT, then %TRESP% from $NTITLES or
// $YTITLES, each substituted first; then rewrites every line of every block
// present, in TextKey order. A chosen block the file lacks is error 9.
// Returns the table (with %CRESP% and %TRESP%) for the debug report.
TokenTable LoadTimeSubstitution(LanguageTexts& texts, const LoadTimeValues& values);

// The values of the reply being written.
struct ReplyTimeValues {
  // `DbListTable`: lines 0 to DatabaseCount + 2, all sent for %DBLONG%
  // (none when null).
  const std::vector<std::string>* db_list_lines = nullptr;
  std::string title_count;     // `TitleCount` of the database in use
  std::string category_count;  // `CategoryCount` of the database in use
  std::string user_ask;        // the text of the request being answered
};

// `ReplyTimeSubstitution`, on one reply line that ends with CR LF:
// a line holding %DBLONG% becomes the database list, every line followed by
// CR LF, and nothing else of it stays. Otherwise the first %MAXR%, then the
// first %MAXC%, then the first %USERASK% is replaced by its value; each
// replacement drops the one character after the token and puts one blank in
// its place (a token at the very end gets the blank too).
std::string ReplyTimeSubstitution(std::string_view line_with_crlf, const ReplyTimeValues& values);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_TOKENS_H_
