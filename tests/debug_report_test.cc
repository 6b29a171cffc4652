/*
 * Checks the debug report and the status block, first on a run state built by hand and then
 * through whole runs of the request processor. Prepare() takes configuration and language text
 * through the preparation phases; WriteDebugReport then writes DEBUG.TXT into the current
 * directory, and most report tests read it back and compare it with expected lines. Changes to the
 * configuration or the switches have to come before Prepare(), which derives the selected database
 * and the token values from them. The expected head, the sample configuration, the sample language
 * and the configuration text of the whole runs describe one setup and have to change together.
 */
#include "processor/debug_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/files.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "processor/database_table.h"
#include "processor/language_file.h"
#include "processor/run.h"
#include "processor/run_preparation.h"
#include "processor/run_state.h"
#include "processor/tokens.h"
#include "support/digit_pattern.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::MatchesDigitPattern;
using testing::ScopedCurrentDirectory;
using testing::ScopedTempDir;
using Lines = std::vector<std::string>;

// Puts CR LF after each line, the last one included, so the result can be compared with file
// contents byte for byte.
std::string CrLfJoined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The lines of a text whose lines all end with CR LF; a line end without
// its CR fails the test.
Lines CrLfLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  // For "a\r\nb\r\n" the first round finds the LF at 2, cuts the line at 1 and goes on at 3; the
  // second moves on to 6, the size, so no empty line is added after the last one.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // EXPECT and not ASSERT, because a fatal assertion needs a void function and this one returns
    // the lines. The rest of the loop therefore has to cope with text that failed the check.
    EXPECT_NE(end, std::string::npos) << "the last line has no line end";
    if (end == std::string::npos) end = text.size();
    // The test of end > start keeps text[end - 1] inside the current line. For a bare LF at the
    // very beginning it would otherwise index before the string, and for a later one it would look
    // at the end of the previous line.
    EXPECT_TRUE(end > start && text[end - 1] == '\r') << "line end without CR at " << end;
    const std::size_t cut = (end > start && text[end - 1] == '\r') ? end - 1 : end;
    lines.push_back(text.substr(start, cut - start));
    // After a last line without a line end this gives size + 1, which ends the loop as well.
    start = end + 1;
  }
  return lines;
}

void ExpectLinesMatch(const Lines& actual, const Lines& patterns) {
  // Different counts have to stop the helper, since the loop indexes both vectors with one
  // counter. The assertion leaves only this function; the calling test goes on.
  ASSERT_EQ(actual.size(), patterns.size()) << CrLfJoined(actual);
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_TRUE(MatchesDigitPattern(actual[i], patterns[i]))
        << "line " << i << ": \"" << actual[i] << "\" is not \"" << patterns[i] << "\"";
  }
}

std::string RightAligned(const std::string& text, std::size_t width) {
  // The text must fit into the width: the difference is unsigned, and a longer text would wrap it
  // to a huge count.
  return std::string(width - text.size(), ' ') + text;
}

// The shape of one line of our directory listing: modification date and
// time, the size right-aligned in 14 columns, the name.
std::string ListingLine(std::size_t size, const std::string& name) {
  // The # signs stand for the digits of a date and time that change from run to run, so such lines
  // have to go through ExpectLinesMatch() and not through a plain comparison. The size ends in
  // column 33: 19 characters come before its 14.
  return "##-##-####  ##:##  " + RightAligned(std::to_string(size), 14) + "  " + name;
}

std::string CountLine(std::size_t files, std::size_t bytes) {
  // The byte total ends in the same column as the sizes listed above it: 10 + 9 + 14 = 33.
  return RightAligned(std::to_string(files), 10) + " file(s) " +
         RightAligned(std::to_string(bytes), 14) + " bytes";
}

// A language file with every command word, a few texts holding load-time
// and reply-time tokens, and "$YCAT" when asked for.
std::string SampleLanguage(bool with_ycat = true) {
  // clang-format off
  Lines lines = {
      "Test language file; the header is free text",
      "$---", "$KOBUSERVE_USERNAME", "$---", "Recipe Robot",
      "$---", "$CMD-HELP",           "$---", "HILFE",
      "$---", "$CMD-DBLIST",         "$---", "LISTE",
      "$---", "$CMD-USE:",           "$---", "NIMM:",
      "$---", "$CMD-GET:",           "$---", "HOLE:",
      "$---", "$CMD-ALL:",           "$---", "ALLE:",
      "$---", "$CMD-CAT:",           "$---", "KAT:",
      "$---", "$CMD-TITLES",         "$---", "TITEL",
      "$---", "$CMD-CATEGORIES",     "$---", "KATEGORIEN",
      "$---", "$HELPRESP",           "$---", "  Send %help% to get this text.",
      "Up to %MAXTI% messages, %MAXRQ% requests each.",
      "$---", "$FOUND",   "$---", "Here is what %KOBUUSER% found for %USERASK%",
      "$---", "$YTITLES", "$---", "Send %TITLES% for the list of %MAXR% titles.",
      "$---", "$NTITLES", "$---", "The title list is not sent.",
  };
  // clang-format on
  if (with_ycat) {
    // Leaving this entry out gives a language file without a text for "$YCAT", while "$NCAT" below
    // is there in both forms.
    for (const char* line : {"$---", "$YCAT", "$---", "Send %CATEGORIES% for all categories."}) {
      lines.push_back(line);
    }
  }
  // The "$NCAT" text shows what counts as a token: %KOBUUSER% and %kobuuser% both become the user
  // name and %cat:% the command word, but %CAT% without its colon is none and stays as written.
  for (const char* line :
       {"$---", "$NCAT", "$---", "No category list from %KOBUUSER%.",
        "Ask %kobuuser% for %cat:% (not %CAT%) instead.", "$---", "$EOF", "$---"}) {
    lines.push_back(line);
  }
  return CrLfJoined(lines);
}

// Month, day, hour, minute and second have one digit each, so the report has to pad them:
// 03-07-2024, 09:05:02.
const LocalDateTime kReportTime{2024, 3, 7, 9, 5, 2};
constexpr std::uint64_t kFreeBytes = 654321;

// What the first 36 lines say for SampleConfig() and SampleLanguage() with
// no switch: database 1 refuses the category list (flag N), so %CRESP% is
// the first line of "$NCAT" although line 23 says YES; it allows the title
// list, so %TRESP% is the first line of "$YTITLES".
const Lines kExpectedHead = {
    "KOBUSERVE_Enhanced Debug log ... 03-07-2024, 09:05:02",
    "",
    "        Free Memory: 654321 ",
    "",
    "           BBS Name: The Kitchen BBS",
    "            Address: (2:250/99.0)",
    "   Sysop First Name: Ann",
    "   Sysop Last  Name: Cook",
    "   Sysop Full  Name: Ann Cook",
    "",
    "            LogFile: .\\KOBU_E.LOG",
    "       NetMail Area: .\\NETMAIL\\",
    "  Language Filename: .\\KOBU_E.LNG",
    "    KOBU_E Username: Recipe Robot",
    "",
    "Default DB location: .\\DB\\",
    "",
    " Allowed Requests...",
    "           Per Scan: 10 ",
    "            Per Msg: 5 ",
    "",
    "Mass req's & Resp's:",
    "         Categories: YES",
    "No category list from Recipe Robot.",
    "             Titles: YES",
    "Send TITEL for the list of %MAXR% titles.",
    "",
    "Cmd0       (HELP): HILFE",
    "Cmd1     (DBLIST): LISTE",
    "Cmd2       (USE:): NIMM:",
    "Cmd3       (GET:): HOLE:",
    "Cmd4       (ALL:): ALLE:",
    "Cmd5       (CAT:): KAT:",
    "Cmd6     (TITLES): TITEL",
    "Cmd7 (CATEGORIES): KATEGORIEN",
    "",
};

// The language file as interpreted: every entry in the fixed order, the
// command words under their internal words, the blocks after load-time
// substitution, absent blocks with their headers only.
// clang-format off
const Lines kExpectedInterpreted = {
    "$---", "$KOBUSERVE_USERNAME", "$---", "Recipe Robot",
    "$---", "$HELP",               "$---", "HILFE",
    "$---", "$DBLIST",             "$---", "LISTE",
    "$---", "$USE:",               "$---", "NIMM:",
    "$---", "$GET:",               "$---", "HOLE:",
    "$---", "$ALL:",               "$---", "ALLE:",
    "$---", "$CAT:",               "$---", "KAT:",
    "$---", "$TITLES",             "$---", "TITEL",
    "$---", "$CATEGORIES",         "$---", "KATEGORIEN",
    "$---", "$HELPRESP",           "$---", "  Send HILFE to get this text.",
    "Up to 10 messages, 5 requests each.",
    "$---", "$DBLRESP",  "$---",
    "$---", "$FOUND",    "$---", "Here is what Recipe Robot found for %USERASK%",
    "$---", "$FAILED",   "$---",
    "$---", "$ALLTITLE", "$---",
    "$---", "$YTITLES",  "$---", "Send TITEL for the list of %MAXR% titles.",
    "$---", "$NTITLES",  "$---", "The title list is not sent.",
    "$---", "$ALLCAT",   "$---",
    "$---", "$YCAT",     "$---", "Send KATEGORIEN for all categories.",
    "$---", "$NCAT",     "$---", "No category list from Recipe Robot.",
    "Ask Recipe Robot for KAT: (not %CAT%) instead.",
    "$---", "$!YDB", "$---",
    "$---", "$!NDB", "$---",
    "$---", "$!MSG", "$---",
    "$---", "$!REQ", "$---",
    "$---", "$EOF",  "$---",
};
// clang-format on

DatabaseEntry Database(std::string directory, std::string name, std::string titles_flag,
                       std::string categories_flag) {
  return DatabaseEntry{std::move(directory), std::move(name), "Family recipes",
                       std::move(titles_flag), std::move(categories_flag)};
}

// Holds the same settings as the KOBU_E.CFG that DebugRunTest writes, because both have to lead to
// kExpectedHead. The paths are relative and work only while the temp directory is the current one.
Config SampleConfig() {
  Config config;
  config.own_address = {"2", "250", "99", "0"};
  config.log_file = ".\\KOBU_E.LOG";
  config.language_filename = ".\\KOBU_E.LNG";
  config.netmail_area = ".\\NETMAIL\\";
  config.requests_per_scan = 10;
  config.requests_per_msg = 5;
  config.bbs_name = "The Kitchen BBS";
  config.sysop_first_name = "Ann";
  config.sysop_last_name = "Cook";
  // The count is a field of its own and has to be raised by hand when a test adds a row.
  config.database_count = 1;
  config.databases = {Database(".\\DB\\", "cooking", "Y", "N")};
  return config;
}

// A run state built the way the preparation phases build it, in a
// directory of its own that is the current directory for the test.
class DebugReportTest : public ::testing::Test {
 protected:
  // The expected listings contain the sizes of these files, 6, 4 and 3 bytes with their line ends,
  // so changing a text here changes the listings too.
  DebugReportTest() {
    dir_.Write("DB/KOBU_Et.MAX", "1234\r\n");
    dir_.Write("DB/KOBU_Ec.MAX", "56\r\n");
    dir_.Write("NETMAIL/17.MSG", "abc");
    run_.config = SampleConfig();
  }

  // The preparation phases on run_.config and `language`: database 1 with
  // the switches, the language file written and loaded, the load-time
  // substitution.
  void Prepare(const std::string& language = SampleLanguage()) {
    // The file on disk is there for the directory listing, which shows its size; the entries
    // themselves are loaded from the string.
    dir_.Write("KOBU_E.LNG", language);
    SetDefaults(run_);
    // The loading messages go to a console of their own, so that console_ holds just what the
    // tested call prints. Two tests compare its whole text.
    RecordingConsole loading_console;
    run_.language = LoadLanguageText(language, loading_console);
    // The user's words have to be in place before the substitution, because tokens such as %help%
    // stand for them: "Send %help%" becomes "Send HILFE".
    ApplyUserWords(run_.language, run_.command_words);
    SubstituteTokens(run_);
  }

  // Takes the way through the file and not through DebugReportText(), so writing is tested too,
  // and CrLfLines() fails the test on a line end without its CR.
  Lines WriteAndReadReport() {
    WriteDebugReport(run_);
    return CrLfLines(dir_.Read("DEBUG.TXT"));
  }

  // The order of these members matters: they are built from top to bottom and destroyed in
  // reverse. cwd_ needs the directory to exist and ends before dir_ does, host_ is built from the
  // four doubles above it, and run_ from host_.
  ScopedTempDir dir_;
  ScopedCurrentDirectory cwd_{dir_.path()};
  RecordingConsole console_;
  FixedClock clock_{kReportTime};
  SequenceRandom random_{{0.5}};
  FixedMemoryGauge memory_{kFreeBytes};
  Host host_{console_, clock_, random_, memory_, HostFileSystem()};
  RunState run_{host_};
};

// The lines between heading `from` (exclusive) and the next line equal to
// `to`, or to the end.
Lines Section(const Lines& lines, const std::string& from, const std::string& to) {
  // For an entry of the interpreted language file the section starts with the "$---" that closes
  // the entry's header and ends with the "$---" that opens the next one, so expected values
  // contain both.
  Lines section;
  auto it = std::find(lines.begin(), lines.end(), from);
  EXPECT_NE(it, lines.end()) << "no heading " << from;
  // A missing heading has to return here, because the loop's first ++it must not step past the
  // end.
  if (it == lines.end()) return section;
  for (++it; it != lines.end() && *it != to; ++it) section.push_back(*it);
  return section;
}

// Compares the raw text and not split lines, so the line ends count as well.
TEST_F(DebugReportTest, FirstThirtySixLinesByteForByte) {
  Prepare();
  WriteDebugReport(run_);
  const std::string report = dir_.Read("DEBUG.TXT");
  const std::string head = CrLfJoined(kExpectedHead);
  ASSERT_GE(report.size(), head.size()) << report;
  EXPECT_EQ(report.substr(0, head.size()), head);
}

TEST_F(DebugReportTest, DateTimeAndFreeMemoryComeFromTheHost) {
  Prepare();
  clock_.Set({1999, 12, 31, 23, 59, 58});
  // A second run state on a host of its own takes over the prepared configuration, language and
  // tokens, so the clock and the memory gauge make the difference. 5,000,000,000 is above
  // 4,294,967,295, the limit of 32 bits, and has to be printed in full.
  FixedMemoryGauge big{5'000'000'000};
  Host host{console_, clock_, random_, big, HostFileSystem()};
  RunState run(host);
  run.config = run_.config;
  run.language = run_.language;
  run.tokens = run_.tokens;
  const Lines lines = CrLfLines(DebugReportText(run));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "KOBUSERVE_Enhanced Debug log ... 12-31-1999, 23:59:58");
  EXPECT_EQ(lines[2], "        Free Memory: 5000000000 ");
}

TEST_F(DebugReportTest, DirectorySectionsAndInterpretedLanguage) {
  Prepare();
  const Lines lines = WriteAndReadReport();
  ASSERT_GT(lines.size(), kExpectedHead.size());
  // The head is compared by FirstThirtySixLinesByteForByte; what follows it starts at index 36.
  const Lines rest(lines.begin() + static_cast<long>(kExpectedHead.size()), lines.end());
  const std::size_t language_size = SampleLanguage().size();
  // A path that ends with a backslash lists the files of that directory, a path to a file just
  // that file. Files come in the order of their names, and the total of the database directory is
  // 4 + 6 = 10 bytes.
  Lines expected = {
      "~~~ Directory containing LOGFILE",
      "",
      " Directory of .\\KOBU_E.LOG",  // not written yet in this run
      "",
      "File Not Found",
      "",
      "~~~ Directory containing NETMAIL",
      "",
      " Directory of .\\NETMAIL\\",
      "",
      ListingLine(3, "17.MSG"),
      CountLine(1, 3),
      "",
      "~~~ Directories containing DATABASEs",
      "",
      " Directory of .\\DB\\",
      "",
      ListingLine(4, "KOBU_Ec.MAX"),
      ListingLine(6, "KOBU_Et.MAX"),
      CountLine(2, 10),
      "",
      "~~~ Directory containing LANGUAGEFILE",
      "",
      " Directory of .\\KOBU_E.LNG",
      "",
      ListingLine(language_size, "KOBU_E.LNG"),
      CountLine(1, language_size),
      "",
      "~~~ Interpeted contents of LANGUAGEFILE",
      "",
  };
  expected.insert(expected.end(), kExpectedInterpreted.begin(), kExpectedInterpreted.end());
  ExpectLinesMatch(rest, expected);
}

// Follows one entry through loading and substitution: the token %help% is found in lower case,
// %MAXTI% becomes 10, the requests per scan, %MAXRQ% becomes 5, the requests per message, and the
// two leading spaces survive.
TEST_F(DebugReportTest, HelpTextShowsTheUserWordInPlaceOfTheToken) {
  Prepare();
  const Lines lines = WriteAndReadReport();
  const Lines help = Section(lines, "$HELPRESP", "$DBLRESP");
  EXPECT_EQ(help, (Lines{"$---", "  Send HILFE to get this text.",
                         "Up to 10 messages, 5 requests each.", "$---"}));
}

TEST_F(DebugReportTest, NoCatWithoutYCatShowsTheNCatLine) {
  run_.switches.no_cat = true;
  run_.config.databases.front().all_categories = "Y";  // the switch alone decides
  Prepare(SampleLanguage(/*with_ycat=*/false));
  const Lines lines = WriteAndReadReport();
  ASSERT_GT(lines.size(), 26u);
  // Index 22 and 24 report the switches, index 23 and 25 the first line of the reply in force. In
  // kExpectedHead the same refusal stands under "YES", because there it comes from the database's
  // flag N.
  EXPECT_EQ(lines[22], "         Categories: NO");
  EXPECT_EQ(lines[23], "No category list from Recipe Robot.");
  EXPECT_EQ(lines[24], "             Titles: YES");
  EXPECT_EQ(lines[25], "Send TITEL for the list of %MAXR% titles.");
  // The "$YCAT" entry keeps its header, with no text under it.
  EXPECT_EQ(Section(lines, "$ALLCAT", "$NCAT"), (Lines{"$---", "$---", "$YCAT", "$---", "$---"}));
}

// The database allows its title list with the flag Y, so the "NO" and the "$NTITLES" text both
// come from the switch. The category line stays "YES": each switch acts on its own list.
TEST_F(DebugReportTest, NoTitlesSwitchShowsNoAndTheNTitlesLine) {
  run_.switches.no_titles = true;
  Prepare();
  const Lines lines = WriteAndReadReport();
  ASSERT_GT(lines.size(), 26u);
  EXPECT_EQ(lines[22], "         Categories: YES");
  EXPECT_EQ(lines[24], "             Titles: NO");
  EXPECT_EQ(lines[25], "The title list is not sent.");
}

TEST_F(DebugReportTest, TwoDatabasesGiveTwoListingsDatabaseOneFirst) {
  // The second database is spelt in other letters than its directory.
  dir_.Write("second/KOBU_ET.MAX", "7\r\n");
  dir_.Write("second/KOBU_EC.MAX", "8\r\n");
  dir_.Write("second/INDEX.MME", "12345");
  // The new row goes behind the first one, so database 1 stays the default that the head of the
  // report names.
  run_.config.databases.push_back(Database(".\\SECOND\\", "baking", "N", "N"));
  run_.config.database_count = 2;
  Prepare();
  const Lines lines = WriteAndReadReport();
  EXPECT_EQ(lines[15], "Default DB location: .\\DB\\");
  // One heading covers both listings, which follow each other without an empty line between them;
  // the empty line comes after the last. The second total is 5 + 3 + 3 = 11 bytes.
  ExpectLinesMatch(Section(lines, "~~~ Directories containing DATABASEs",
                           "~~~ Directory containing LANGUAGEFILE"),
                   {
                       "",
                       " Directory of .\\DB\\",
                       "",
                       ListingLine(4, "KOBU_Ec.MAX"),
                       ListingLine(6, "KOBU_Et.MAX"),
                       CountLine(2, 10),
                       " Directory of .\\SECOND\\",
                       "",
                       ListingLine(5, "INDEX.MME"),
                       ListingLine(3, "KOBU_EC.MAX"),
                       ListingLine(3, "KOBU_ET.MAX"),
                       CountLine(3, 11),
                       "",
                   });
}

TEST_F(DebugReportTest, ConsoleShowsTheRowTwentyThreeMessages) {
  Prepare();
  WriteDebugReport(run_);
  // The first message has 27 characters and is padded to 41. A row of 32 spaces follows, and then
  // "DONE!", padded from 5 characters to 32.
  EXPECT_EQ(console_.text(), "Creating DEBUG output . . ." + std::string(41 - 27, ' ') + "\n" +
                                 std::string(32, ' ') + "\n" + "DONE!" + std::string(32 - 5, ' '));
}

TEST_F(DebugReportTest, ReplacesAnExistingReportOfAnyLetterCase) {
  // The old file is 5012 bytes long, so a report written over it without cutting off the rest
  // would leave # signs behind.
  dir_.Write("debug.txt", "OLD REPORT\r\n" + std::string(5000, '#'));
  Prepare();
  WriteDebugReport(run_);
  const std::string report = dir_.Read("debug.txt");
  EXPECT_EQ(report.substr(0, 33), "KOBUSERVE_Enhanced Debug log ... ");
  EXPECT_EQ(report.find("OLD REPORT"), std::string::npos);
  EXPECT_EQ(report.find("#####"), std::string::npos);
  // The exact list of names shows that no DEBUG.TXT appeared beside debug.txt and no other file
  // was left behind. A directory iterator promises no order, hence the sort; capitals come before
  // small letters, which puts debug.txt last.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DB", "KOBU_E.LNG", "NETMAIL", "debug.txt"}));
}

TEST_F(DebugReportTest, StatusBlockLines) {
  // A negative limit shows how numbers are printed: a blank or the minus sign in front and a blank
  // behind, so 10 gives " 10 " and -1 gives "-1 " directly after the colon.
  run_.config.requests_per_msg = -1;
  Prepare();
  ShowStatusBlock(run_);
  const Lines expected = {
      "",
      "                        Address: (2:250/99.0)",
      "                        LogFile: .\\KOBU_E.LOG",
      "              Language Filename: .\\KOBU_E.LNG",
      "                   NetMail area: .\\NETMAIL\\",
      "",
      "     Allowing Requests Per Scan: 10 ",
      "      Allowing Requests Per Msg:-1 ",
      " Number of Databases Accessible: 1 ",
      "   default MealMaster directory: .\\DB\\",
      "   default MealMaster  DB  name: cooking",
      "",
      "              Cmd0       (HELP): HILFE",
      "              Cmd1     (DBLIST): LISTE",
      "              Cmd2       (USE:): NIMM:",
      "              Cmd3       (GET:): HOLE:",
      "              Cmd4       (ALL:): ALLE:",
      "              Cmd5       (CAT:): KAT:",
      "              Cmd6     (TITLES): TITEL",
      "              Cmd7 (CATEGORIES): KATEGORIEN",
  };
  std::string text;
  for (const std::string& line : expected) text += line + "\n";
  EXPECT_EQ(console_.text(), text);
  // The block has 20 lines and starts on row 2, which leaves the cursor on row 22.
  EXPECT_EQ(console_.CursorRow(), 2 + 20);
}

TEST_F(DebugReportTest, StatusBlockStartsOnRowTwoAfterTheLoadingDots) {
  Prepare();
  // Leaves the cursor at the end of an unfinished line on row 23, so the block has to move away
  // from there by itself.
  console_.MoveTo(23, 1);
  console_.Print("Loading Language File: ...");
  // The 29 characters compared below are the 26 of the message, its line end, the block's empty
  // first line and the first space of the address line.
  ShowStatusBlock(run_);
  // The plain console ends the dotted line before it moves to row 2.
  EXPECT_EQ(console_.text().substr(0, 29), "Loading Language File: ...\n\n ");
}

// Whole runs of the request processor with test doubles for the host.
class DebugRunTest : public ::testing::Test {
 protected:
  DebugRunTest() {
    // The settings of SampleConfig() as text, which the run has to parse itself. The order of the
    // lines is fixed, and the number before the last line is the number of database rows that
    // follow.
    dir_.Write("KOBU_E.CFG",
               "2,250,99,0\r\n"
               ".\\KOBU_E.LOG\r\n"
               ".\\KOBU_E.LNG\r\n"
               ".\\NETMAIL\\\r\n"
               "10,5\r\n"
               "The Kitchen BBS\r\n"
               "Ann\r\n"
               "Cook\r\n"
               "\"\"\r\n"
               "1\r\n"
               ".\\DB\\,cooking,Family recipes,Y,N\r\n");
    dir_.Write("KOBU_E.LNG", SampleLanguage());
    dir_.Write("DB/KOBU_Et.MAX", "1234\r\n");
    dir_.Write("DB/KOBU_Ec.MAX", "56\r\n");
    // An empty netmail directory ends the run after the preparation.
    std::filesystem::create_directory(dir_ / "NETMAIL");
  }

  // The configuration path, the paths inside it and DEBUG.TXT are all relative, so the temp
  // directory has to be the current one for the whole run. Returns the status of the run.
  int Run(const std::vector<std::string>& arguments) {
    ScopedCurrentDirectory cwd(dir_.path());
    return RunRequestProcessor(arguments, host_);
  }

  ScopedTempDir dir_;
  RecordingConsole console_;
  FixedClock clock_{kReportTime};
  SequenceRandom random_{{0.5}};
  FixedMemoryGauge memory_{kFreeBytes};
  Host host_{console_, clock_, random_, memory_, HostFileSystem()};
};

// /NOCAT is given on purpose: a switch other than /DEBUG must bring neither the report nor the
// status block.
TEST_F(DebugRunTest, WithoutDebugAnExistingReportStaysUnchanged) {
  const std::string earlier = "report of an earlier run\r\n";
  dir_.Write("DEBUG.TXT", earlier);
  EXPECT_EQ(Run({"KOBU_E.CFG", "/NOCAT"}), 0) << console_.text();
  EXPECT_EQ(dir_.Read("DEBUG.TXT"), earlier);
  const std::string& text = console_.text();
  // "Address:" belongs to the status block, so its absence shows that the block is left out. The
  // 15 dots expected below equal the number of entries that SampleLanguage() holds before "$EOF".
  EXPECT_EQ(text.find("Creating DEBUG output"), std::string::npos) << text;
  EXPECT_EQ(text.find("Address:"), std::string::npos) << text;
  // Straight from the language-file dots to the token phase.
  EXPECT_NE(text.find("Loading Language File: ...............\nSubstituting tokens"),
            std::string::npos)
      << text;
}

TEST_F(DebugRunTest, WithoutDebugNoReportIsWritten) {
  EXPECT_EQ(Run({"KOBU_E.CFG"}), 0) << console_.text();
  EXPECT_FALSE(dir_.Exists("DEBUG.TXT"));
}

TEST_F(DebugRunTest, WithDebugTheBlockAndTheReportComeInTheirPhases) {
  // The switch is written in lower case here and has to be accepted all the same.
  EXPECT_EQ(Run({"KOBU_E.CFG", "/debug"}), 0) << console_.text();
  const std::string report = dir_.Read("DEBUG.TXT");
  const std::string head = CrLfJoined(kExpectedHead);
  ASSERT_GE(report.size(), head.size()) << report;
  EXPECT_EQ(report.substr(0, head.size()), head);

  const std::string& text = console_.text();
  const std::size_t dots = text.find("Loading Language File: ");
  // The first LF ends the line of loading dots, the second is the block's empty first line.
  const std::size_t block = text.find("\n\n                        Address: (2:250/99.0)\n");
  const std::size_t last_word = text.find("              Cmd7 (CATEGORIES): KATEGORIEN\n");
  const std::size_t tokens = text.find("Substituting tokens");
  const std::size_t creating = text.find("Creating DEBUG output . . .");
  const std::size_t done = text.find("DONE!");
  // These checks have to stop the test before the order is compared: a failed find gives npos, the
  // largest value, which would pass EXPECT_LT as the right-hand side.
  ASSERT_NE(dots, std::string::npos) << text;
  ASSERT_NE(block, std::string::npos) << text;
  ASSERT_NE(last_word, std::string::npos) << text;
  ASSERT_NE(tokens, std::string::npos) << text;
  ASSERT_NE(creating, std::string::npos) << text;
  ASSERT_NE(done, std::string::npos) << text;
  // The order of the phases: language file loaded, status block from its first to its last line,
  // tokens substituted, report written.
  EXPECT_LT(dots, block);
  EXPECT_LT(block, last_word);
  EXPECT_LT(last_word, tokens);
  EXPECT_LT(tokens, creating);
  EXPECT_LT(creating, done);
}

TEST(DirectoryListingTextTest, OfNothingSaysFileNotFound) {
  // The directory exists and is empty; only the name asked for is missing. The report depends on
  // this text for a log file that has not been written yet.
  ScopedTempDir dir;
  const std::string text = DirectoryListingText(HostFileSystem(), dir / "missing");
  EXPECT_NE(text.find("File Not Found\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kobu
