// An import is all or nothing: cut off by a power failure at any step, the
// database is (once the next run of KOBUEIMP or KOBUEMNT has started) the
// one before the import or the one with every recipe of it, never a part;
// each recipe's lines are all there; and the same import run again after
// an import that was lost gives one copy of each recipe.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/config.h"
#include "common/database_lock.h"
#include "common/import_journal.h"
#include "common/mealmaster_db.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/file_lock.h"
#include "host/files.h"
#include "importer/importer_run.h"
#include "maintenance/maintenance_run.h"
#include "processor/database_table.h"
#include "support/config_text.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/request_corpus.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The importer's clock dates an export and times the progress bar, neither
// of which these runs show.
Clock& ImportClock() {
  static FixedClock clock({1996, 3, 7, 9, 5, 3});
  return clock;
}

constexpr std::size_t kRecipesBefore = 3;
constexpr std::size_t kRecipesImported = 40;

// `count` recipes titled "<prefix> 1", ... with `n` + 1 ingredient lines and
// two direction lines each, so that every recipe's lines are told apart.
std::string RecipesText(std::string_view prefix, std::size_t count) {
  std::string text;
  for (std::size_t n = 1; n <= count; ++n) {
    const std::string title = std::string(prefix) + " " + std::to_string(n);
    text += "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n \r\n";
    text += "      Title: " + title + "\r\n Categories: Soups\r\n      Yield: 4 Servings\r\n \r\n";
    for (std::size_t i = 0; i <= n % 7; ++i) {
      text += "      1 c  Water " + std::to_string(n) + "-" + std::to_string(i) + "\r\n";
    }
    text += " \r\n  Boil " + title + ".\r\n  Serve " + title + ".\r\n \r\nMMMMM\r\n \r\n";
  }
  return text;
}

// Each recipe of the database as one line of text: its title, then each of
// its ingredient and direction lines. A recipe whose lines are missing (past
// the end of their files) shows without them.
std::vector<std::string> DatabaseRecipes(const fs::path& directory) {
  std::vector<std::string> recipes;
  const std::size_t records = RecipeRecordCount(HostFileSystem(), directory / "INDEX.MME");
  RecipeReader reader(HostFileSystem(), directory);
  for (std::size_t n = 2; n <= records; ++n) {
    const Recipe recipe = reader.Read(n);
    std::string text = recipe.title;
    for (const Ingredient& ingredient : recipe.ingredients) text += "|" + ingredient.text;
    for (const std::string& direction : recipe.directions) text += "|" + direction;
    recipes.push_back(text);
  }
  return recipes;
}

class ImportDurabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "saved");
    dir_.Write("before.mmf", RecipesText("Old", kRecipesBefore));
    dir_.Write("new.mmf", RecipesText("New", kRecipesImported));
    ConfigText config;
    config.databases = {".\\DB\\,COOKING,Soups,Y,Y"};
    dir_.Write("KOBU_E.CFG", config.Text());
    RecordingConsole console;
    ASSERT_EQ(RunImporter({(dir_ / "saved").string(), (dir_ / "before.mmf").string()}, console,
                          HostFileSystem(), ImportClock()),
              kImportComplete)
        << console.text();
    before_ = DatabaseRecipes(dir_ / "saved");
    ASSERT_EQ(before_.size(), kRecipesBefore);
  }

  // The database as it was before the import, in "db".
  void RestoreDatabase() {
    fs::remove_all(dir_ / "db");
    fs::copy(dir_ / "saved", dir_ / "db");
  }

  int Import(FileSystem& files, RecordingConsole& console) {
    return RunImporter({(dir_ / "db").string(), (dir_ / "new.mmf").string()}, console, files,
                       ImportClock());
  }

  // The recipes of a whole import: those before and every new one.
  std::vector<std::string> AllRecipes() {
    fs::remove_all(dir_ / "whole");
    fs::copy(dir_ / "saved", dir_ / "whole");
    RecordingConsole console;
    EXPECT_EQ(RunImporter({(dir_ / "whole").string(), (dir_ / "new.mmf").string()}, console,
                          HostFileSystem(), ImportClock()),
              kImportComplete);
    return DatabaseRecipes(dir_ / "whole");
  }

  ScopedTempDir dir_;
  std::vector<std::string> before_;
};

TEST_F(ImportDurabilityTest, APowerCutAtEveryStepLeavesTheOldRecipesOrAllOfThem) {
  const std::vector<std::string> all = AllRecipes();
  ASSERT_EQ(all.size(), kRecipesBefore + kRecipesImported);
  RestoreDatabase();
  int steps = 0;
  {
    FaultFileSystem files(HostFileSystem());
    RecordingConsole console;
    ASSERT_EQ(Import(files, console), kImportComplete) << console.text();
    steps = files.ChangeCount();
  }
  ASSERT_GT(steps, 10);
  ScopedCurrentDirectory cwd(dir_.path());
  int cuts_before = 0;
  int cuts_after = 0;
  for (const auto kind : {FaultFileSystem::PowerCutKind::kUnsyncedLost,
                          FaultFileSystem::PowerCutKind::kOldFilesWrittenBack}) {
    // Step steps + 1 is after the last one: the cut comes when the run is over.
    for (int step = 1; step <= steps + 1; ++step) {
      const std::string place = "cut at step " + std::to_string(step) + " of " +
                                std::to_string(steps) + ", kind " +
                                std::to_string(static_cast<int>(kind));
      RestoreDatabase();
      FaultFileSystem files(HostFileSystem());
      files.StopFromChange(step);
      RecordingConsole console;
      const int status = Import(files, console);
      // The summary line comes only with the data on the disk.
      const bool reported = console.text().find(std::to_string(kRecipesImported) + " imported, ") !=
                            std::string::npos;
      EXPECT_EQ(reported, status == kImportComplete) << place << "\n" << console.text();
      files.PowerCut(kind);

      // The next maintenance run rolls a half import back and indexes the rest.
      RecordingConsole maintenance_console;
      FixedClock clock({1996, 3, 7, 9, 5, 3});
      EXPECT_EQ(RunMaintenance({}, maintenance_console, clock, HostFileSystem()), 0)
          << place << "\n"
          << maintenance_console.text();
      EXPECT_FALSE(HasImportJournal(HostFileSystem(), dir_ / "db")) << place;
      const std::vector<std::string> after = DatabaseRecipes(dir_ / "db");
      if (reported) {
        EXPECT_EQ(after, all) << place;
      }
      // KOBUEMNT counted the recipes the database holds after the cut.
      EXPECT_EQ(ReadFile(HostFileSystem(), dir_ / "db" / "KOBU_ET.MAX"),
                std::to_string(after.size()) + "\r\n")
          << place;
      if (after == all) {
        ++cuts_after;
      } else {
        ASSERT_EQ(after, before_) << place << "\n" << console.text();
        ++cuts_before;
        // The same import again gives each recipe once.
        RecordingConsole again;
        EXPECT_EQ(Import(HostFileSystem(), again), kImportComplete) << place << again.text();
        EXPECT_EQ(DatabaseRecipes(dir_ / "db"), all) << place;
      }
    }
  }
  // Both outcomes were met: the cuts fell before and after the commit.
  EXPECT_GT(cuts_before, 0);
  EXPECT_GT(cuts_after, 0);
}

TEST_F(ImportDurabilityTest, AFailedImportRollsItselfBack) {
  RestoreDatabase();
  FaultFileSystem files(HostFileSystem());
  // The second write of INDEX.MME: its lines are written, the index in part.
  files.FailNth(FaultOperation::kSync, 2, EIO, ".MME");
  RecordingConsole console;
  EXPECT_EQ(Import(files, console), kImportFileUnreadable) << console.text();
  EXPECT_NE(console.text().find("nothing imported, the database is as it was"), std::string::npos)
      << console.text();
  EXPECT_FALSE(HasImportJournal(HostFileSystem(), dir_ / "db"));
  EXPECT_EQ(DatabaseRecipes(dir_ / "db"), before_);
}

TEST_F(ImportDurabilityTest, ReadersRefuseAHalfImportAndTheImporterRollsItBack) {
  RestoreDatabase();
  // An import cut off after its journal and part of its records.
  {
    FaultFileSystem files(HostFileSystem());
    RecordingConsole console;
    ASSERT_EQ(Import(files, console), kImportComplete);
  }
  const std::vector<JournalEntry> entries = {
      {"INDEX.MME", fs::file_size(dir_ / "saved" / "INDEX.MME")},
      {"INGRED.MME", fs::file_size(dir_ / "saved" / "INGRED.MME")},
      {"DIRECT.MME", fs::file_size(dir_ / "saved" / "DIRECT.MME")}};
  dir_.Write("db/KOBUEIMP.JNL", JournalText(entries));
  fs::resize_file(dir_ / "db" / "DIRECT.MME", fs::file_size(dir_ / "saved" / "DIRECT.MME") + 76);
  ASSERT_TRUE(HasImportJournal(HostFileSystem(), dir_ / "db"));

  // The request processor does not use the database, naming the journal.
  {
    ScopedCurrentDirectory cwd(dir_.path());
    dir_.Write("db/KOBU_ET.MAX", "3\r\n");
    dir_.Write("db/KOBU_EC.MAX", "1\r\n");
    const Config config = ParseConfig(ReadFile(HostFileSystem(), dir_ / "KOBU_E.CFG"));
    try {
      SelectDatabase(HostFileSystem(), config, 1, Switches());
      ADD_FAILURE() << "a half import was selected";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), kErrorPathFileAccess);
      EXPECT_EQ(std::string(error.what()), InterruptedImportText(".\\DB\\"));
    }
    // The real one ends with the error and the line that says what to run,
    // and answers nothing.
    std::ifstream language(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", std::ios::binary);
    dir_.Write("KOBU_E.LNG", std::string(std::istreambuf_iterator<char>(language), {}));
    dir_.Write("netmail/2.msg", MessageFileBytes(NetmailHeader("KOBUSERVE", "John Smith", 250, 101),
                                                 "GET: New 1\r"));
    const RunResult robot = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG"}, dir_.path());
    EXPECT_EQ(robot.exit_status, 1) << robot.output;
    EXPECT_NE(robot.output.find("Error 75 \"path / file access error\", process aborted!\n" +
                                InterruptedImportText(".\\DB\\") + "\n"),
              std::string::npos)
        << robot.output;
    EXPECT_FALSE(fs::exists(dir_ / "netmail" / "3.msg"));
  }
  RecordingConsole exported;
  EXPECT_EQ(
      RunImporter({"--export", (dir_ / "db").string()}, exported, HostFileSystem(), ImportClock()),
      kImportFileUnreadable);
  EXPECT_NE(exported.text().find("an import was interrupted"), std::string::npos)
      << exported.text();

  RecordingConsole console;
  EXPECT_EQ(Import(HostFileSystem(), console), kImportComplete) << console.text();
  EXPECT_NE(console.text().find("an interrupted import was rolled back"), std::string::npos)
      << console.text();
  EXPECT_EQ(DatabaseRecipes(dir_ / "db"), AllRecipes());
}

TEST(ImportJournalTest, TextAndParseAgree) {
  const std::vector<JournalEntry> entries = {
      {"INDEX.MME", 634 * 5}, {"INGRED.MME", std::nullopt}, {"DIRECT.MME", 0}};
  EXPECT_EQ(JournalText(entries),
            "KOBUEIMP journal\r\nINDEX.MME 3170\r\nINGRED.MME -\r\nDIRECT.MME 0\r\n");
  EXPECT_EQ(ParseJournal(JournalText(entries)), entries);
  const struct {
    const char* text;
  } kBroken[] = {
      {""},
      {"KOBUEIMP journal\r\n"},                  // no file
      {"KOBUEIMP journa"},                       // cut in the heading
      {"KOBUEIMP journal\r\nINDEX.MME 3x\r\n"},  // not a number
      {"KOBUEIMP journal\r\nINDEX.MME \r\n"},    // no length
      {"KOBUEIMP journal\r\nKOBU_E.CFG 0\r\n"},  // not a database file
      {"KOBUEIMP journal\r\nINDEX.MME -5\r\n"},  // negative
      {"other\r\nINDEX.MME 634\r\n"},            // not a journal
  };
  for (const auto& c : kBroken) EXPECT_EQ(ParseJournal(c.text), std::nullopt) << c.text;
}

TEST(DatabaseLockTest, ASecondWriterWaitsThenGivesUpHavingTouchedNothing) {
  ScopedTempDir dir;
  fs::create_directories(dir.path() / "db");
  dir.Write("new.mmf", RecipesText("New", 2));
  std::optional<FileLock> held = LockDatabaseForWriting(HostFileSystem(), dir.path() / "db", 0ms);
  ASSERT_TRUE(held);
  RecordingConsole console;
  ImportOptions options;
  options.lock_wait = 50ms;
  EXPECT_EQ(RunImporter({(dir.path() / "db").string(), (dir.path() / "new.mmf").string()}, console,
                        HostFileSystem(), ImportClock(), options),
            kExitLockTimeout);
  EXPECT_EQ(console.text(), DatabaseBusyText((dir.path() / "db").string()) + "\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path() / "db")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"KOBU_E.LCK"});

  // Once the first writer is done, the second goes on.
  held.reset();
  RecordingConsole second;
  EXPECT_EQ(RunImporter({(dir.path() / "db").string(), (dir.path() / "new.mmf").string()}, second,
                        HostFileSystem(), ImportClock(), options),
            kImportComplete)
      << second.text();
}

// Two real writers of one database at once: each waits for the other's
// lock, so two imports give both sets of recipes whole, one after the
// other, and KOBUEMNT beside an import indexes the database before it or
// after it, never half of it.
TEST(DatabaseLockTest, TwoWritersAtOnceEachWritesWhole) {
  constexpr std::size_t kEach = 5000;
  ScopedTempDir dir;
  ConfigText config;
  config.databases = {".\\DB\\,COOKING,Soups,Y,Y"};
  dir.Write("KOBU_E.CFG", config.Text());
  dir.Write("a.mmf", RecipesText("Ay", kEach));
  dir.Write("b.mmf", RecipesText("Be", kEach));
  fs::create_directories(dir / "db");
  RunResult first;
  RunResult second;
  std::thread other([&] { first = RunProgram(KOBUEIMP_PATH, {"db", "a.mmf"}, dir.path()); });
  second = RunProgram(KOBUEIMP_PATH, {"db", "b.mmf"}, dir.path());
  other.join();
  EXPECT_EQ(first.exit_status, 0) << first.output;
  EXPECT_EQ(second.exit_status, 0) << second.output;
  const std::vector<std::string> recipes = DatabaseRecipes(dir / "db");
  ASSERT_EQ(recipes.size(), 2 * kEach);
  // Each import's recipes stand together, in their order.
  const std::string first_title = recipes.front().substr(0, 2);
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    const bool first_half = i < kEach;
    const std::string expected =
        (first_half == (first_title == "AY") ? "AY " : "BE ") + std::to_string(i % kEach + 1) + "|";
    ASSERT_TRUE(recipes[i].starts_with(expected)) << i << ": " << recipes[i];
  }

  RunResult maintained;
  std::thread maintenance([&] { maintained = RunProgram(KOBUEMNT_PATH, {}, dir.path()); });
  const RunResult third = RunProgram(KOBUEIMP_PATH, {"db", "a.mmf"}, dir.path());
  maintenance.join();
  EXPECT_EQ(third.exit_status, 0) << third.output;
  EXPECT_EQ(maintained.exit_status, 0) << maintained.output;
  const std::string count = dir.Read("db/KOBU_ET.MAX");
  EXPECT_TRUE(count == std::to_string(2 * kEach) + "\r\n" ||
              count == std::to_string(3 * kEach) + "\r\n")
      << count;
}

// The real KOBUEIMP killed with SIGKILL at random moments of an import of
// 20,000 recipes: the database then holds the recipes before it or all of
// them, once the next KOBUEMNT has run; KOBUEMNT indexes it and GET: sends
// a recipe of it whole; and the import run again after one that was lost
// gives one copy of each. The normal suite kills at a few moments;
// KOBU_FULL_KILL_TEST=1 at 30.
TEST(ImportKillTest, KilledAtRandomMomentsTheDatabaseHoldsTheOldRecipesOrAllOfThem) {
  constexpr std::size_t kBefore = 5;
  constexpr std::size_t kImported = 20000;
  ScopedTempDir dir;
  ConfigText config;
  config.databases = {".\\DB\\,COOKING,Soups,Y,Y"};
  dir.Write("KOBU_E.CFG", config.Text());
  std::ifstream language(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", std::ios::binary);
  dir.Write("KOBU_E.LNG", std::string(std::istreambuf_iterator<char>(language), {}));
  dir.Write("before.mmf", RecipesText("Old", kBefore));
  dir.Write("new.mmf", RecipesText("New", kImported));
  fs::create_directories(dir / "saved");
  ASSERT_EQ(RunProgram(KOBUEIMP_PATH, {"saved", "before.mmf"}, dir.path()).exit_status, 0);
  const std::vector<std::string> before = DatabaseRecipes(dir / "saved");
  const auto restore = [&] {
    fs::remove_all(dir / "db");
    fs::copy(dir / "saved", dir / "db");
    fs::remove_all(dir / "netmail");
    fs::create_directories(dir / "netmail");
  };

  // An import not killed, timed: the kills fall within its time.
  restore();
  const auto start = std::chrono::steady_clock::now();
  const RunResult whole = RunProgram(KOBUEIMP_PATH, {"db", "new.mmf"}, dir.path());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(whole.exit_status, 0) << whole.output;
  const std::vector<std::string> all = DatabaseRecipes(dir / "db");
  ASSERT_EQ(all.size(), kBefore + kImported);

  const int kills = FullRobustnessTest() ? 30 : 4;
  int killed_runs = 0;
  int lost = 0;  // killed runs whose import was rolled back
  std::mt19937 generator(23);
  std::uniform_real_distribution<double> moment(0.0, seconds * 1.2);
  for (int k = 0; k < kills; ++k) {
    const double at = moment(generator);
    SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(at) + " s");
    restore();
    RunOptions options;
    const auto run_start = std::chrono::steady_clock::now();
    options.kill_when = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count() >=
             at;
    };
    const RunResult killed = RunProgram(KOBUEIMP_PATH, {"db", "new.mmf"}, dir.path(), options);
    ASSERT_FALSE(killed.timed_out);
    const bool reported = killed.output.find(" imported, ") != std::string::npos;
    if (killed.term_signal == 0) {
      EXPECT_EQ(killed.exit_status, 0) << killed.output;
    } else {
      EXPECT_EQ(killed.term_signal, SIGKILL);
      ++killed_runs;
    }

    const RunResult maintained = RunProgram(KOBUEMNT_PATH, {}, dir.path());
    EXPECT_EQ(maintained.exit_status, 0) << maintained.output;
    const std::vector<std::string> after = DatabaseRecipes(dir / "db");
    if (reported) {
      EXPECT_EQ(after, all);
    }
    EXPECT_TRUE(after == before || after == all) << after.size() << " recipes";
    EXPECT_EQ(dir.Read("db/KOBU_ET.MAX"), std::to_string(after.size()) + "\r\n");

    // GET: sends the last recipe whole when the import stood, else none.
    dir.Write("netmail/2.msg", MessageFileBytes(NetmailHeader("KOBUSERVE", "John Smith", 250, 101),
                                                "GET: New 20000\r"));
    const RunResult robot = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG"}, dir.path());
    EXPECT_EQ(robot.exit_status, 0) << robot.output;
    const std::string reply = dir.Read("netmail/3.msg");
    EXPECT_EQ(reply.find("    Title: NEW 20000\r\n") != std::string::npos, after == all) << reply;
    if (after == all) {
      EXPECT_NE(reply.find("Boil New 20000.\r\nServe New 20000.\r\n"), std::string::npos);
    }

    if (after == before) {
      ++lost;
      const RunResult again = RunProgram(KOBUEIMP_PATH, {"db", "new.mmf"}, dir.path());
      EXPECT_EQ(again.exit_status, 0) << again.output;
      EXPECT_TRUE(DatabaseRecipes(dir / "db") == all);
    }
  }
  // Of thirty kills some come in the middle of the import, however fast the
  // machine is at the moment; of the few of the normal suite, maybe none.
  if (FullRobustnessTest()) {
    EXPECT_GT(killed_runs, 0);
    EXPECT_GT(lost, 0);
  }
}

}  // namespace
}  // namespace kobu::testing
