// The sample BBS of examples/ as a sysop sets it up: the recipes imported,
// the indexes built, the two sample requests answered.
#include "support/sample_bbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

TEST(SampleBbsTest, AnswersTheSampleRequests) {
  ScopedTempDir dir;
  const fs::path examples = CopySampleBbs(dir.path());

  // Beside the Meal-Master text in code page 437, a web recipe (its en dash
  // becomes "-") and a file in UTF-8 (two typographic apostrophes become "'").
  RunResult result = RunProgram(KOBUEIMP_PATH,
                                {"./db/cooking/", (examples / "recipes/cooking.mmf").string(),
                                 (examples / "recipes/kasespatzle.json").string()},
                                dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output,
            "25 recipes read, 25 imported, 0 skipped, 1 characters transliterated or replaced\n");
  result = RunProgram(KOBUEIMP_PATH,
                      {"./db/desserts/", (examples / "recipes/desserts.mmf").string(),
                       (examples / "recipes/creme-brulee-utf8.mmf").string()},
                      dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output,
            "13 recipes read, 13 imported, 0 skipped, 2 characters transliterated or replaced\n");
  ASSERT_EQ(RunProgram(KOBUEMNT_PATH, {}, dir.path()).exit_status, 0);
  EXPECT_EQ(dir.Read("db/cooking/KOBU_ET.MAX"), "25\r\n");
  EXPECT_EQ(dir.Read("db/desserts/KOBU_EC.MAX"), "11\r\n");  // "French" is new

  result = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("Processed 10 request(s) to KOBUSERVE_Enhanced"), std::string::npos)
      << result.output;
  std::vector<std::string> subjects;
  for (int number = 5; number <= 16; ++number) {
    const fs::path reply = dir / "netmail" / (std::to_string(number) + ".msg");
    if (!fs::exists(reply)) continue;
    const std::string bytes = dir.Read("netmail/" + reply.filename().string());
    subjects.push_back(bytes.substr(72, bytes.find('\0', 72) - 72));
  }
  // Bob's DBLIST is found before his USE: and carries the database his
  // message starts from, the first (Jane's USE: in the message before never
  // reaches his): it sorts before his USE: and his requests. Carol asks in
  // code page 437.
  EXPECT_EQ(subjects,
            (std::vector<std::string>{"db: DESSERTS, Apple Pie", "DBLIST", "db: COOKING, CHICKEN",
                                      "db: COOKING, SOUP", "db: COOKING, K\x84sesp\x84tzle",
                                      "db: DESSERTS, cr\x8Ame br\x96l\x82"
                                      "e"}));
  EXPECT_NE(dir.Read("netmail/6.msg").find("    Title: APPLE PIE\r\n"), std::string::npos);
  // The recipes from JSON-LD and from UTF-8, in code page 437.
  const std::string web = dir.Read("netmail/12.msg");
  EXPECT_NE(web.find("    Title: K\x84SESP\x84TZLE\r\n"), std::string::npos) << web;
  EXPECT_NE(web.find("    200 g  Emmentaler or Bergk\x84se,\r\n           -grated\r\n"),
            std::string::npos)
      << web;
  EXPECT_NE(web.find("\r\nSP\x84TZLE\r\nBeat the flour"), std::string::npos) << web;
  const std::string utf8 = dir.Read("netmail/14.msg");
  EXPECT_NE(utf8.find("    Title: CR\x8AME BR\x96L\x82"
                      "E\r\n"),
            std::string::npos)
      << utf8;
  EXPECT_NE(utf8.find("Heat the oven to 150\xF8"
                      "C."),
            std::string::npos)
      << utf8;
  EXPECT_NE(utf8.find("Don't let it stand"), std::string::npos) << utf8;
}

}  // namespace
}  // namespace kobu::testing
