// Files that others plant where the programs write or read: a symbolic link
// under the name of a file the programs create in the working directory (or
// of an index temporary in a database directory) never has its target
// written; it is replaced as a name, removed with the work files, or the
// run ends with an error that names it. An input that is no regular file
// (a FIFO, a device, a directory) is never read: it would block or read for
// ever. The programs are run as processes on the example configuration.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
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

constexpr std::string_view kVictim = "precious, kept elsewhere\r\n";

Recipe SoupRecipe() {
  Recipe recipe;
  recipe.title = "PLAIN SOUP";
  recipe.categories = {"Soups"};
  recipe.yield = 2;
  recipe.yield_unit = "Servings";
  recipe.ingredients = {{1.0, "c ", "Water"}};
  recipe.directions = {"Boil."};
  return recipe;
}

// The sample BBS in `dir`: configuration, language file, two databases
// (one recipe in the first) with their count files, and a request.
void MakeSite(const ScopedTempDir& dir, std::string_view request) {
  const fs::path examples = fs::path(KOBU_SOURCE_DIR) / "examples";
  for (const char* name : {"KOBU_E.CFG", "KOBU_E.LNG"}) fs::copy_file(examples / name, dir / name);
  fs::create_directories(dir / "db/cooking");
  fs::create_directories(dir / "db/desserts");
  AppendRecipes(HostFileSystem(), dir / "db/cooking", {SoupRecipe()});
  for (const char* db : {"db/cooking/", "db/desserts/"}) {
    dir.Write(std::string(db) + "KOBU_ET.MAX", "1\r\n");
    dir.Write(std::string(db) + "KOBU_EC.MAX", "1\r\n");
  }
  dir.Write("netmail/2.msg",
            MessageFileBytes(NetmailHeader("KOBUSERVE", "Ann Cook", 250, 101), request));
  dir.Write("outside/victim.txt", kVictim);
}

enum class Program { kProcessor, kMaintenance };

TEST(PlantedFilesTest, ALinkWhereTheProgramsWriteNeverHasItsTargetWritten) {
  const struct {
    std::string planted;  // the name of the symbolic link to outside/victim.txt
    Program program;
    std::vector<std::string> arguments;
    std::string request;
    std::function<void(const ScopedTempDir&)> also;  // more to set up, or nothing
    int exit_status;
    bool named;  // the run ends with the error naming the link
  } kCases[] = {
      // The work files and the sort's temporary, removed at the start.
      {"KOBU_E.SMA.$$$", Program::kProcessor, {}, "HELP\r", {}, 0, false},
      {"KOBU_E.SMA", Program::kProcessor, {}, "HELP\r", {}, 0, false},
      {"KOBUEWRK.TMP", Program::kProcessor, {}, "GET: soup\r", {}, 0, false},
      // The probes of the room to answer and the reply's temporary name.
      {"KOBU_E.$$P", Program::kProcessor, {}, "HELP\r", {}, 0, false},
      {"netmail/KOBU_E.$$P", Program::kProcessor, {}, "HELP\r", {}, 0, false},
      {"netmail/KOBU_E.$$$", Program::kProcessor, {}, "HELP\r", {}, 0, false},
      // The activity log, which lies in the working directory.
      {"KOBU_E.LOG", Program::kProcessor, {}, "HELP\r", {}, 1, true},
      // The error file of a run that fails (a count file is missing): the
      // handler's write fails, silently.
      {"KOBU_E.ERR",
       Program::kProcessor,
       {},
       "HELP\r",
       [](const ScopedTempDir& dir) { fs::remove(dir / "db/cooking/KOBU_ET.MAX"); },
       1,
       false},
      // The debug report is renamed over the link; its temporary is refused.
      {"DEBUG.TXT", Program::kProcessor, {"/DEBUG"}, "HELP\r", {}, 0, false},
      {"DEBUG.TXT.$$$", Program::kProcessor, {"/DEBUG"}, "HELP\r", {}, 1, true},
      // The index build: its log and the temporaries in a database directory.
      {"KOBU_E.LOG", Program::kMaintenance, {}, "", {}, 1, true},
      {"db/cooking/KOBU_Et.CDF.$$$", Program::kMaintenance, {}, "", {}, 1, true},
      {"db/cooking/KOBU_ET.MAX.$$$", Program::kMaintenance, {}, "", {}, 1, true},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    MakeSite(dir, c.request);
    if (c.also) c.also(dir);
    fs::create_symlink(dir / "outside/victim.txt", dir / c.planted);

    std::vector<std::string> arguments = {".\\KOBU_E.CFG"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = RunProgram(
        c.program == Program::kProcessor ? KOBU_E_PATH : KOBUEMNT_PATH, arguments, dir.path());
    EXPECT_EQ(dir.Read("outside/victim.txt"), kVictim) << c.planted;
    EXPECT_EQ(result.exit_status, c.exit_status) << c.planted << "\n" << result.output;
    const std::string named = c.planted + ": a symbolic link\n";
    EXPECT_EQ(result.output.find(named) != std::string::npos, c.named) << c.planted << "\n"
                                                                       << result.output;
    if (c.named) {
      EXPECT_NE(result.output.find("Error 64 \"bad filename\", process aborted!\n"),
                std::string::npos)
          << c.planted << "\n"
          << result.output;
    }
  }
}

constexpr std::string_view kRecipeText =
    "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: Plain Soup\r\n"
    " Categories: Soups\r\n      Yield: 2 Servings\r\n\r\n      1 c  Water\r\n\r\n"
    "  Boil.\r\n\r\nMMMMM\r\n";

// A guard, not a speed test: a FIFO that is opened for reading waits for a
// writer for ever.
RunOptions Guarded() {
  RunOptions options;
  options.kill_after_seconds = 20;
  return options;
}

TEST(PlantedFilesTest, AnInputThatIsNoRegularFileIsNamedAndTheImportGoesOn) {
  const struct {
    std::string kind;
    std::function<std::string(const ScopedTempDir&)> make;  // gives the argument
  } kCases[] = {
      {"FIFO",
       [](const ScopedTempDir& dir) {
         EXPECT_EQ(::mkfifo((dir / "fifo.mmf").c_str(), 0644), 0);
         return (dir / "fifo.mmf").string();
       }},
      {"device", [](const ScopedTempDir&) { return std::string("/dev/zero"); }},
      {"directory",
       [](const ScopedTempDir& dir) {
         fs::create_directory(dir / "folder.mmf");
         return (dir / "folder.mmf").string();
       }},
      {"symbolic link to a device",
       [](const ScopedTempDir& dir) {
         fs::create_symlink("/dev/zero", dir / "zero.mmf");
         return (dir / "zero.mmf").string();
       }},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    fs::create_directory(dir / "db");
    dir.Write("good.mmf", kRecipeText);
    const std::string odd = c.make(dir);
    const RunResult result =
        RunProgram(KOBUEIMP_PATH, {(dir / "db").string(), odd, (dir / "good.mmf").string()},
                   dir.path(), Guarded());
    EXPECT_FALSE(result.timed_out) << c.kind;
    EXPECT_EQ(result.exit_status, 1) << c.kind << "\n" << result.output;
    EXPECT_NE(result.output.find(odd + ": cannot be read (" + odd + ": not a regular file)\n"),
              std::string::npos)
        << c.kind << "\n"
        << result.output;
    EXPECT_NE(result.output.find("1 recipes read, 1 imported, 0 skipped\n"), std::string::npos)
        << c.kind << "\n"
        << result.output;
  }
}

TEST(PlantedFilesTest, ADatabaseFileThatIsNoRegularFileEndsTheRunNamingIt) {
  // INDEX.MME as a FIFO, for the importer, the export and the index build.
  const struct {
    std::string program;
    std::filesystem::path path;
    std::vector<std::string> arguments;  // "@DB@" is the database directory
  } kCases[] = {
      {"importer", KOBUEIMP_PATH, {"@DB@", "good.mmf"}},
      {"export", KOBUEIMP_PATH, {"--export", "@DB@", "out.txt"}},
      {"index build", KOBUEMNT_PATH, {".\\KOBU_E.CFG"}},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    MakeSite(dir, "HELP\r");
    dir.Write("good.mmf", kRecipeText);
    const fs::path index = dir / "db/cooking/INDEX.MME";
    fs::remove(index);
    ASSERT_EQ(::mkfifo(index.c_str(), 0644), 0);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(argument == "@DB@" ? (dir / "db/cooking").string() : argument);
    }
    const RunResult result = RunProgram(c.path, arguments, dir.path(), Guarded());
    EXPECT_FALSE(result.timed_out) << c.program;
    EXPECT_EQ(result.exit_status, 1) << c.program << "\n" << result.output;
    EXPECT_NE(result.output.find("Error 64 \"bad filename\", process aborted!"), std::string::npos)
        << c.program << "\n"
        << result.output;
    EXPECT_NE(result.output.find("INDEX.MME: not a regular file"), std::string::npos)
        << c.program << "\n"
        << result.output;
    EXPECT_FALSE(dir.Exists("out.txt")) << c.program;
  }
}

TEST(PlantedFilesTest, AFifoWhereTheHighwaterMarkWouldBeHoldsNoRun) {
  // 1.msg is read for its header (the tosser's mark) before the scan: a
  // FIFO there would never give it.
  ScopedTempDir dir;
  MakeSite(dir, "HELP\r");
  ASSERT_EQ(::mkfifo((dir / "netmail/1.msg").c_str(), 0644), 0);
  const RunResult result = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG"}, dir.path(), Guarded());
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_TRUE(dir.Exists("netmail/3.msg")) << result.output;
}

}  // namespace
}  // namespace kobu::testing
