// No control byte that a request, a database or the language file brings
// reaches a reply as itself: the byte 1 at a line start would be a kludge
// line that a tosser obeys (a planted INTL routes the reply elsewhere), ESC
// a sequence the user's reader runs. Each is "?" in the text and in the
// subject; TAB stays (and CR and LF, which split the lines of the files the
// text passes through: the reply writer's own test shows them kept). The
// request processor is run as a process
// on the example configuration and a language file with the byte in its
// help text, against a database whose every text holds it, answering GET:
// (found and not found), ALL:, CAT:, TITLES, CATEGORIES and HELP.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/mealmaster_writer.h"
#include "host/files.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderSize = 190;
constexpr std::size_t kSubjectOffset = 72;
constexpr std::size_t kSubjectSize = 72;

Recipe RecipeHolding(char c) {
  Recipe recipe;
  recipe.title = std::string("CTL") + c + "PIE";
  recipe.categories = {std::string("PI") + c + "E"};
  recipe.yield = 1;
  recipe.yield_unit = std::string("Pie") + c;
  recipe.ingredients = {{1.0, "c ", std::string("nuts") + c + "chopped"}};
  recipe.directions = {"Boil.", c + std::string("INTL 9:9/9 2:250/101"),
                       c + std::string("MSGID: 9:9/9 12345678")};
  return recipe;
}

// The replies written, in number order: header and body.
std::vector<std::string> Replies(const ScopedTempDir& dir) {
  std::vector<std::string> replies;
  for (int number = 2; dir.Exists("netmail/" + std::to_string(number) + ".msg") ||
                       dir.Exists("netmail/" + std::to_string(number) + ".MSG");
       ++number) {
    const std::string name = "netmail/" + std::to_string(number);
    replies.push_back(dir.Read(dir.Exists(name + ".msg") ? name + ".msg" : name + ".MSG"));
  }
  return replies;
}

// Every line of `body` that starts with the byte 1 is one of the kludge
// lines the writer writes to 250/99.0 (in the zone it takes for the
// request) from 2:250/101.0.
bool OnlyOwnKludges(const std::string& body) {
  for (std::size_t start = 0; start < body.size();) {
    std::size_t end = body.find('\r', start);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(start, end - start);
    const bool own_intl = line.starts_with("\x01INTL ") &&
                          line.ends_with(":250/99.0 2:250/101.0 ") &&
                          line.find(' ', 6) == line.size() - 13;
    if (line.starts_with('\x01') && !own_intl && !line.starts_with("\x01MSGID: 2:250/101 ") &&
        !line.starts_with("\x01PID: KOBU_E ") &&
        line !=
            "\x01"
            "FLAGS DIR") {
      return false;
    }
    start = end + 1;
    if (start < body.size() && body[start] == '\n') ++start;
  }
  return true;
}

// The language file with one more last line in every text entry: the byte,
// "LNG" and the entry's key ("\x1bLNG $FOUND"). Value entries (the user
// name, the command words) stay as they are.
std::string WithTheByteInEveryText(std::string_view language, char c) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < language.size();) {
    std::size_t end = language.find("\r\n", start);
    if (end == std::string::npos) end = language.size();
    lines.emplace_back(language.substr(start, end - start));
    start = end + 2;
  }
  const auto separator = [&](std::size_t i) { return lines[i].starts_with("$---"); };
  std::string result;
  std::string pending;  // the line that ends the entry being copied
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (separator(i) && i + 2 < lines.size() && separator(i + 2)) {
      // An entry opens: separator, key line, separator.
      result += pending;
      const std::string key = lines[i + 1].substr(0, lines[i + 1].find(' '));
      const bool text = !key.starts_with("$CMD-") && key != "$KOBUSERVE_USERNAME" && key != "$EOF";
      pending = text ? c + std::string("LNG ") + key + "\r\n" : "";
      for (std::size_t k = i; k < i + 3; ++k) result += lines[k] + "\r\n";
      i += 2;
      continue;
    }
    result += lines[i] + "\r\n";
  }
  return result + pending;
}

TEST(ControlBytesInReplyTest, EveryControlByteReachesTheReplyAsAQuestionMark) {
  const fs::path examples = fs::path(KOBU_SOURCE_DIR) / "examples";
  const std::string language = ReadFile(HostFileSystem(), examples / "KOBU_E.LNG");
  for (int byte = 1; byte < 128; ++byte) {
    if ((byte >= 32 && byte != 127) || byte == '\r' || byte == '\n') continue;
    const char c = static_cast<char>(byte);
    const char shown = c == '\t' ? c : '?';
    ScopedTempDir dir;
    fs::copy_file(examples / "KOBU_E.CFG", dir / "KOBU_E.CFG");
    // The help text: the byte inside a line, and a line that begins with it.
    std::string help_language = language;
    const std::string help_line = "This is how to ask me.";
    ASSERT_NE(help_language.find(help_line), std::string::npos);
    help_language.replace(
        help_language.find(help_line), help_line.size(),
        std::string("This is how") + c + "[2J to ask me.\r\n" + c + "INTL 9:9/9 2:250/101");
    dir.Write("KOBU_E.LNG", WithTheByteInEveryText(help_language, c));
    fs::create_directories(dir / "db/cooking");
    fs::create_directories(dir / "db/desserts");
    AppendRecipes(HostFileSystem(), dir / "db/cooking", {RecipeHolding(c)});
    AppendRecipes(HostFileSystem(), dir / "db/desserts", {});
    ASSERT_EQ(RunProgram(KOBUEMNT_PATH, {".\\KOBU_E.CFG"}, dir.path()).exit_status, 0) << byte;
    const std::string asked = std::string("ab") + c + "cd";
    dir.Write("netmail/1.msg", MessageFileBytes(NetmailHeader("KOBUSERVE", "Ann Cook", 250, 101),
                                                "HELP\rGET: ctl\rGET: " + asked +
                                                    "\rALL: ctl\rCAT: pi\rTITLES\rCATEGORIES\r"));

    const RunResult result = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << byte << result.output;
    const std::vector<std::string> replies = Replies(dir);
    ASSERT_EQ(replies.size(), 7u) << byte << result.output;

    const std::string title = std::string("CTL") + shown + "PIE";
    std::size_t replies_with_title = 0;
    std::string bodies;
    for (const std::string& reply : replies) {
      const std::string subject = reply.substr(kSubjectOffset, kSubjectSize);
      const std::string body = reply.substr(kHeaderSize);
      EXPECT_TRUE(OnlyOwnKludges(body)) << byte << "\n" << body;
      if (c != '\t') {
        EXPECT_EQ(subject.find(c), std::string::npos) << byte << " " << subject;
        // The only such bytes left are the kludges' bytes 1.
        std::size_t own = 0;
        for (char b : body) own += b == c;
        EXPECT_EQ(own, c == '\x01' ? 4u : 0u) << byte << "\n" << body;
      }
      if (body.find(title) != std::string::npos) ++replies_with_title;
      bodies += body;
    }
    // GET:, ALL:, CAT: and TITLES show the title.
    EXPECT_GE(replies_with_title, 4u) << byte;
    // The request text is read with a TAB as a blank; the reply that did not
    // find it quotes it in its subject and its text.
    const std::string quoted = std::string("ab") + (c == '\t' ? ' ' : shown) + "cd";
    EXPECT_TRUE(std::any_of(replies.begin(), replies.end(), [&](const std::string& reply) {
      return reply.substr(kSubjectOffset, kSubjectSize).find(quoted) != std::string::npos;
    })) << byte;
    for (const std::string& expected :
         {std::string("nuts") + shown + "chopped", std::string("\r\n") + shown + "INTL 9:9/9",
          std::string("\r\n") + shown + "MSGID: 9:9/9", std::string("PI") + shown + "E", quoted,
          std::string("how") + shown + "[2J",
          // The texts of the language file that these replies are made of.
          shown + std::string("LNG $HELPRESP\r\n"), shown + std::string("LNG $FOUND\r\n"),
          shown + std::string("LNG $FAILED\r\n"), shown + std::string("LNG $ALLTITLE\r\n"),
          shown + std::string("LNG $ALLCAT\r\n")}) {
      EXPECT_NE(bodies.find(expected), std::string::npos) << byte << " " << expected;
    }
  }
}

}  // namespace
}  // namespace kobu::testing
