// The real KOBU_E binary, run as a child process in a directory of its own.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/clock.h"
#include "processor/program_texts.h"
#include "support/digit_pattern.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::MatchesDigitPattern;
using testing::RunProgram;
using testing::RunResult;
using testing::ScopedTempDir;

// The first line of the program's output, which the tests compare whole.
const std::string kBanner = "KOBU_E 1.00" + std::string(kNoticeText);

// Splits at each '\n' and drops it. A final newline adds no empty entry, so "a\n" gives one line,
// while "a\n\n" gives "a" and "". A last line without a newline is kept.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Lists directories as well as files, with paths relative to `directory`. The iterator promises no
// order, so the names are sorted before a test compares them.
std::vector<std::string> FilesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    names.push_back(std::filesystem::relative(entry.path(), directory).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The child runs with `dir` as its current directory, so relative names in the arguments and in
// the configuration are looked up there.
RunResult RunKobuE(const std::vector<std::string>& arguments, const ScopedTempDir& dir) {
  return RunProgram(KOBU_E_PATH, arguments, dir.path());
}

// Paths are written in DOS style, with backslashes and capitals. The configuration names the
// language file KOBU_E.LNG, which the tests here do not create, so a run that gets past the count
// files stops at that point.
const char kMinimalConfig[] =
    "2,250,99,0 ; our address\r\n"
    "KOBU_E.LOG\r\n"
    "KOBU_E.LNG\r\n"
    ".\\NETMAIL\\\r\n"
    "10,5\r\n"
    "The Kitchen BBS\r\n"
    "Ann\r\n"
    "Cook\r\n"
    "\"\"\r\n"
    "1\r\n"
    ".\\DB\\,cooking,Family recipes,Y,N\r\n";

TEST(RunStartTest, MissingConfigurationFile) {
  ScopedTempDir dir;
  SystemClock clock;
  // The date is taken before and after the run because midnight may fall in between. Either one is
  // accepted for the error line.
  const std::string date_before = DateText(clock.Now());
  const RunResult result = RunKobuE({"missing.cfg", "/nocat"}, dir);
  const std::string date_after = DateText(clock.Now());
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 1);
  // The name is shown in capitals although it was given in small letters.
  EXPECT_EQ(Lines(result.output),
            (std::vector<std::string>{
                kBanner, "Specified Configuration file: \"MISSING.CFG\" does not exist!"}));
  EXPECT_EQ(result.output.back(), '\n');
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"KOBU_E.ERR"});

  const std::string line = dir.Read("KOBU_E.ERR");
  EXPECT_TRUE(MatchesDigitPattern(line, "Error 0 \"\"!##-##-#### ##:##:##\r\n")) << line;
  // The text before the date, Error 0 ""!, is 11 characters long, and the date as MM-DD-YYYY takes
  // 10.
  const std::string date = line.substr(11, 10);
  EXPECT_TRUE(date == date_before || date == date_after) << date;
}

TEST(RunStartTest, TwoFailingRunsAppendTwoLines) {
  ScopedTempDir dir;
  EXPECT_EQ(RunKobuE({"missing.cfg", "/nocat"}, dir).exit_status, 1);
  // Without arguments the default configuration file is tried, and its absence is recorded in the
  // same way as that of a named one.
  EXPECT_EQ(RunKobuE({}, dir).exit_status, 1);
  const std::string text = dir.Read("KOBU_E.ERR");
  EXPECT_TRUE(MatchesDigitPattern(text,
                                  "Error 0 \"\"!##-##-#### ##:##:##\r\n"
                                  "Error 0 \"\"!##-##-#### ##:##:##\r\n"))
      << text;
}

TEST(RunStartTest, EmptyCommandLineDoesNotHangOnTheKeyWait) {
  ScopedTempDir dir;
  const RunResult result = RunKobuE({}, dir);  // standard input is /dev/null
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = Lines(result.output);
  // Guards the index size() - 3 below, which would wrap round to a huge number if there were fewer
  // lines.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "PREFERS THE USE OF COMMANDLINE SWITCHES AS DESCRIBED BELOW:");
  EXPECT_EQ(lines[lines.size() - 3], "PRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "DEFAULT Configuration file: \".\\KOBU_E.CFG\" does not exist!");
}

TEST(RunStartTest, HelpWritesNothing) {
  ScopedTempDir dir;
  dir.Write("KOBU_E.CFG", kMinimalConfig);
  const RunResult result = RunKobuE({"help"}, dir);
  EXPECT_EQ(result.exit_status, 0);
  const std::vector<std::string> lines = Lines(result.output);
  // The sixteenth line is empty, so the output must end in two newlines.
  ASSERT_EQ(lines.size(), 16u) << result.output;
  EXPECT_EQ(lines[0], kBanner);
  EXPECT_EQ(lines[1], "RECOGNIZES THE USE OF COMMANDLINE SWITCHES AS DESCRIBED BELOW:");
  EXPECT_EQ(lines[10], "EXAMPLE: KOBU_E C:\\KOBU\\KOBU_E.CFG /NOTITLES /DEBUG");
  EXPECT_EQ(lines[15], "");
  // A configuration is present, so an unchanged listing shows that help ends the program before it
  // creates a log or an error file.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"KOBU_E.CFG"});
}

// A complete configuration and the count files that the maintenance program
// would have written, in a directory spelt differently from the configuration.
class CompleteRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("kobu_e.cfg", kMinimalConfig);
    dir_.Write("db/KOBU_Et.MAX", "1234\r\n");
    dir_.Write("db/KOBU_Ec.MAX", "56\r\n");
    std::filesystem::create_directory(dir_ / "netmail");
  }

  // GoogleTest builds a new fixture object for each test, so no test sees files that another one
  // wrote into its own dir_.
  ScopedTempDir dir_;
};

TEST_F(CompleteRunTest, WithoutLanguageFileEndsAfterSettingDefaults) {
  const RunResult result = RunKobuE({"kobu_e.cfg", "/NOTITLES"}, dir_);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 1) << result.output;
  const std::vector<std::string> lines = Lines(result.output);
  ASSERT_GE(lines.size(), 5u) << result.output;
  EXPECT_EQ(lines[0], kBanner);
  // Progress lines are padded with spaces to a fixed width: this one has 19 characters and is
  // filled to 38. The language file line below is filled to 31 instead.
  EXPECT_EQ(lines[1], "Deleting Work Files" + std::string(38 - 19, ' '));
  EXPECT_EQ(lines[2], "Setting defaults" + std::string(38 - 16, ' '));
  EXPECT_EQ(lines[3], "Testing Language File" + std::string(31 - 21, ' '));
  // The file tried is named after the line (the configured one is the
  // default's own).
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "NO LANGUAGE FILE!");
  EXPECT_EQ(lines.back(), "Path: KOBU_E.LNG");
  // A missing language file has its own message and exit, apart from the error handler: status 1,
  // but no "Error" text and no line in KOBU_E.ERR.
  EXPECT_EQ(result.output.find("Error"), std::string::npos) << result.output;
  EXPECT_FALSE(dir_.Exists("KOBU_E.ERR"));
  EXPECT_FALSE(dir_.Exists("KOBU_E.LOG")) << "nothing is logged before the processing phase";
}

TEST_F(CompleteRunTest, RemovesLeftoverWorkFiles) {
  // Work files such as an interrupted run leaves, three in the working directory and one among the
  // messages. The stored message beside it must survive with its content unchanged.
  dir_.Write("KOBU_E.SMA", "00017,001,3,Apple Pie\r\n");
  dir_.Write("~~work~~.dir", "17       MSG\r\n");
  dir_.Write("kobuewrk.tmp", "half a recipe");
  dir_.Write("netmail/KOBU_E.$$$", "half a reply");
  dir_.Write("netmail/17.msg", "a stored message");
  const RunResult result = RunKobuE({"kobu_e.cfg", "/NOCAT"}, dir_);
  // Clearing up comes before the language file is looked for, so it is done even though this run
  // fails.
  EXPECT_EQ(result.exit_status, 1) << "no language file: " << result.output;
  EXPECT_EQ(FilesIn(dir_.path()),
            (std::vector<std::string>{"db", "db/KOBU_Ec.MAX", "db/KOBU_Et.MAX", "kobu_e.cfg",
                                      "netmail", "netmail/17.msg"}));
  EXPECT_EQ(dir_.Read("netmail/17.msg"), "a stored message");
}

TEST_F(CompleteRunTest, MissingCountFileEndsInTheHandler) {
  // The other count file stays in place, so the error must name exactly the one that is gone.
  std::filesystem::remove(dir_ / "db/KOBU_Ec.MAX");
  const RunResult result = RunKobuE({"kobu_e.cfg", "/NOCAT"}, dir_);
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = Lines(result.output);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Error 53 \"file not found\", process aborted!");
  // The path keeps the spelling of the configuration, DB in capitals, with the backslashes turned
  // into slashes.
  EXPECT_EQ(lines.back(), "Path: ./DB/KOBU_Ec.MAX");
  const std::string error_line = dir_.Read("KOBU_E.ERR");
  EXPECT_TRUE(
      MatchesDigitPattern(error_line, "Error 53 \"file not found\"!##-##-#### ##:##:##\r\n"))
      << error_line;
}

TEST(RunProgramTest, FeedsStandardInputAndEnvironment) {
  // The helper itself, with a program every system has.
  ScopedTempDir dir;
  testing::RunOptions options;
  options.stdin_content = "typed text";
  const RunResult cat = RunProgram("/bin/cat", {}, dir.path(), options);
  EXPECT_EQ(cat.exit_status, 0);
  // cat ends only at the end of its input, so this also shows that standard input is closed after
  // the text.
  EXPECT_EQ(cat.output, "typed text");

  testing::RunOptions env_options;
  env_options.environment = std::vector<std::string>{"KOBU_PROBE=42"};
  const RunResult env = RunProgram("/usr/bin/env", {}, dir.path(), env_options);
  // Exactly one line: the given environment replaces the inherited one and is not added to it. A
  // caller who needs PATH and the rest has to pass them along.
  EXPECT_EQ(env.output, "KOBU_PROBE=42\n");

  const RunResult pwd = RunProgram("/bin/pwd", {}, dir.path());
  // The temporary directory may be reached through a symbolic link, and pwd prints the resolved
  // path, so the expected one is resolved too.
  EXPECT_EQ(pwd.output, std::filesystem::canonical(dir.path()).string() + "\n");

  const RunResult missing = RunProgram(dir / "no-such-program", {}, dir.path());
  // A program that cannot be started is reported as exit status 127, as a shell does for an
  // unknown command.
  EXPECT_EQ(missing.exit_status, 127);
}

}  // namespace
}  // namespace kobu
