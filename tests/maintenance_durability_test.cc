// KOBUEMNT's four files of a database (the title and category indexes and
// their counts) change as one set: cut off by a power failure at any step,
// the request processor's readers see the old four or the new four, never
// a mix; and the next KOBUEMNT leaves no temporary file behind and the new
// set in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "common/database_lock.h"
#include "common/index_files.h"
#include "common/index_set.h"
#include "common/mealmaster_writer.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/file_lock.h"
#include "host/files.h"
#include "maintenance/maintenance_run.h"
#include "support/config_text.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/request_corpus.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

std::vector<Recipe> MakeRecipes(std::string_view prefix, std::string_view category, int count) {
  std::vector<Recipe> recipes;
  for (int n = 1; n <= count; ++n) {
    Recipe recipe;
    recipe.title = std::string(prefix) + " " + std::to_string(n);
    recipe.categories = {std::string(category) + std::to_string(n % 3)};
    recipe.yield = 4;
    recipe.yield_unit = "Servings";
    recipe.ingredients = {{1.0, "c ", "Water"}};
    recipe.directions = {"Boil."};
    recipes.push_back(recipe);
  }
  return recipes;
}

// The four files as the request processor reads them.
struct IndexView {
  std::optional<std::string> titles;
  std::string title_count;
  std::optional<std::string> categories;
  std::string category_count;

  bool operator==(const IndexView&) const = default;
};

IndexView ReaderView(const fs::path& db) {
  return {ReadIndexFileIfPresent(HostFileSystem(), db / "KOBU_ET.CDF"),
          ReadCountFileLine(HostFileSystem(), db / "KOBU_Et.MAX"),
          ReadIndexFileIfPresent(HostFileSystem(), db / "KOBU_EC.CDF"),
          ReadCountFileLine(HostFileSystem(), db / "KOBU_Ec.MAX")};
}

std::string Describe(const IndexView& view) {
  return view.title_count + " titles, " + view.category_count + " categories";
}

std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class MaintenanceDurabilityTest : public ::testing::Test {
 protected:
  MaintenanceDurabilityTest() : cwd_(dir_.path()) {}

  void SetUp() override {
    ConfigText config;
    config.databases = {".\\DB\\,COOKING,Soups,Y,Y"};
    dir_.Write("KOBU_E.CFG", config.Text());
    fs::create_directories(dir_ / "db");
    AppendRecipes(HostFileSystem(), dir_ / "db", MakeRecipes("Old", "Soup", 4));
    ASSERT_EQ(Maintain(HostFileSystem()), 0) << console_.text();
    old_ = ReaderView(dir_ / "db");
    // The database changed since: the next run's set differs in all four.
    AppendRecipes(HostFileSystem(), dir_ / "db", MakeRecipes("New", "Bread", 5));
    fs::copy(dir_ / "db", dir_ / "saved");
    ASSERT_EQ(Maintain(HostFileSystem()), 0) << console_.text();
    new_ = ReaderView(dir_ / "db");
    ASSERT_NE(old_.titles, new_.titles);
    ASSERT_NE(old_.title_count, new_.title_count);
    ASSERT_NE(old_.categories, new_.categories);
    ASSERT_NE(old_.category_count, new_.category_count);
    files_in_db_ = Names(dir_ / "db");
  }

  int Maintain(FileSystem& files) {
    console_ = RecordingConsole();
    return RunMaintenance({}, console_, clock_, files);
  }

  void RestoreOldSet() {
    fs::remove_all(dir_ / "db");
    fs::copy(dir_ / "saved", dir_ / "db");
  }

  ScopedTempDir dir_;
  ScopedCurrentDirectory cwd_;
  RecordingConsole console_;
  FixedClock clock_{{1996, 3, 7, 9, 5, 3}};
  IndexView old_;
  IndexView new_;
  std::vector<std::string> files_in_db_;
};

TEST_F(MaintenanceDurabilityTest, APowerCutAtEveryStepLeavesTheOldSetOrTheNewOne) {
  RestoreOldSet();
  int steps = 0;
  {
    FaultFileSystem files(HostFileSystem());
    ASSERT_EQ(Maintain(files), 0) << console_.text();
    steps = files.ChangeCount();
  }
  int old_sets = 0;
  int new_sets = 0;
  for (const auto kind : {FaultFileSystem::PowerCutKind::kUnsyncedLost,
                          FaultFileSystem::PowerCutKind::kOldFilesWrittenBack}) {
    for (int step = 1; step <= steps + 1; ++step) {
      const std::string place = "cut at step " + std::to_string(step) + " of " +
                                std::to_string(steps) + ", kind " +
                                std::to_string(static_cast<int>(kind));
      RestoreOldSet();
      FaultFileSystem files(HostFileSystem());
      files.StopFromChange(step);
      Maintain(files);
      files.PowerCut(kind);

      const IndexView seen = ReaderView(dir_ / "db");
      if (seen == old_) {
        ++old_sets;
      } else if (seen == new_) {
        ++new_sets;
      } else {
        ADD_FAILURE() << place << ": a mix, " << Describe(seen);
      }
      // The next run mends what the cut left and builds the new set.
      EXPECT_EQ(Maintain(HostFileSystem()), 0) << place << "\n" << console_.text();
      EXPECT_EQ(Names(dir_ / "db"), files_in_db_) << place;
      EXPECT_EQ(ReaderView(dir_ / "db"), new_) << place;
    }
  }
  EXPECT_GT(old_sets, 0);
  EXPECT_GT(new_sets, 0);
}

TEST_F(MaintenanceDurabilityTest, ACommitCutOffBeforeItsRenamesIsReadAsTheNewSet) {
  RestoreOldSet();
  // The four new files under their temporary names, committed, none renamed.
  const std::vector<std::pair<std::string, std::string>> set = {
      {"KOBU_Et.CDF", *new_.titles},
      {"KOBU_ET.MAX", new_.title_count + "\r\n"},
      {"KOBU_Ec.CDF", *new_.categories},
      {"KOBU_EC.MAX", new_.category_count + "\r\n"}};
  std::string commit = "KOBUEMNT commit\r\n";
  for (const auto& [name, content] : set) {
    dir_.Write("db/" + name + ".$$$", content);
    commit += name + ".$$$ " + name + "\r\n";
  }
  // Two of them renamed already.
  fs::rename(dir_ / "db" / "KOBU_ET.MAX.$$$", dir_ / "db" / "KOBU_ET.MAX");
  fs::rename(dir_ / "db" / "KOBU_Ec.CDF.$$$", dir_ / "db" / "KOBU_Ec.CDF");
  dir_.Write("db/KOBUEMNT.JNL", commit);
  EXPECT_EQ(ReaderView(dir_ / "db"), new_);

  // A commit file that is not whole commits nothing.
  dir_.Write("db/KOBUEMNT.JNL", commit.substr(0, 10));
  EXPECT_EQ(ReaderView(dir_ / "db").titles, old_.titles);
  // Nor one that names a file outside the set's names.
  dir_.Write("db/KOBUEMNT.JNL", "KOBUEMNT commit\r\nKOBU_E.CFG.$$$ ../KOBU_E.CFG\r\n");
  EXPECT_EQ(ReaderView(dir_ / "db").titles, old_.titles);

  dir_.Write("db/KOBUEMNT.JNL", commit);
  EXPECT_EQ(Maintain(HostFileSystem()), 0) << console_.text();
  EXPECT_EQ(Names(dir_ / "db"), files_in_db_);
  EXPECT_EQ(ReaderView(dir_ / "db"), new_);
}

TEST_F(MaintenanceDurabilityTest, ASecondWriterWaitsThenGivesUpHavingTouchedNothing) {
  RestoreOldSet();
  const std::string log_before =
      ReadFileIfPresent(HostFileSystem(), dir_ / "KOBU_E.LOG").value_or("");
  std::optional<FileLock> held =
      LockDatabaseForWriting(HostFileSystem(), dir_ / "db", std::chrono::milliseconds(0));
  ASSERT_TRUE(held);
  console_ = RecordingConsole();
  EXPECT_EQ(RunMaintenance({}, console_, clock_, HostFileSystem(), std::chrono::milliseconds(50)),
            kExitLockTimeout);
  EXPECT_NE(console_.text().find(DatabaseBusyText(".\\DB\\") + "\n"), std::string::npos)
      << console_.text();
  EXPECT_EQ(ReaderView(dir_ / "db"), old_);
  EXPECT_EQ(ReadFileIfPresent(HostFileSystem(), dir_ / "KOBU_E.LOG").value_or(""), log_before);
  held.reset();
  EXPECT_EQ(Maintain(HostFileSystem()), 0);
  EXPECT_EQ(ReaderView(dir_ / "db"), new_);
}

// The real KOBUEMNT killed with SIGKILL at random moments of a run over a
// database of 30,000 recipes: the readers see the old four files or the new
// four, and the next run leaves the new set and nothing else. A few kills
// normally, 30 under KOBU_FULL_KILL_TEST=1.
TEST_F(MaintenanceDurabilityTest, KilledAtRandomMomentsItLeavesTheOldSetOrTheNewOne) {
  fs::remove_all(dir_ / "saved");
  AppendRecipes(HostFileSystem(), dir_ / "db", MakeRecipes("More", "Pie", 30000));
  ASSERT_EQ(Maintain(HostFileSystem()), 0);
  const IndexView before = ReaderView(dir_ / "db");
  AppendRecipes(HostFileSystem(), dir_ / "db", MakeRecipes("Last", "Cake", 500));
  fs::copy(dir_ / "db", dir_ / "saved");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram(KOBUEMNT_PATH, {}, dir_.path()).exit_status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const IndexView after = ReaderView(dir_ / "db");
  ASSERT_NE(before, after);

  const int kills = FullRobustnessTest() ? 30 : 4;
  std::mt19937 generator(29);
  std::uniform_real_distribution<double> moment(0.0, seconds * 1.2);
  int killed_runs = 0;
  for (int k = 0; k < kills; ++k) {
    const double at = moment(generator);
    SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(at) + " s");
    RestoreOldSet();
    RunOptions options;
    const auto run_start = std::chrono::steady_clock::now();
    options.kill_when = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count() >=
             at;
    };
    const RunResult killed = RunProgram(KOBUEMNT_PATH, {}, dir_.path(), options);
    ASSERT_FALSE(killed.timed_out);
    if (killed.term_signal != 0) ++killed_runs;
    const IndexView seen = ReaderView(dir_ / "db");
    EXPECT_TRUE(seen == before || seen == after) << Describe(seen);
    EXPECT_EQ(RunProgram(KOBUEMNT_PATH, {}, dir_.path()).exit_status, 0);
    EXPECT_EQ(ReaderView(dir_ / "db"), after);
    EXPECT_EQ(Names(dir_ / "db"), files_in_db_);
  }
  // Of thirty kills some come in the middle of the run, however fast the
  // machine is at the moment; of the few of the normal suite, maybe none.
  if (FullRobustnessTest()) {
    EXPECT_GT(killed_runs, 0);
  }
}

}  // namespace
}  // namespace kobu::testing
