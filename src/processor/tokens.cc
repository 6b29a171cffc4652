#include "processor/tokens.h"

#include "common/text.h"
#include "host/fatal_error.h"

namespace kobu {

namespace {

// The first line of the block chosen for %CRESP% or %TRESP%, which must be
// there: the help texts of the run are built around it.
const std::string& ChosenFirstLine(const LanguageTexts& texts, TextKey key) {
  const ResponseText& block = texts.Block(key);
  if (!block.present || block.lines.empty()) {
    throw FatalError(kErrorSubscriptOutOfRange,
                     "language file lacks " + std::string(TextKeyName(key)));
  }
  return block.lines.front();
}

// The reply-time replacement: the character right after the token is
// dropped and one blank stands in its place.
void ReplaceDroppingNext(std::string& line, std::string_view token, std::string_view value) {
  const std::size_t at = FindFolded(line, token);
  if (at == std::string::npos) return;
  const std::size_t rest = at + token.size() + 1;
  std::string result = line.substr(0, at);
  result.append(value);
  result.push_back(' ');
  if (rest < line.size()) result.append(line, rest, std::string::npos);
  line = std::move(result);
}

}  // namespace

TokenTable MakeTokenTable(const LoadTimeValues& values) {
  TokenTable table;
  auto set = [&table](int row, std::string_view token, std::string value) {
    table.rows[row].token = std::string(token);
    table.rows[row].value = std::move(value);
  };
  set(kUserAskRow, kUserAskToken, std::string(kUserAskToken));
  set(kDbLongRow, kDbLongToken, std::string(kDbLongToken));
  set(kKobuUserRow, kKobuUserToken, values.robot_user_name);
  set(kMaxTiRow, kMaxTiToken, std::to_string(values.requests_per_scan));
  set(kMaxRqRow, kMaxRqToken, std::to_string(values.requests_per_msg));
  set(kMaxRRow, kMaxRToken, std::string(kMaxRToken));
  set(kMaxCRow, kMaxCToken, std::string(kMaxCToken));
  set(kCRespRow, kCRespToken, "");
  set(kTRespRow, kTRespToken, "");
  for (int i = 0; i < kCommandCount; ++i) {
    set(kFirstCommandTokenRow + i, "%" + std::string(kCommands[i].internal_word) + "%",
        values.user_words[i]);
  }
  return table;
}

std::string SubstituteLine(std::string_view line, const TokenTable& table) {
  std::string result(line);
  for (int row = kKobuUserRow; row < kTokenCount; ++row) {
    // The counts belong to the database in use when a reply is written.
    if (row == kMaxRRow || row == kMaxCRow) continue;
    const TokenEntry& entry = table.rows[row];
    const std::size_t at = FindFolded(result, entry.token);
    if (at == std::string::npos) continue;
    result.replace(at, entry.token.size(), entry.value);
  }
  return result;
}

TokenTable LoadTimeSubstitution(LanguageTexts& texts, const LoadTimeValues& values) {
  TokenTable table = MakeTokenTable(values);
  // %CRESP% first, while both responses are still empty; %TRESP% then sees
  // the category response but not itself.
  const TextKey category_key = values.categories_suppressed ? TextKey::kNCat : TextKey::kYCat;
  table.rows[kCRespRow].value = SubstituteLine(ChosenFirstLine(texts, category_key), table);
  const TextKey title_key = values.titles_suppressed ? TextKey::kNTitles : TextKey::kYTitles;
  table.rows[kTRespRow].value = SubstituteLine(ChosenFirstLine(texts, title_key), table);
  for (ResponseText& block : texts.blocks) {
    for (std::string& line : block.lines) line = SubstituteLine(line, table);
  }
  return table;
}

std::string ReplyTimeSubstitution(std::string_view line_with_crlf, const ReplyTimeValues& values) {
  if (ContainsFolded(line_with_crlf, kDbLongToken)) {
    std::string list;
    if (values.db_list_lines != nullptr) {
      for (const std::string& line : *values.db_list_lines) {
        list += line;
        list += kCrLf;
      }
    }
    return list;
  }
  std::string line(line_with_crlf);
  ReplaceDroppingNext(line, kMaxRToken, values.title_count);
  ReplaceDroppingNext(line, kMaxCToken, values.category_count);
  ReplaceDroppingNext(line, kUserAskToken, values.user_ask);
  return line;
}

}  // namespace kobu
