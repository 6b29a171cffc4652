// The sample BBS of examples/ as a sysop sets it up: the recipes imported,
// the indexes built, the two sample requests answered.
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
  const fs::path examples = fs::path(KOBU_SOURCE_DIR) / "examples";
  ScopedTempDir dir;
  for (const char* name : {"KOBU_E.CFG", "KOBU_E.LNG"}) fs::copy_file(examples / name, dir / name);
  fs::create_directories(dir / "db/cooking");
  fs::create_directories(dir / "db/desserts");
  fs::create_directories(dir / "netmail");
  for (const auto& entry : fs::directory_iterator(examples / "netmail")) {
    fs::copy_file(entry.path(), dir / "netmail" / entry.path().filename());
  }

  RunResult result = RunProgram(KOBUEIMP_PATH, {"./db/cooking/", (examples / "recipes/cooking.mmf").string()},
                    dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "24 recipes read, 24 imported, 0 skipped\n");
  result = RunProgram(KOBUEIMP_PATH, {"./db/desserts/", (examples / "recipes/desserts.mmf").string()},
                      dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "12 recipes read, 12 imported, 0 skipped\n");
  ASSERT_EQ(RunProgram(KOBUEMNT_PATH, {}, dir.path()).exit_status, 0);
  EXPECT_EQ(dir.Read("db/cooking/KOBU_ET.MAX"), "24\r\n");
  EXPECT_EQ(dir.Read("db/desserts/KOBU_EC.MAX"), "10\r\n");

  result = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("Processed 6 request(s) to KOBUSERVE_Enhanced"), std::string::npos)
      << result.output;
  std::vector<std::string> subjects;
  for (int number = 4; number <= 9; ++number) {
    const fs::path reply = dir / "netmail" / (std::to_string(number) + ".msg");
    if (!fs::exists(reply)) continue;
    const std::string bytes = dir.Read("netmail/" + reply.filename().string());
    subjects.push_back(bytes.substr(72, bytes.find('\0', 72) - 72));
  }
  // The USE: records take 4 and 6. Bob's DBLIST is found before his USE:
  // and so carries the database Jane's message chose last (002): it sorts
  // after his requests for database 001.
  EXPECT_EQ(subjects, (std::vector<std::string>{"db: DESSERTS, Apple Pie", "db: COOKING, CHICKEN",
                                                "db: COOKING, SOUP", "DBLIST"}));
  EXPECT_NE(dir.Read("netmail/5.msg").find("    Title: APPLE PIE\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kobu::testing
