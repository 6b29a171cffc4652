// The switches every program knows: /QUIET for cron and the journal, and
// --help and --version. Run as the real programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/message_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(KOBU_SOURCE_DIR) / "examples";

// The example configuration and language file, both databases with count
// files only, and an empty netmail directory.
void SetUpBbs(const ScopedTempDir& dir) {
  for (const char* name : {"KOBU_E.CFG", "KOBU_E.LNG"}) fs::copy_file(kExamples / name, dir / name);
  for (const char* db : {"db/cooking/", "db/desserts/"}) {
    dir.Write(std::string(db) + "KOBU_ET.MAX", "0\r\n");
    dir.Write(std::string(db) + "KOBU_EC.MAX", "0\r\n");
  }
  fs::create_directories(dir / "netmail");
}

void Request(const ScopedTempDir& dir, std::string_view name, std::string_view body) {
  dir.Write("netmail/" + std::string(name),
            MessageFileBytes(NetmailHeader("KOBUSERVE", "John Smith", 250, 101), body));
}

// The line a busy run ends with: "Processed", the number with a blank on
// each side, "request(s) to KOBUSERVE_Enhanced".
std::string Summary(int processed) {
  return "Processed " + std::to_string(processed) + " request(s) to KOBUSERVE_Enhanced\n";
}

// With /QUIET the request processor prints nothing for an idle run, and
// otherwise only the summary line and the errors; the work is the same.
TEST(ProgramOptionsTest, QuietRequestRunPrintsOnlyTheSummaryAndErrors) {
  const struct {
    const char* name;
    void (*setup)(const ScopedTempDir&);
    std::vector<std::string> arguments;
    int exit_status;
    std::string output;
  } kCases[] = {
      {"no message", [](const ScopedTempDir&) {}, {".\\KOBU_E.CFG", "/QUIET"}, 0, ""},
      {"messages to others only",
       [](const ScopedTempDir& dir) {
         dir.Write("netmail/1.msg",
                   MessageFileBytes(NetmailHeader("Sysop", "John Smith", 250, 101), "hi\r"));
       },
       {".\\KOBU_E.CFG", "/QUIET"},
       0,
       ""},
      {"two requests",
       [](const ScopedTempDir& dir) { Request(dir, "1.msg", "HELP\rDBLIST\r"); },
       {".\\KOBU_E.CFG", "/NOCAT", "/QUIET"},
       0,
       Summary(2)},
      {"switch in lower case, first",
       [](const ScopedTempDir& dir) { Request(dir, "1.msg", "HELP\r"); },
       {"/quiet"},
       0,
       Summary(1)},
      {"missing netmail directory",
       [](const ScopedTempDir& dir) { fs::remove_all(dir / "netmail"); },
       {".\\KOBU_E.CFG", "/QUIET"},
       1,
       "Error 76 \"path not found\", process aborted!\nPath: .\\NETMAIL\\\n"},
      {"missing configuration file",
       [](const ScopedTempDir&) {},
       {"NONE.CFG", "/QUIET"},
       1,
       "Specified Configuration file: \"NONE.CFG\" does not exist!\n"},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    SetUpBbs(dir);
    c.setup(dir);
    const RunResult result = RunProgram(KOBU_E_PATH, c.arguments, dir.path());
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name << "\n" << result.output;
    EXPECT_EQ(result.output, c.output) << c.name;
    EXPECT_EQ(result.error_output, "") << c.name;
  }
  // Without the switch a busy run shows its progress as before.
  ScopedTempDir dir;
  SetUpBbs(dir);
  Request(dir, "1.msg", "HELP\r");
  const RunResult loud = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path());
  EXPECT_NE(loud.output.find("PROCESSING: Sending HELP message\n"), std::string::npos)
      << loud.output;
  EXPECT_NE(loud.output.find("\n" + Summary(1)), std::string::npos) << loud.output;
  // A host path that holds "/quiet" names the file; it is no switch.
  fs::create_directories(dir / "quiet");
  fs::copy_file(dir / "KOBU_E.CFG", dir / "quiet/KOBU_E.CFG");
  Request(dir, "3.msg", "HELP\r");
  const RunResult path =
      RunProgram(KOBU_E_PATH, {(dir / "quiet/KOBU_E.CFG").string(), "/NOCAT"}, dir.path());
  EXPECT_NE(path.output.find("PROCESSING: Sending HELP message\n"), std::string::npos)
      << path.output;
}

TEST(ProgramOptionsTest, QuietMaintenanceAndImportPrintOnlyNotesAndSummaries) {
  const struct {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    int exit_status;
    std::string output;  // "": the importer's summary line alone
  } kCases[] = {
      {"KOBUEMNT, databases without recipes",
       KOBUEMNT_PATH,
       {"/QUIET"},
       0,
       "COOKING: no recipe in .\\DB\\COOKING\\INDEX.MME, empty indexes written\n"
       "DESSERTS: no recipe in .\\DB\\DESSERTS\\INDEX.MME, empty indexes written\n"},
      {"KOBUEMNT, missing configuration",
       KOBUEMNT_PATH,
       {"none.cfg", "/quiet"},
       1,
       "Specified Configuration file: \"NONE.CFG\" does not exist!\n"},
      {"KOBUEIMP",
       KOBUEIMP_PATH,
       {"/QUIET", "./db/cooking/", (kExamples / "recipes/desserts.mmf").string()},
       0,
       ""},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    SetUpBbs(dir);
    const RunResult result = RunProgram(c.program, c.arguments, dir.path());
    EXPECT_EQ(result.exit_status, c.exit_status) << c.name << "\n" << result.output;
    if (c.output.empty()) {
      // Its summary only: "N recipes read, N imported, 0 skipped".
      EXPECT_NE(result.output.find(" recipes read, "), std::string::npos) << result.output;
      EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
    } else {
      EXPECT_EQ(result.output, c.output) << c.name;
    }
  }
}

// --help and --version end at once with status 0 and touch no file.
TEST(ProgramOptionsTest, EveryProgramKnowsHelpAndVersion) {
  const struct {
    const char* program;
    const char* argument;
    std::string first_line;  // of the output
    std::string holds;       // text the output holds as well
  } kCases[] = {
      {KOBU_E_PATH, "--version", "KOBU_E 1.00", ""},
      {KOBU_E_PATH, "--help", "KOBU_E 1.00 - FidoNet recipe robot",
       "RECOGNIZES THE USE OF COMMANDLINE SWITCHES AS DESCRIBED BELOW:"},
      {KOBU_E_PATH, "--HELP", "KOBU_E 1.00 - FidoNet recipe robot", "2) /DEBUG"},
      {KOBUEMNT_PATH, "--version", "KOBUEMNT 1.00", ""},
      {KOBUEMNT_PATH, "--help", "usage: KOBUEMNT [/QUIET] [configuration file]", "/QUIET"},
      {KOBUEIMP_PATH, "--version", "KOBUEIMP 1.00", ""},
      {KOBUEIMP_PATH, "--help",
       "usage: KOBUEIMP [/QUIET] [--encoding=utf-8|cp437|latin-1] <database directory> <file>...",
       "--export"},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    const RunResult result = RunProgram(c.program, {c.argument}, dir.path());
    const std::string where = std::string(c.program) + " " + c.argument;
    EXPECT_EQ(result.exit_status, 0) << where << "\n" << result.output;
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), c.first_line) << where;
    EXPECT_NE(result.output.find(c.holds), std::string::npos) << where << "\n" << result.output;
    EXPECT_TRUE(fs::is_empty(dir.path())) << where << ": wrote a file";
  }
}

}  // namespace
}  // namespace kobu::testing
