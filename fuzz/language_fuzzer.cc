// The language file: both passes of the loader, then what the run does with
// the texts: the user words go into the command word table, the load-time
// substitution rewrites every block (once with the category and title lists
// allowed, once with both refused), and every rewritten line goes through the
// reply-time substitution as a reply line would. A block missing from the
// file and the loader's own failures end with their FatalError; every other
// outcome is a finding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "fuzz_check.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "processor/command_words.h"
#include "processor/language_file.h"
#include "processor/tokens.h"

namespace {

using kobu::fuzz::IsOneOf;

constexpr int kLoadErrors[] = {kobu::kErrorInputPastEnd, kobu::kErrorSubscriptOutOfRange,
                               kobu::kErrorDuplicateDefinition};
constexpr int kSubstitutionErrors[] = {kobu::kErrorSubscriptOutOfRange};

constexpr std::string_view kReplyTokens[] = {kobu::kMaxRToken, kobu::kMaxCToken,
                                             kobu::kUserAskToken, kobu::kDbLongToken};

bool HoldsReplyToken(std::string_view line) {
  for (std::string_view token : kReplyTokens) {
    if (kobu::ContainsFolded(line, token)) return true;
  }
  return false;
}

void CheckLoaded(const kobu::LanguageTexts& texts) {
  for (const kobu::ResponseText& block : texts.blocks) {
    KOBU_FUZZ_CHECK(block.present == !block.lines.empty());
  }
  kobu::CommandWordTable table = kobu::MakeCommandWordTable();
  kobu::ApplyUserWords(texts, table);
  for (int i = 0; i < kobu::kCommandCount; ++i) {
    KOBU_FUZZ_CHECK(table[i].user_word == texts.user_words[i]);
    KOBU_FUZZ_CHECK(table[i].internal_word == kobu::kCommands[i].internal_word);
  }
}

// The reply lines of every block, as the reply writer would send them. The
// values come from the file itself, so that they may hold tokens too.
void CheckReplyTime(const kobu::LanguageTexts& texts) {
  const std::vector<std::string> db_list = {"Databases:", texts.robot_user_name, ""};
  kobu::ReplyTimeValues values;
  values.db_list_lines = &db_list;
  values.title_count = "1234";
  values.category_count = "56";
  values.user_ask = texts.user_words[kobu::kGetCode] + " " + texts.robot_user_name;
  std::string expected_list;
  for (const std::string& line : db_list) expected_list += line + "\r\n";
  for (const kobu::ResponseText& block : texts.blocks) {
    for (const std::string& line : block.lines) {
      const std::string reply_line = line + "\r\n";
      const std::string result = kobu::ReplyTimeSubstitution(reply_line, values);
      if (kobu::ContainsFolded(reply_line, kobu::kDbLongToken)) {
        KOBU_FUZZ_CHECK(result == expected_list);
      } else if (!HoldsReplyToken(reply_line)) {
        KOBU_FUZZ_CHECK(result == reply_line);
      }
    }
  }
}

void CheckSubstitution(kobu::LanguageTexts texts, bool lists_refused) {
  kobu::LoadTimeValues values;
  values.robot_user_name = texts.robot_user_name;
  values.requests_per_scan = lists_refused ? -32768 : 20;
  values.requests_per_msg = lists_refused ? 32767 : 5;
  values.categories_suppressed = lists_refused;
  values.titles_suppressed = lists_refused;
  values.user_words = texts.user_words;
  std::array<std::size_t, kobu::kTextKeyCount> line_counts{};
  for (int i = 0; i < kobu::kTextKeyCount; ++i) line_counts[i] = texts.blocks[i].lines.size();
  try {
    const kobu::TokenTable table = kobu::LoadTimeSubstitution(texts, values);
    for (int i = 0; i < kobu::kTextKeyCount; ++i) {
      KOBU_FUZZ_CHECK(texts.blocks[i].lines.size() == line_counts[i]);
    }
    const kobu::TextKey category_key = lists_refused ? kobu::TextKey::kNCat : kobu::TextKey::kYCat;
    const kobu::TextKey title_key =
        lists_refused ? kobu::TextKey::kNTitles : kobu::TextKey::kYTitles;
    KOBU_FUZZ_CHECK(texts.Block(category_key).present && texts.Block(title_key).present);
    for (int row = 0; row < kobu::kTokenCount; ++row) {
      KOBU_FUZZ_CHECK(!table.rows[row].token.empty());
    }
    CheckReplyTime(texts);
  } catch (const kobu::FatalError& error) {
    KOBU_FUZZ_CHECK(IsOneOf(error.number(), kSubstitutionErrors));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content = kobu::fuzz::AsText(data, size);
  kobu::RecordingConsole console;
  kobu::LanguageTexts texts;
  try {
    texts = kobu::LoadLanguageText(content, console);
  } catch (const kobu::FatalError& error) {
    KOBU_FUZZ_CHECK(IsOneOf(error.number(), kLoadErrors));
    return 0;
  }
  CheckLoaded(texts);
  CheckSubstitution(texts, false);
  CheckSubstitution(std::move(texts), true);
  return 0;
}
