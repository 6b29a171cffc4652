// A NUL that a request message or a database brings never stands inside a
// reply's text: a tosser packs a stored message only up to its first NUL, so
// the rest of the reply and its Origin line would never leave the system.
// The request processor is run as a process on the example configuration and
// language file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/mealmaster_writer.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderSize = 190;

Recipe RecipeWithNuls() {
  Recipe recipe;
  recipe.title = std::string("Nut\0Bread", 9);
  recipe.categories = {"Breads"};
  recipe.yield = 1;
  recipe.yield_unit = "Loaf";
  recipe.ingredients = {{1.0, "c ", std::string("nuts\0chopped", 12)}};
  recipe.directions = {std::string("Mix\0well.", 9)};
  return recipe;
}

TEST(NulInReplyTest, ANulFromARequestOrADatabaseIsWrittenAsABlank) {
  const struct {
    std::string request;   // the body line of the request message
    std::string expected;  // text the reply's body holds
  } kCases[] = {
      // Not found: the reply quotes the request (%USERASK%).
      {std::string("GET: ab\0cd\r", 11), "your request ab cd in"},
      // Found: the recipe's own texts, with NULs, are exported.
      {"GET: nut\r", "Mix well."},
      {"GET: nut\r", "nuts chopped"},
      {"GET: nut\r", "NUT BREAD"},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    const fs::path examples = fs::path(KOBU_SOURCE_DIR) / "examples";
    for (const char* name : {"KOBU_E.CFG", "KOBU_E.LNG"})
      fs::copy_file(examples / name, dir / name);
    fs::create_directories(dir / "db/cooking");
    AppendRecipes(HostFileSystem(), dir / "db/cooking", {RecipeWithNuls()});
    for (const char* db : {"db/cooking/", "db/desserts/"}) {
      dir.Write(std::string(db) + "KOBU_ET.MAX", "1\r\n");
      dir.Write(std::string(db) + "KOBU_EC.MAX", "1\r\n");
    }
    dir.Write("netmail/1.msg",
              MessageFileBytes(NetmailHeader("KOBUSERVE", "Ann Cook", 250, 101), c.request));

    const RunResult result = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << c.request << result.output;
    ASSERT_TRUE(dir.Exists("netmail/2.msg")) << c.request << result.output;
    const std::string body = dir.Read("netmail/2.msg").substr(kHeaderSize);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\0'), 1) << c.request;
    EXPECT_EQ(body.back(), '\0') << c.request;
    EXPECT_NE(body.find(c.expected), std::string::npos) << c.request << "\n" << body;
    EXPECT_NE(body.find("\r\n---\r\n* Origin: "), std::string::npos) << c.request;
  }
}

}  // namespace
}  // namespace kobu::testing
