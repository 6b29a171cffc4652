/*
 * Runs the maintenance program in-process over small recipe databases in a temporary directory and
 * checks the index files, count files, log and console text it leaves. A test creates its
 * databases with Database, writes KOBU_E.CFG from Config, then calls Run and reads the results
 * back. The configuration names its paths relative to the current directory, which the fixture
 * sets to the temporary directory for its whole life. The console is replaced for each run, but
 * files on disk stay, so a test that runs more than once must clear or save them itself.
 */
#include "maintenance/maintenance_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/mealmaster_writer.h"
#include "common/recipe.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/files.h"
#include "support/config_text.h"
#include "support/host_file_system.h"
#include "support/small_recipe.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::ScopedCurrentDirectory;
using testing::ScopedTempDir;
using testing::SmallRecipe;

// Each element is one complete database line, and their order is the order in which the run
// handles the databases. FailureInADatabaseReportsItsStep overwrites the 11 characters of the log
// name by position, so a log name of another length here would break that test.
std::string Config(const std::vector<std::string>& database_lines) {
  testing::ConfigText config;
  config.log_file = ".\\MAINT.LOG";
  config.databases = database_lines;
  return config.Text();
}

class MaintenanceRunTest : public ::testing::Test {
 protected:
  // The clock stands still, so the start line and the line after each database carry the same time
  // and the log can be compared as exact text.
  MaintenanceRunTest() : cwd_(dir_.path()), clock_({2026, 12, 23, 14, 3, 22}) {}

  void Database(const std::string& folder, const std::vector<Recipe>& recipes) {
    std::filesystem::create_directories(dir_ / folder);
    AppendRecipes(HostFileSystem(), dir_ / folder, recipes);
  }

  // The empty argument list makes the program take its default configuration file, KOBU_E.CFG in
  // the current directory. The fresh console keeps text of an earlier run from satisfying a
  // search.
  int Run() {
    console_ = RecordingConsole();
    return RunMaintenance({}, console_, clock_, HostFileSystem());
  }

  // Must stay declared before cwd_: members are constructed in declaration order and cwd_ takes
  // its path from here. Destruction goes the other way, so cwd_ ends while this object still
  // exists.
  ScopedTempDir dir_;
  ScopedCurrentDirectory cwd_;
  FixedClock clock_;
  RecordingConsole console_;
};

TEST_F(MaintenanceRunTest, RebuildsEveryDatabaseInOrderAndLogsEach) {
  Database("db1",
           {SmallRecipe("Apple Pie", {"Desserts", "Pies"}), SmallRecipe("APPLE PIE", {"Desserts"}),
            SmallRecipe("apple pie   ", {"Pies", "Baking"})});
  Database("db2", {SmallRecipe("Chicken Soup", {"Soups"})});
  // The first directory is db1 on disk but DB1 here, so the lookup has to ignore case even on a
  // case-sensitive file system. The second has no final backslash.
  dir_.Write("KOBU_E.CFG", Config({".\\DB1\\,COOKING,x,Y,Y", ".\\db2,Soups,y,Y,Y"}));

  ASSERT_EQ(Run(), 0) << console_.text();
  EXPECT_EQ(dir_.Read("MAINT.LOG"),
            "/---------  KOBU_E MAINT 12-23-2026\r\n"
            "| --------  14:03:22\r\n"
            "|            COOKING Recipes: 3\r\n"
            "|         COOKING Categories: 3\r\n"
            "|-------- 14:03:22\r\n"
            "|            Soups Recipes: 1\r\n"
            "|         Soups Categories: 1\r\n"
            "|-------- 14:03:22\r\n"
            "\\---------  KOBU_E MAINT completed\r\n");
  // Three spellings of one title are one entry; every recipe is counted.
  EXPECT_EQ(dir_.Read("db1/KOBU_Et.CDF"), "APPLE PIE\r\n");
  EXPECT_EQ(dir_.Read("db1/KOBU_ET.MAX"), "3\r\n");
  // The three recipes name five categories between them, which fold to three distinct entries in
  // sorted order. The category count is the number of these entries, whereas the title count is
  // the number of recipes: 3 here against a single title entry.
  EXPECT_EQ(dir_.Read("db1/KOBU_Ec.CDF"), "BAKING,DESSERTS,PIES\r\n");
  EXPECT_EQ(dir_.Read("db1/KOBU_EC.MAX"), "3\r\n");
  // A directory written without its final backslash gets one.
  EXPECT_EQ(dir_.Read("db2/KOBU_Et.CDF"), "CHICKEN SOUP\r\n");
  EXPECT_EQ(dir_.Read("db2/KOBU_EC.MAX"), "1\r\n");
  // The work files are made in the current directory, not in a database's, and a finished run
  // leaves neither behind.
  EXPECT_FALSE(dir_.Exists("WORK.TTL"));
  EXPECT_FALSE(dir_.Exists("WORK.CAT"));
  const std::string& console = console_.text();
  EXPECT_NE(console.find("Current DB: .\\DB1\\INDEX.MME, AKA: COOKING\n"), std::string::npos)
      << console;
  EXPECT_NE(
      console.find("Making work copy of: .\\db2\\KOBU_Et.CDF ...\n\nSort .\\db2\\KOBU_Et.CDF\n"),
      std::string::npos)
      << console;
  EXPECT_NE(console.find("\nAPPLE PIE\n"), std::string::npos) << "index lines are shown";
}

TEST_F(MaintenanceRunTest, ElevenRecordsAreTenRecipes) {
  std::vector<Recipe> recipes;
  // One-digit numbers keep each title at eight characters, on which the line break checked below
  // depends, and make text order equal number order. A "Recipe 10" would be nine long and sort
  // before "Recipe 2".
  for (int i = 0; i < 10; ++i) recipes.push_back(SmallRecipe("Recipe " + std::to_string(i), {"A"}));
  Database("db", recipes);
  // Ten recipes occupy 11 records of 634 bytes, 6974 in all, so dividing the size by the record
  // length gives one more than the number of recipes. This checks that premise before the count is
  // tested.
  ASSERT_EQ(std::filesystem::file_size(dir_ / "db" / "INDEX.MME"), 11u * 634u);
  dir_.Write("KOBU_E.CFG", Config({".\\db\\,DB,x,Y,Y"}));
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(dir_.Read("db/KOBU_ET.MAX"), "10\r\n");
  // The first line counts the comma before its first entry: seven entries
  // of eight characters make 63, an eighth would make 72.
  EXPECT_EQ(dir_.Read("db/KOBU_Et.CDF"),
            "RECIPE 0,RECIPE 1,RECIPE 2,RECIPE 3,RECIPE 4,RECIPE 5,RECIPE 6\r\n"
            "RECIPE 7,RECIPE 8,RECIPE 9\r\n");
}

TEST_F(MaintenanceRunTest, TwoRunsGiveIdenticalFiles) {
  Database("db", {SmallRecipe("Beef Stew", {"Beef", "Stews"}), SmallRecipe("Pie", {"Beef"})});
  dir_.Write("KOBU_E.CFG", Config({".\\db\\,DB,x,Y,Y"}));
  ASSERT_EQ(Run(), 0);
  const std::vector<std::string> names = {"KOBU_Et.CDF", "KOBU_Ec.CDF", "KOBU_ET.MAX",
                                          "KOBU_EC.MAX"};
  std::vector<std::string> first;
  // The contents are kept in memory because the next run writes the same four names.
  for (const std::string& name : names) first.push_back(dir_.Read("db/" + name));
  // This run starts with the first run's indexes and counts in place, so adding to them instead of
  // replacing them would show as a difference.
  ASSERT_EQ(Run(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(dir_.Read("db/" + names[i]), first[i]) << names[i];
  }
}

// An index without entries is one empty line and its count 0, so that the
// request processor lists nothing instead of taking the index for missing.
TEST_F(MaintenanceRunTest, DatabaseWithoutRecipesGetsIndexesOfOneEmptyLineAndTheRunGoesOn) {
  // A null pointer writes no file, while an empty string writes a file of length 0; the last case
  // is a file of a single byte.
  const struct {
    const char* name;
    const char* index_mme;  // nullptr: no INDEX.MME at all
  } kCases[] = {
      {"missing INDEX.MME", nullptr},
      {"INDEX.MME of length 0", ""},
      {"INDEX.MME shorter than its first record", "\x05"},
  };
  Database("db", {SmallRecipe("Pie", {"Desserts"})});
  // The empty database comes first, so the PIE index of the second proves that the run went on
  // after it.
  dir_.Write("KOBU_E.CFG", Config({".\\empty\\,EMPTY,x,Y,Y", ".\\db\\,DB,x,Y,Y"}));
  for (const auto& c : kCases) {
    // Indexes left by the previous case would otherwise let the checks pass without this run
    // having written any.
    std::filesystem::remove_all(dir_ / "empty");
    std::filesystem::create_directories(dir_ / "empty");
    if (c.index_mme != nullptr) dir_.Write("empty/INDEX.MME", c.index_mme);
    // The log is searched, not compared whole, so lines of the previous case could otherwise be
    // taken for this one's.
    std::filesystem::remove(dir_ / "MAINT.LOG");
    ASSERT_EQ(Run(), 0) << c.name << console_.text();
    EXPECT_EQ(dir_.Read("empty/KOBU_Et.CDF"), "\r\n") << c.name;
    EXPECT_EQ(dir_.Read("empty/KOBU_Ec.CDF"), "\r\n") << c.name;
    EXPECT_EQ(dir_.Read("empty/KOBU_ET.MAX"), "0\r\n") << c.name;
    EXPECT_EQ(dir_.Read("empty/KOBU_EC.MAX"), "0\r\n") << c.name;
    // The log holds only its "Recipes:" and "Categories:" lines; the note
    // is shown on the console.
    const std::string log = dir_.Read("MAINT.LOG");
    EXPECT_NE(log.find("|            EMPTY Recipes: 0\r\n"
                       "|         EMPTY Categories: 0\r\n"),
              std::string::npos)
        << c.name << log;
    EXPECT_NE(
        console_.text().find("\nEMPTY: no recipe in .\\empty\\INDEX.MME, empty indexes written\n"),
        std::string::npos)
        << c.name << console_.text();
    EXPECT_EQ(dir_.Read("db/KOBU_Et.CDF"), "PIE\r\n") << c.name;
  }
}

TEST_F(MaintenanceRunTest, RecipesWithoutEntriesGiveIndexesOfOneEmptyLine) {
  // Two recipes without categories: a title index, an empty category index.
  Database("nocat", {SmallRecipe("Tea", {}), SmallRecipe("Toast", {""})});
  // Only blank titles: an empty title index, though two recipes are counted.
  Database("blank", {SmallRecipe("", {"Drinks"}), SmallRecipe("   ", {"Drinks"})});
  // Tea has no category at all and Toast one with an empty name; neither may become an entry. In
  // the other database the blank titles give no entry but still count as 2 recipes, while their
  // shared category gives one entry.
  dir_.Write("KOBU_E.CFG", Config({".\\nocat\\,NOCAT,x,Y,Y", ".\\blank\\,BLANK,x,Y,Y"}));
  ASSERT_EQ(Run(), 0) << console_.text();
  EXPECT_EQ(dir_.Read("nocat/KOBU_Et.CDF"), "TEA,TOAST\r\n");
  EXPECT_EQ(dir_.Read("nocat/KOBU_ET.MAX"), "2\r\n");
  EXPECT_EQ(dir_.Read("nocat/KOBU_Ec.CDF"), "\r\n");
  EXPECT_EQ(dir_.Read("nocat/KOBU_EC.MAX"), "0\r\n");
  EXPECT_EQ(dir_.Read("blank/KOBU_Et.CDF"), "\r\n");
  EXPECT_EQ(dir_.Read("blank/KOBU_ET.MAX"), "2\r\n");
  EXPECT_EQ(dir_.Read("blank/KOBU_Ec.CDF"), "DRINKS\r\n");
  EXPECT_EQ(dir_.Read("blank/KOBU_EC.MAX"), "1\r\n");
  const std::string log = dir_.Read("MAINT.LOG");
  EXPECT_NE(log.find("|            NOCAT Recipes: 2\r\n|         NOCAT Categories: 0\r\n"),
            std::string::npos)
      << log;
}

TEST_F(MaintenanceRunTest, MissingDatabaseDirectoryStopsWhereItsPathsAreSet) {
  Database("db", {SmallRecipe("Pie", {"Desserts"})});
  // The missing directory comes second, so the test can show that the database before it was
  // completed and logged.
  dir_.Write("KOBU_E.CFG", Config({".\\db\\,DB,x,Y,Y", ".\\gone\\,GONE,x,Y,Y"}));
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(console_.text().find("Error at line 14 ...\n\nError 76 \"path not found\", process "
                                 "aborted!\nPath: .\\gone\\\n"),
            std::string::npos)
      << console_.text();
  // The step that fails comes before the database is announced, so its name appears only in the
  // error's path.
  EXPECT_EQ(console_.text().find("Current DB: .\\gone\\"), std::string::npos) << console_.text();
  // The database before it is finished; nothing is logged for the missing one.
  EXPECT_EQ(dir_.Read("db/KOBU_Et.CDF"), "PIE\r\n");
  const std::string log = dir_.Read("MAINT.LOG");
  EXPECT_NE(log.find("|            DB Recipes: 1\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("GONE"), std::string::npos) << log;
  // The run must report the directory, not create it.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gone"));
  EXPECT_FALSE(dir_.Exists("WORK.TTL"));
  EXPECT_FALSE(dir_.Exists("WORK.CAT"));
}

TEST_F(MaintenanceRunTest, WorkFilesOfAnInterruptedRunAreRemovedAtTheStart) {
  Database("db", {SmallRecipe("Pie", {"Desserts"})});
  // With a usable database the run would make and delete work files of its own, hiding whether the
  // stale ones were removed at the start.
  dir_.Write("KOBU_E.CFG", Config({".\\gone\\,GONE,x,Y,Y"}));
  dir_.Write("WORK.TTL", "STALE TITLE LINE\r\n");
  dir_.Write("work.cat", "STALE CATEGORY LINE\r\n");
  // The run stops at its first database, before any work file is written.
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(dir_.Exists("WORK.TTL"));
  // The stale file was written with a lower-case name, so the removal has to match names without
  // regard to case.
  EXPECT_FALSE(dir_.Exists("work.cat"));
}

TEST_F(MaintenanceRunTest, FailureInADatabaseReportsItsStep) {
  Database("db", {SmallRecipe("Pie", {"Desserts"})});
  // The log file's directory does not exist: the first log lines fail.
  dir_.Write("KOBU_E.CFG", Config({".\\db\\,DB,x,Y,Y"}).replace(13, 11, ".\\NO\\X.LOG"));
  EXPECT_EQ(Run(), 1);
  // The database itself is sound, so the error can only come from the log. Its path is shown with
  // forward slashes, unlike the database path in the step 14 error, which keeps the
  // configuration's spelling.
  EXPECT_NE(console_.text().find("Error at line 13 ...\n\nError 76 \"path not found\", process "
                                 "aborted!\nPath: ./NO/X.LOG\n"),
            std::string::npos)
      << console_.text();
}

}  // namespace
}  // namespace kobu
