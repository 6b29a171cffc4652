/*
 * Checks how the command line decides a run's configuration file, its three override switches and
 * the screen shown first. The arguments are joined and folded into one line by CommandLineText;
 * ChooseStartUp takes that line, writes to a console and returns the choice, which then feeds the
 * existence test and the wording of the missing-file message. The screens expected are built from
 * one banner and one shared block, so a change of wording shows in many tests at once. The last
 * group goes through whole runs in a temporary directory, with clock, random numbers and memory
 * size fixed, so that output and error log can be compared byte for byte.
 */
#include "processor/start_up.h"

#include <gtest/gtest.h>

#include "host/clock.h"
#include "host/console.h"
#include "host/files.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "processor/program_texts.h"
#include "processor/run.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::ScopedCurrentDirectory;
using testing::ScopedTempDir;

// Must stay above the two screens, since strings at this level are built in the order they are
// defined. The notice is taken from the program's own texts, so these tests do not catch a change
// in it.
const std::string kBanner = "KOBU_E 1.00" + std::string(kNoticeText);

// Lines 4 to 16, shared by the help and the "prefers" screen.
const char kSharedBlock[] =
    "1) The name of a configuration file to use.  This should be the first entry\n"
    "   on the line, followed by one or more of the following in any order:\n"
    "\n"
    "2) /DEBUG    ... generates DEBUG.TXT in the current directory.\n"
    "3) /NOCAT    ... OVERRIDE suppress distribution of ALL CATEGORIES\n"
    "4) /NOTITLES ... OVERRIDE suppress distribution of ALL TITLES\n"
    "\n"
    "EXAMPLE: KOBU_E C:\\KOBU\\KOBU_E.CFG /NOTITLES /DEBUG\n"
    "\n"
    "This will start the software, instruct it to use the configuration file\n"
    "KOBU_E.CFG which is found in the C:\\KOBU directory.  The software will\n"
    "not allow the distribution of all recipe titles, and create the DEBUG log\n"
    "\n";

// The banner line is ended by the first (empty) line of either screen.
const std::string kHelpScreen = kBanner + "\n" +
                                "RECOGNIZES THE USE OF COMMANDLINE SWITCHES AS DESCRIBED BELOW:\n" +
                                "\n" + kSharedBlock;
// Ends with a complete line, so the "\n" that the run tests add before an abort message gives an
// empty line. After kBanner alone, the same "\n" merely ends the banner.
const std::string kPrefersScreen =
    kBanner + "\n" + "PREFERS THE USE OF COMMANDLINE SWITCHES AS DESCRIBED BELOW:\n" + "\n" +
    kSharedBlock + "KOBU_E will use the default configuration file: .\\KOBU_E.CFG\n" + "\n" +
    "PRESS ANY KEY TO CONTINUE\n";

// Expected only when the line is empty; a default file chosen for other reasons is reported with
// the "Specified" wording.
const char kDefaultMissing[] = "DEFAULT Configuration file: \".\\KOBU_E.CFG\" does not exist!";

TEST(CommandLineTextTest, JoinsFoldsAndCuts) {
  // The arguments are joined by one blank. Leading blanks go but a trailing one stays, so "x.cfg"
  // and "" give "X.CFG ". A carriage return or a zero byte ends the line, dropping later arguments
  // as well; the explicit length 3 is what keeps the zero byte in the test string.
  const struct {
    std::vector<std::string> arguments;
    std::string_view expected;
  } kCases[] = {
      {{}, ""},
      {{"help"}, "HELP"},
      {{"c:\\kobu\\kobu_e.cfg", "/debug"}, "C:\\KOBU\\KOBU_E.CFG /DEBUG"},
      {{"  ", "/nocat"}, "/NOCAT"},
      {{"a\rb", "/debug"}, "A"},
      {{std::string("a\0b", 3), "/debug"}, "A"},
      {{"\xe9t\xe9"}, "\xe9T\xe9"},  // only a to z change
      {{"x.cfg", ""}, "X.CFG "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CommandLineText(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
  }
}

// A first word counts as a file name once a blank follows it. So a lone "my.cfg" leaves the
// default in use, "my.cfg /debug" names the file, and "HELP " with its trailing blank is a file
// called HELP, not a call for help.
TEST(ChooseStartUpTest, CommandLineTable) {
  const struct {
    std::vector<std::string> arguments;
    // At most one of `help` and `prefers` is set; with neither, only the banner is printed.
    bool help;
    bool prefers;
    // In upper case, as the line is folded before it is split. Rows that show the help leave it
    // empty, and it is not compared for them.
    std::string_view config_file;
    bool debug, no_cat, no_titles;
    // Filled for the empty line alone. Two empty arguments count as one: they join to a single
    // blank, which is dropped as a leading one.
    std::string_view abort_message;
  } kCases[] = {
      {{"help"}, true, false, "", false, false, false, ""},
      {{"Help"}, true, false, "", false, false, false, ""},
      {{"/help"}, true, false, "", false, false, false, ""},
      {{"/Help"}, true, false, "", false, false, false, ""},
      {{"h"}, true, false, "", false, false, false, ""},
      {{"/h"}, true, false, "", false, false, false, ""},
      {{"?"}, true, false, "", false, false, false, ""},
      {{"/?"}, true, false, "", false, false, false, ""},
      // The whole line must be a help word.
      {{"/HELP", "/DEBUG"}, false, true, ".\\KOBU_E.CFG", true, false, false, ""},
      {{"help", "me"}, false, false, "HELP", false, false, false, ""},
      {{"HELP "}, false, false, "HELP", false, false, false, ""},
      // A lone file name is not used; followed by a switch it is.
      {{"c:\\kobu\\my.cfg"}, false, false, ".\\KOBU_E.CFG", false, false, false, ""},
      {{"c:\\kobu\\my.cfg", "/debug"}, false, false, "C:\\KOBU\\MY.CFG", true, false, false, ""},
      {{"my.cfg", "/notitles", "/debug"}, false, false, "MY.CFG", true, false, true, ""},
      {{"my.cfg", "other"}, false, false, "MY.CFG", false, false, false, ""},
      {{"my.cfg", "/NOCAT/NOTITLES"}, false, false, "MY.CFG", false, true, true, ""},
      // Switches are found as substrings.
      {{"/NOCATX"}, false, false, ".\\KOBU_E.CFG", false, true, false, ""},
      {{"/debug"}, false, false, ".\\KOBU_E.CFG", true, false, false, ""},
      {{"/DeBuG"}, false, false, ".\\KOBU_E.CFG", true, false, false, ""},
      {{"/notitles"}, false, false, ".\\KOBU_E.CFG", false, false, true, ""},
      // A leading switch followed by more words: the "prefers" screen.
      {{"/NOCAT", "/NOTITLES"}, false, true, ".\\KOBU_E.CFG", false, true, true, ""},
      {{"/NOCAT/NOTITLES", "/DEBUG"}, false, true, ".\\KOBU_E.CFG", true, true, true, ""},
      {{"/DEBUG", "/NOCAT"}, false, true, ".\\KOBU_E.CFG", true, true, false, ""},
      {{"/DEBUG/NOCAT", "x"}, false, true, ".\\KOBU_E.CFG", true, true, false, ""},
      {{"/NOTITLESX/Y", "x"}, false, true, ".\\KOBU_E.CFG", false, false, true, ""},
      {{"/HELP", "/NOCAT"}, false, true, ".\\KOBU_E.CFG", false, true, false, ""},
      {{"/H", "/NOTITLES"}, false, true, ".\\KOBU_E.CFG", false, false, true, ""},
      {{"/?", "/DEBUG"}, false, true, ".\\KOBU_E.CFG", true, false, false, ""},
      {{"/CFG", "/DEBUG"}, false, true, ".\\KOBU_E.CFG", true, false, false, ""},
      // A first word with a further "/" and no switch is a host path, found
      // or not; the switches after it count, those inside it do not.
      {{"/no/such/file.cfg", "/NOCAT"}, false, false, "/NO/SUCH/FILE.CFG", false, true, false, ""},
      {{"/x/y/z.cfg", "/DEBUG"}, false, false, "/X/Y/Z.CFG", true, false, false, ""},
      {{"/home/h/kobu.cfg", "/H"}, false, false, "/HOME/H/KOBU.CFG", false, false, false, ""},
      // An empty line: the screen, the default file and the DEFAULT wording.
      {{}, false, true, ".\\KOBU_E.CFG", false, false, false, kDefaultMissing},
      {{"", ""}, false, true, ".\\KOBU_E.CFG", false, false, false, kDefaultMissing},
  };
  for (const auto& c : kCases) {
    const std::string line = CommandLineText(c.arguments);
    // A new console for each row, so that text and key waits belong to this line only.
    RecordingConsole console;
    const StartUpChoice choice = ChooseStartUp(line, console, HostFileSystem());
    EXPECT_EQ(choice.help_shown, c.help) << line;
    EXPECT_EQ(choice.debug_switch, c.debug) << line;
    EXPECT_EQ(choice.no_cat_switch, c.no_cat) << line;
    EXPECT_EQ(choice.no_titles_switch, c.no_titles) << line;
    EXPECT_EQ(choice.abort_message, c.abort_message) << line;
    if (c.help) {
      EXPECT_EQ(console.text(), kHelpScreen) << line;
      EXPECT_EQ(console.key_waits(), 0) << line;
      // After the help there is no file to choose, so the remaining checks do not apply.
      continue;
    }
    EXPECT_EQ(choice.config_file, c.config_file) << line;
    if (c.prefers) {
      EXPECT_EQ(console.text(), kPrefersScreen) << line;
      // Only this screen stops for a key; the help and the bare banner let the run go on at once.
      EXPECT_EQ(console.key_waits(), 1) << line;
    } else {
      EXPECT_EQ(console.text(), kBanner) << line;  // the line stays open
      EXPECT_EQ(console.key_waits(), 0) << line;
    }
  }
}

// Folded, the first word contains "/DEBUG", and switches are otherwise found as substrings. Here
// only the words after the file name may set them, and the choice is made although no such file
// exists.
TEST(ChooseStartUpTest, RelativeHostPathHoldingASwitchNameIsNoSwitch) {
  RecordingConsole console;
  const StartUpChoice choice = ChooseStartUp(CommandLineText({"cfg/debug/kobu_e.cfg", "/NOTITLES"}),
                                             console, HostFileSystem());
  EXPECT_EQ(choice.config_file, "CFG/DEBUG/KOBU_E.CFG");
  EXPECT_FALSE(choice.debug_switch);
  EXPECT_TRUE(choice.no_titles_switch);
}

TEST(ChooseStartUpTest, AbsoluteHostPathFollowedByASwitch) {
  ScopedTempDir dir;
  dir.Write("debug/kobu_e.cfg", "2,250,99,0\r\n");
  // The command line arrives folded to upper case.
  const std::string path = (dir / "debug/kobu_e.cfg").string();
  const std::string line = CommandLineText({path, "/nocat"});
  RecordingConsole console;
  const StartUpChoice choice = ChooseStartUp(line, console, HostFileSystem());
  // The temporary directory's name is not known beforehand, so the expected path is folded by the
  // same function.
  EXPECT_EQ(choice.config_file, CommandLineText({path}));
  EXPECT_TRUE(choice.no_cat_switch);
  EXPECT_FALSE(choice.debug_switch) << "the file name's /DEBUG/ is no switch";
  EXPECT_FALSE(choice.no_titles_switch);
  EXPECT_EQ(console.key_waits(), 0);
  EXPECT_EQ(console.text(), kBanner);
  // The folded name differs in case from the file on disk, so the existence test has to find it
  // without regard to case.
  EXPECT_TRUE(ConfigFileExists(HostFileSystem(), choice.config_file));
}

TEST(ChooseStartUpTest, AbsoluteHostPathAloneIsNotUsed) {
  ScopedTempDir dir;
  // The file is really there, which shows that a lone name is passed over because it stands alone
  // and not because it is missing.
  dir.Write("kobu_e.cfg", "2,250,99,0\r\n");
  RecordingConsole console;
  const StartUpChoice choice =
      ChooseStartUp(CommandLineText({(dir / "kobu_e.cfg").string()}), console, HostFileSystem());
  EXPECT_EQ(choice.config_file, ".\\KOBU_E.CFG");
  EXPECT_EQ(console.key_waits(), 0);
}

// The choice only names the first word and does not look at what it is. Turning down a directory
// is left to ConfigFileExists.
TEST(ChooseStartUpTest, AbsoluteHostDirectoryIsNamedAndFailsTheExistenceTest) {
  ScopedTempDir dir;
  RecordingConsole console;
  const StartUpChoice choice =
      ChooseStartUp(CommandLineText({dir.path().string(), "/DEBUG"}), console, HostFileSystem());
  EXPECT_EQ(choice.config_file, CommandLineText({dir.path().string()}));
  EXPECT_TRUE(choice.debug_switch);
  EXPECT_EQ(console.key_waits(), 0);
  EXPECT_FALSE(ConfigFileExists(HostFileSystem(), choice.config_file));
}

TEST(StartUpTest, ConfigFileExistsNeedsOneByte) {
  ScopedTempDir dir;
  // The names tested are relative, so they are looked up from here. Declared after `dir`, it is
  // destroyed first, before the temporary directory goes.
  ScopedCurrentDirectory cwd(dir.path());
  EXPECT_FALSE(ConfigFileExists(HostFileSystem(), ".\\KOBU_E.CFG"));
  // An empty file counts as absent, and a single byte of whatever content is enough to count as
  // present.
  dir.Write("kobu_e.cfg", "");
  EXPECT_FALSE(ConfigFileExists(HostFileSystem(), ".\\KOBU_E.CFG"));
  dir.Write("kobu_e.cfg", "x");
  EXPECT_TRUE(ConfigFileExists(HostFileSystem(), ".\\KOBU_E.CFG"));
  EXPECT_TRUE(ConfigFileExists(HostFileSystem(), "KOBU_E.CFG"));
}

TEST(StartUpTest, MissingConfigMessage) {
  // With abort_message left empty, the message is built around config_file. A message already set,
  // as for the empty line, is passed on unchanged.
  StartUpChoice given;
  given.config_file = "C:\\KOBU\\MY.CFG";
  EXPECT_EQ(MissingConfigMessage(given),
            "Specified Configuration file: \"C:\\KOBU\\MY.CFG\" does not exist!");
  StartUpChoice empty_line;
  empty_line.config_file = ".\\KOBU_E.CFG";
  empty_line.abort_message = kDefaultMissing;
  EXPECT_EQ(MissingConfigMessage(empty_line), kDefaultMissing);
}

// The start-up inside a whole run, in a directory of its own.
class StartUpRunTest : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& arguments) {
    // The directory is changed for the length of the run only; the checks afterwards reach the
    // files through dir_.
    ScopedCurrentDirectory cwd(dir_.path());
    return RunRequestProcessor(arguments, host_);
  }

  ScopedTempDir dir_;
  RecordingConsole console_;
  FixedClock clock_{LocalDateTime{2024, 3, 7, 14, 3, 22}};
  SequenceRandom random_{{0.5}};
  FixedMemoryGauge memory_{1 << 20};
  // Declared last because it is built from the members above, and members are initialised in the
  // order of their declaration.
  Host host_{console_, clock_, random_, memory_, HostFileSystem()};
};

TEST_F(StartUpRunTest, HelpReadsNoFileAndEndsNormally) {
  // Reading this content as a configuration could not end well, so status 0 and no error file show
  // that the help comes before any reading.
  dir_.Write("KOBU_E.CFG", "not even a configuration");
  EXPECT_EQ(Run({"help"}), 0);
  EXPECT_EQ(console_.text(), kHelpScreen);
  EXPECT_FALSE(dir_.Exists("KOBU_E.ERR"));
}

TEST_F(StartUpRunTest, EmptyLineWithMissingDefaultFile) {
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(console_.text(), kPrefersScreen + "\n" + kDefaultMissing + "\n");
  EXPECT_EQ(console_.key_waits(), 1);
  // The time is that of the fixed clock, written month first: March 7, 2024 becomes 03-07-2024.
  EXPECT_EQ(dir_.Read("KOBU_E.ERR"), "Error 0 \"\"!03-07-2024 14:03:22\r\n");
}

TEST_F(StartUpRunTest, ZeroLengthFileIsReportedLikeAMissingOne) {
  dir_.Write("my.cfg", "");
  EXPECT_EQ(Run({"my.cfg", "/DEBUG"}), 1);
  const std::string zero_length = console_.text();
  EXPECT_EQ(zero_length,
            kBanner + "\n" + "Specified Configuration file: \"MY.CFG\" does not exist!\n");

  std::filesystem::remove(dir_ / "my.cfg");
  // console_ still holds the first run's text, so the second run gets a console of its own, and
  // with it a host. Run() would use host_, hence the change of directory by hand below.
  RecordingConsole second;
  Host host{second, clock_, random_, memory_, HostFileSystem()};
  ScopedCurrentDirectory cwd(dir_.path());
  EXPECT_EQ(RunRequestProcessor({"my.cfg", "/DEBUG"}, host), 1);
  EXPECT_EQ(second.text(), zero_length);
}

TEST_F(StartUpRunTest, ZeroLengthDefaultFileOnAnEmptyLine) {
  dir_.Write("KOBU_E.CFG", "");
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(console_.text(), kPrefersScreen + "\n" + kDefaultMissing + "\n");
}

TEST_F(StartUpRunTest, LoneFileNameUsesTheDefaultWithTheSpecifiedWording) {
  // The named file exists and the default does not. The run still fails over the default, with the
  // "Specified" wording because the line was not empty.
  dir_.Write("my.cfg", "2,250,99,0\r\n");
  EXPECT_EQ(Run({"my.cfg"}), 1);
  EXPECT_EQ(console_.text(),
            kBanner + "\n" + "Specified Configuration file: \".\\KOBU_E.CFG\" does not exist!\n");
  EXPECT_EQ(console_.key_waits(), 0);
}

// A mistyped absolute path is named and ends the run, also when the default
// file exists.
TEST_F(StartUpRunTest, MistypedAbsolutePathIsNamed) {
  // With a default file in place, status 1 can only mean that the run did not fall back on it.
  dir_.Write("KOBU_E.CFG", "2,250,99,0\r\n");
  const std::string missing = (dir_ / "no" / "such.cfg").string();
  EXPECT_EQ(Run({missing, "/DEBUG"}), 1);
  EXPECT_EQ(console_.text(), kBanner + "\n" + "Specified Configuration file: \"" +
                                 CommandLineText({missing}) + "\" does not exist!\n");
  EXPECT_EQ(console_.key_waits(), 0);
  // Although /DEBUG was given, the run ends before the debug log is created.
  EXPECT_FALSE(dir_.Exists("DEBUG.TXT"));
}

// A leading switch brings the "prefers" screen and its key wait, even for /HELP, since more words
// follow it. The missing default is then reported as a specified file.
TEST_F(StartUpRunTest, LeadingSwitchUsesTheDefaultWithTheSpecifiedWording) {
  EXPECT_EQ(Run({"/HELP", "/DEBUG"}), 1);
  EXPECT_EQ(
      console_.text(),
      kPrefersScreen + "\n" + "Specified Configuration file: \".\\KOBU_E.CFG\" does not exist!\n");
  EXPECT_EQ(console_.key_waits(), 1);
}

}  // namespace
}  // namespace kobu
