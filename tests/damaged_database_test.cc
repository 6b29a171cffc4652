// A damaged database (one from elsewhere, a file cut short by a disk fault)
// is named, never served silently: KOBUEMNT says which recipes it leaves
// out of the indexes and why, and counts only those it lists; GET:'s
// reader gives nothing for a recipe with lines past the end of their file,
// rather than the recipe without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/index_files.h"
#include "common/mealmaster_db.h"
#include "common/mealmaster_format.h"
#include "common/mealmaster_writer.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/files.h"
#include "maintenance/maintenance_run.h"
#include "support/config_text.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

// Four recipes, each with two ingredient and two direction lines: recipe k
// (record k + 1 of INDEX.MME) has its lines in records 2k and 2k + 1 of
// INGRED.MME and DIRECT.MME.
std::vector<Recipe> FourRecipes() {
  std::vector<Recipe> recipes;
  for (const char* title : {"APPLE PIE", "BREAD", "CHOWDER", "DUMPLINGS"}) {
    recipes.push_back(
        Recipe{title,
               {std::string("Cat") + title[0]},
               4,
               "Servings",
               {{1.0, "c ", std::string(title) + " one"}, {2.0, "c ", std::string(title) + " two"}},
               {std::string(title) + " first.", std::string(title) + " last."}});
  }
  return recipes;
}

void CutTo(const fs::path& file, std::uintmax_t length) { fs::resize_file(file, length); }

TEST(DamagedDatabaseTest, IsNamedAndNeverServedSilently) {
  const struct {
    const char* name;
    std::function<void(const fs::path& db)> damage;
    std::string titles;               // the title index KOBUEMNT writes
    std::string title_count;          // and its count
    std::vector<std::string> report;  // lines on the console (and in the log)
    std::vector<bool> whole;          // GET:'s reader, recipe by recipe
  } kCases[] = {
      {"undamaged",
       [](const fs::path&) {},
       "APPLE PIE,BREAD,CHOWDER,DUMPLINGS\r\n",
       "4\r\n",
       {},
       {true, true, true, true}},
      // DUMPLINGS's ingredients are INGRED.MME records 8 and 9.
      {"ingredient lines past the end",
       [](const fs::path& db) { CutTo(db / "INGRED.MME", 7 * kIngredientRecordSize); },
       "APPLE PIE,BREAD,CHOWDER\r\n",
       "3\r\n",
       {"COOKING: recipe 5 of .\\DB\\INDEX.MME left out, its lines lie past the end of "
        "INGRED.MME or DIRECT.MME",
        "COOKING: 1 damaged recipes left out of the indexes"},
       {true, true, true, false}},
      // Only the last direction line of DUMPLINGS (record 9) is gone, and a
      // part of a record does not count.
      {"one direction line past the end",
       [](const fs::path& db) { CutTo(db / "DIRECT.MME", 8 * kDirectionRecordSize + 40); },
       "APPLE PIE,BREAD,CHOWDER\r\n",
       "3\r\n",
       {"COOKING: recipe 5 of .\\DB\\INDEX.MME left out, its lines lie past the end of "
        "INGRED.MME or DIRECT.MME",
        "COOKING: 1 damaged recipes left out of the indexes"},
       {true, true, true, false}},
      {"both line files gone but for record 1",
       [](const fs::path& db) {
         CutTo(db / "INGRED.MME", kIngredientRecordSize);
         CutTo(db / "DIRECT.MME", kDirectionRecordSize);
       },
       "\r\n",
       "0\r\n",
       {"COOKING: recipe 2 of .\\DB\\INDEX.MME left out, its lines lie past the end of "
        "INGRED.MME or DIRECT.MME",
        "COOKING: recipe 3 of .\\DB\\INDEX.MME left out, its lines lie past the end of "
        "INGRED.MME or DIRECT.MME",
        "COOKING: recipe 4 of .\\DB\\INDEX.MME left out, its lines lie past the end of "
        "INGRED.MME or DIRECT.MME",
        "COOKING: recipe 5 of .\\DB\\INDEX.MME left out, its lines lie past the end of "
        "INGRED.MME or DIRECT.MME",
        "COOKING: 4 damaged recipes left out of the indexes"},
       {false, false, false, false}},
      // A cut INDEX.MME: the partial last record is no recipe.
      {"a cut INDEX.MME",
       [](const fs::path& db) { CutTo(db / "INDEX.MME", 4 * kIndexRecordSize + 100); },
       "APPLE PIE,BREAD,CHOWDER\r\n",
       "3\r\n",
       {"COOKING: .\\DB\\INDEX.MME ends in a partial record of 100 bytes, left out"},
       {true, true, true}},
      // Count files that disagree with their indexes are written anew.
      {"counts that disagree with their indexes",
       [](const fs::path& db) {
         std::filesystem::remove(db / "KOBU_ET.MAX");
         std::filesystem::remove(db / "KOBU_EC.MAX");
         std::ofstream(db / "kobu_et.max") << "99\r\n";
         std::ofstream(db / "kobu_ec.max") << "-3\r\n";
       },
       "APPLE PIE,BREAD,CHOWDER,DUMPLINGS\r\n",
       "4\r\n",
       {},
       {true, true, true, true}},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    ConfigText config;
    config.databases = {".\\DB\\,COOKING,Soups,Y,Y"};
    dir.Write("KOBU_E.CFG", config.Text());
    fs::create_directories(dir / "db");
    AppendRecipes(HostFileSystem(), dir / "db", FourRecipes());
    dir.Write("db/KOBU_ET.MAX", "4\r\n");
    dir.Write("db/KOBU_EC.MAX", "4\r\n");
    c.damage(dir / "db");

    RecordingConsole console;
    FixedClock clock({1996, 3, 7, 9, 5, 3});
    ASSERT_EQ(RunMaintenance({}, console, clock, HostFileSystem()), 0) << c.name;
    EXPECT_EQ(ReadIndexFileIfPresent(HostFileSystem(), dir / "db" / "KOBU_ET.CDF"), c.titles)
        << c.name;
    EXPECT_EQ(ReadFile(HostFileSystem(), dir / "db" / "KOBU_ET.MAX"), c.title_count) << c.name;
    // Each recipe has a category of its own.
    EXPECT_EQ(ReadFile(HostFileSystem(), dir / "db" / "KOBU_EC.MAX"), c.title_count) << c.name;
    const std::string log = dir.Read("KOBU_E.LOG");
    for (const std::string& line : c.report) {
      EXPECT_NE(console.text().find(line + "\n"), std::string::npos)
          << c.name << ": " << line << "\n"
          << console.text();
      EXPECT_NE(log.find("|            " + line + "\r\n"), std::string::npos)
          << c.name << ": " << line << "\n"
          << log;
    }
    if (c.report.empty()) {
      EXPECT_EQ(console.text().find("left out"), std::string::npos) << c.name << console.text();
    }

    RecipeReader reader(HostFileSystem(), dir / "db");
    ASSERT_EQ(RecipeRecordCount(HostFileSystem(), dir / "db" / "INDEX.MME"), c.whole.size() + 1)
        << c.name;
    for (std::size_t k = 0; k < c.whole.size(); ++k) {
      const std::optional<Recipe> recipe = reader.ReadWhole(k + 2);
      EXPECT_EQ(recipe.has_value(), c.whole[k]) << c.name << ": recipe " << k + 2;
      if (recipe) {
        EXPECT_EQ(recipe->ingredients.size(), 2u) << c.name;
        EXPECT_EQ(recipe->directions.size(), 2u) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace kobu::testing
