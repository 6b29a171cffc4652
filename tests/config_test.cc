/*
 * Checks how the text of a configuration file becomes a Config or a MaintenanceConfig, from single
 * numbers and strings up to whole files. The parser tests start from BaseLines, change a line
 * through WithLine, join the lines with CrLfFile and compare the parsed fields or the number of
 * the FatalError thrown. Values are found by position alone, so many cases check which line a
 * value is taken from when a line is too short. The two parsers share the file layout but differ
 * in the limits line and in the case of database names.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fatal_error.h"

namespace kobu {
namespace {

// A configuration file from its lines, each ended with CR LF as the files
// written for this system are.
std::string CrLfFile(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Lines 1 to 10 of a configuration for one database, with line `index`
// (0-based) replaced by `replacement`.
std::vector<std::string> BaseLines() {
  // Indexes are one less than line numbers: index 4 is the limits line, 9 the database count and
  // 10 the single database line. The count of 1 must agree with the database lines that follow, so
  // tests that change one usually change the other.
  return {
      "2,250,99,3",
      "C:\\KOBU\\KOBU_E.LOG",
      "C:\\KOBU\\KOBU_E.LNG",
      "C:\\FIDO\\NETMAIL\\",
      "20,5",
      "The Kitchen BBS",
      "Ann",
      "Cook",
      "\"unused\"",
      "1",
      "C:\\MM\\,cooking,Family recipes,Y,N",
  };
}

// Works on a fresh copy, so a caller may go on editing the result. The index is not checked and
// must be below 11.
std::vector<std::string> WithLine(std::size_t index, const std::string& replacement) {
  std::vector<std::string> lines = BaseLines();
  lines[index] = replacement;
  return lines;
}

// Returns -1 when the content parses, so a missing error shows up as a mismatch with the expected
// number. An exception of another type is not caught here and fails the test.
int ErrorNumberOf(const std::string& content) {
  try {
    ParseConfig(content);
  } catch (const FatalError& error) {
    return error.number();
  }
  return -1;
}

// Same contract as ErrorNumberOf, for holding the maintenance parser to the same limits.
int MaintenanceErrorNumberOf(const std::string& content) {
  try {
    ParseMaintenanceConfig(content);
  } catch (const FatalError& error) {
    return error.number();
  }
  return -1;
}

// The longest leading number counts and the rest is ignored, so "12abc" is 12, "1e" is 1 and text
// without a number is 0. Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. The range
// applies after rounding, which is why 32767.4 is accepted. An exponent too small for a double
// gives 0 and not an error.
TEST(ConfigNumberTest, ReadsLikeADecimalReader) {
  const struct {
    std::string_view input;
    int expected;
  } kCases[] = {
      {" 5 ; comment", 5}, {"5", 5},
      {"  -7", -7},        {"+8", 8},
      {"2.5", 2},          {"3.5", 4},
      {"-2.5", -2},        {"2.6", 3},
      {"0.5", 0},          {"1.5", 2},
      {"abc", 0},          {"", 0},
      {"   ", 0},          {"-", 0},
      {"12abc", 12},       {"1e3", 1000},
      {"1E2", 100},        {"1e", 1},
      {"32767.4", 32767},  {"32767", 32767},
      {"-32768", -32768},  {"-32768.4", -32768},
      {"1e-400", 0},       {"1E-400", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(ConfigNumber(c.input), c.expected) << c.input;
}

// Rounding comes first here too: 32767.6 becomes 32768, one past the limit, and -32768.6 becomes
// -32769. Values such as 1e400, which do not even fit a double, must end in the same error.
TEST(ConfigNumberTest, OutsideSixteenBitsIsOverflow) {
  const std::string_view kCases[] = {
      "32767.6", "32768", "-32769", "-32768.6", "40000", "99999999999999999999",
      "1e5",     "1e400", "1E400",  "-1e400"};
  for (std::string_view input : kCases) {
    try {
      int value = ConfigNumber(input);
      // Reached only when no error was thrown. ADD_FAILURE does not leave the test, so the
      // remaining inputs are still tried.
      ADD_FAILURE() << input << " gave " << value;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), kErrorOverflow) << input;
    }
  }
}

// The text is cut at the first semicolon, and blanks are removed from the end of what remains.
// Without a semicolon nothing is trimmed, so trailing blanks survive. Leading blanks stay in both
// cases.
TEST(ConfigCleanersTest, CommentStrip) {
  const struct {
    std::string_view input;
    std::string_view expected;
  } kCases[] = {
      {"KOBU_E.LOG ; the log", "KOBU_E.LOG"},
      {"KOBU_E.LOG;x", "KOBU_E.LOG"},
      {"KOBU_E.LOG   ", "KOBU_E.LOG   "},  // no semicolon: left exactly as it is
      {"  lead", "  lead"},
      {"  lead ; c", "  lead"},
      {"a;b;c", "a"},
      {";only comment", ""},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(CommentStrip(c.input), c.expected) << c.input;
}

// Outer blanks go first, then at most one quote from each end, each end judged by itself. Blanks
// inside the quotes are kept, so a quoted blank stays one blank. A lone quote is used up by the
// first removal and leaves an empty string.
TEST(ConfigCleanersTest, Unquote) {
  const struct {
    std::string_view input;
    std::string_view expected;
  } kCases[] = {
      {"\"\"", ""},
      {"\"y\"", "y"},
      {"  \"Family, recipes\"  ", "Family, recipes"},
      {"\"open", "open"},
      {"close\"", "close"},
      {"  plain  ", "plain"},
      {"\"", ""},
      {"\" \"", " "},
      {"\"\"x\"\"", "\"x\""},  // one quote off each end only
      {" \"\" ", ""},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(Unquote(c.input), c.expected) << c.input;
}

// A final slash counts as an end just like a backslash, but what is added is a backslash whatever
// separator the path uses. An empty path becomes a lone backslash.
TEST(ConfigCleanersTest, WithFinalBackslash) {
  EXPECT_EQ(WithFinalBackslash("C:\\FIDO"), "C:\\FIDO\\");
  EXPECT_EQ(WithFinalBackslash("C:\\FIDO\\"), "C:\\FIDO\\");
  EXPECT_EQ(WithFinalBackslash(""), "\\");
  EXPECT_EQ(WithFinalBackslash("/srv/mm/"), "/srv/mm/");
  EXPECT_EQ(WithFinalBackslash("/srv/mm"), "/srv/mm\\");
}

TEST(ParseConfigTest, ReadsEveryLineInPosition) {
  const Config config = ParseConfig(CrLfFile(BaseLines()));
  EXPECT_EQ(config.own_address.zone, "2");
  EXPECT_EQ(config.own_address.net, "250");
  EXPECT_EQ(config.own_address.node, "99");
  EXPECT_EQ(config.own_address.point, "3");
  EXPECT_EQ(config.log_file, "C:\\KOBU\\KOBU_E.LOG");
  EXPECT_EQ(config.language_filename, "C:\\KOBU\\KOBU_E.LNG");
  EXPECT_EQ(config.netmail_area, "C:\\FIDO\\NETMAIL\\");
  EXPECT_EQ(config.requests_per_scan, 20);
  EXPECT_EQ(config.requests_per_msg, 5);
  EXPECT_EQ(config.bbs_name, "The Kitchen BBS");
  EXPECT_EQ(config.sysop_first_name, "Ann");
  EXPECT_EQ(config.sysop_last_name, "Cook");
  EXPECT_EQ(config.database_count, 1);
  // Stops the test here on a wrong size, before databases[0] is read from a vector that may be
  // empty.
  ASSERT_EQ(config.databases.size(), 1u);
  const DatabaseEntry& db = config.databases[0];
  EXPECT_EQ(db.directory, "C:\\MM\\");
  EXPECT_EQ(db.name, "COOKING");  // folded by the request processor
  EXPECT_EQ(db.description, "Family recipes");
  EXPECT_EQ(db.all_titles, "Y");
  EXPECT_EQ(db.all_categories, "N");
}

// The compared fields are each the last value on their line, where a leftover CR would show.
TEST(ParseConfigTest, LfLinesReadLikeCrLfLines) {
  std::string lf;
  for (const std::string& line : BaseLines()) lf += line + "\n";
  const Config a = ParseConfig(lf);
  const Config b = ParseConfig(CrLfFile(BaseLines()));
  EXPECT_EQ(a.own_address.point, b.own_address.point);
  EXPECT_EQ(a.log_file, b.log_file);
  EXPECT_EQ(a.netmail_area, b.netmail_area);
  EXPECT_EQ(a.sysop_last_name, b.sysop_last_name);
  EXPECT_EQ(a.databases[0].all_categories, b.databases[0].all_categories);
  EXPECT_EQ(b.databases[0].all_categories, "N");  // no CR left in the last value
}

// Blanks around the parts and a trailing comment are dropped. A final comma already supplies an
// empty fourth part, so the point is empty and the next line is not used up; the log file check in
// the loop confirms that.
TEST(ParseConfigTest, AddressLine) {
  const struct {
    std::string line;
    std::string zone, net, node, point;
  } kCases[] = {
      {"2,250,99,3 ; my address", "2", "250", "99", "3"},
      {"2,250,99,3", "2", "250", "99", "3"},
      {"2, 250 , 99 ,  3  ", "2", "250", "99", "3"},
      {"1,2,3,0", "1", "2", "3", "0"},
      {"2,250,99,", "2", "250", "99", ""},
  };
  for (const auto& c : kCases) {
    const Config config = ParseConfig(CrLfFile(WithLine(0, c.line)));
    EXPECT_EQ(config.own_address.zone, c.zone) << c.line;
    EXPECT_EQ(config.own_address.net, c.net) << c.line;
    EXPECT_EQ(config.own_address.node, c.node) << c.line;
    EXPECT_EQ(config.own_address.point, c.point) << c.line;
    EXPECT_EQ(config.log_file, "C:\\KOBU\\KOBU_E.LOG") << c.line;
  }
}

TEST(ParseConfigTest, ThreeFieldAddressWithoutCommaShiftsEveryLine) {
  // The third field ends the line, so the whole second line is the point and
  // each later value comes from the line after its own.
  std::vector<std::string> lines = WithLine(0, "2,250,99");
  lines.push_back("1");
  lines.push_back("D:\\BAKE\\,bake,Bread,Y,Y");
  const Config config = ParseConfig(CrLfFile(lines));
  EXPECT_EQ(config.own_address.node, "99");
  EXPECT_EQ(config.own_address.point, "C:\\KOBU\\KOBU_E.LOG");
  EXPECT_EQ(config.log_file, "C:\\KOBU\\KOBU_E.LNG");
  EXPECT_EQ(config.language_filename, "C:\\FIDO\\NETMAIL\\");
  // The netmail directory is a whole line, so the comma stays in it and the backslash is added at
  // the end.
  EXPECT_EQ(config.netmail_area, "20,5\\");
  EXPECT_EQ(config.requests_per_scan, 0);  // "The Kitchen BBS"
  EXPECT_EQ(config.requests_per_msg, 0);   // "Ann"
  EXPECT_EQ(config.bbs_name, "Cook");
  EXPECT_EQ(config.sysop_first_name, "\"unused\"");
  EXPECT_EQ(config.sysop_last_name, "1");
  EXPECT_EQ(config.database_count, 1);  // the line added after the database line
  ASSERT_EQ(config.databases.size(), 1u);
  EXPECT_EQ(config.databases[0].name, "BAKE");
}

TEST(ParseConfigTest, ThreeFieldAddressWithoutCommaRunsPastTheEnd) {
  // The same file without the extra line: the last database line is read as
  // the count, and the database line is missing.
  EXPECT_EQ(ErrorNumberOf(CrLfFile(WithLine(0, "2,250,99"))), kErrorInputPastEnd);
}

// The log name follows the CommentStrip rule: trailing blanks go only when a comment follows them.
// Slashes are left as written.
TEST(ParseConfigTest, LogLine) {
  const struct {
    std::string line;
    std::string expected;
  } kCases[] = {
      {"C:\\KOBU\\KOBU_E.LOG ; the activity log", "C:\\KOBU\\KOBU_E.LOG"},
      {"C:\\KOBU\\KOBU_E.LOG   ", "C:\\KOBU\\KOBU_E.LOG   "},
      {"/var/log/kobu_e.log", "/var/log/kobu_e.log"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseConfig(CrLfFile(WithLine(1, c.line))).log_file, c.expected) << c.line;
  }
}

// The comment has to be removed before the end of the path is tested. In the other order the
// backslash would be added after the comment text, or lost with it.
TEST(ParseConfigTest, NetmailDirectoryEndsInOneBackslash) {
  const struct {
    std::string line;
    std::string expected;
  } kCases[] = {
      {"C:\\FIDO\\NETMAIL", "C:\\FIDO\\NETMAIL\\"},
      {"C:\\FIDO\\NETMAIL\\", "C:\\FIDO\\NETMAIL\\"},
      {"C:\\FIDO\\NETMAIL\\ ; netmail", "C:\\FIDO\\NETMAIL\\"},
      {"", "\\"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseConfig(CrLfFile(WithLine(3, c.line))).netmail_area, c.expected) << c.line;
  }
}

// Words in place of numbers are read as 0 and raise no error.
TEST(ParseConfigTest, LimitsLine) {
  const Config both = ParseConfig(CrLfFile(WithLine(4, "20 , 5 ; limits")));
  EXPECT_EQ(both.requests_per_scan, 20);
  EXPECT_EQ(both.requests_per_msg, 5);

  const Config words = ParseConfig(CrLfFile(WithLine(4, "many,few")));
  EXPECT_EQ(words.requests_per_scan, 0);
  EXPECT_EQ(words.requests_per_msg, 0);
}

// A missing comma makes the second limit come from the next line. With "7" inserted there, the
// later lines are back in their places, so the BBS name and the count read as usual.
TEST(ParseConfigTest, LimitsLineWithOneNumberTakesTheNextLine) {
  std::vector<std::string> lines = BaseLines();
  lines[4] = "20";
  lines.insert(lines.begin() + 5, "7");  // read as the per-message limit
  const Config config = ParseConfig(CrLfFile(lines));
  EXPECT_EQ(config.requests_per_scan, 20);
  EXPECT_EQ(config.requests_per_msg, 7);
  EXPECT_EQ(config.bbs_name, "The Kitchen BBS");
  EXPECT_EQ(config.database_count, 1);

  // Without the extra line the BBS name is the per-message value and the
  // names shift by one line.
  lines.erase(lines.begin() + 5);
  // With "The Kitchen BBS" taken as a limit, the old count at index 9 falls in the unused ninth
  // place. The "1" inserted at index 10 becomes the count, and the database line follows it.
  lines.insert(lines.begin() + 10, "1");  // keep a count line after the shift
  const Config shifted = ParseConfig(CrLfFile(lines));
  EXPECT_EQ(shifted.requests_per_msg, 0);
  EXPECT_EQ(shifted.bbs_name, "Ann");
  EXPECT_EQ(shifted.sysop_first_name, "Cook");
  EXPECT_EQ(shifted.sysop_last_name, "\"unused\"");
}

// The count of 70000 fails as a number before its range as a count is looked at, so the error is
// overflow. A count of 1000 fits sixteen bits and gets the subscript error instead.
TEST(ParseConfigTest, NumberOutOfRangeIsOverflow) {
  EXPECT_EQ(ErrorNumberOf(CrLfFile(WithLine(4, "40000,5"))), kErrorOverflow);
  EXPECT_EQ(ErrorNumberOf(CrLfFile(WithLine(4, "5,-40000"))), kErrorOverflow);
  EXPECT_EQ(ErrorNumberOf(CrLfFile(WithLine(9, "70000"))), kErrorOverflow);
}

// Counts from 1 to 999 are accepted. "none" is read as 0 and so fails like "0". Both parsers must
// refuse the same counts.
TEST(ParseConfigTest, DatabaseCountOutOfRangeIsSubscriptError) {
  const std::string_view kCases[] = {"0", "-1", "none", "1000"};
  for (std::string_view count : kCases) {
    std::vector<std::string> lines = WithLine(9, std::string(count));
    EXPECT_EQ(ErrorNumberOf(CrLfFile(lines)), kErrorSubscriptOutOfRange) << count;
    EXPECT_EQ(MaintenanceErrorNumberOf(CrLfFile(lines)), kErrorSubscriptOutOfRange) << count;
  }
}

TEST(ParseConfigTest, NineHundredNinetyNineDatabasesFit) {
  std::vector<std::string> lines = WithLine(9, "999");
  // Drops the sample database line, so that the 999 generated lines start right after the count
  // and entry 998 is "D998".
  lines.resize(10);
  for (int i = 0; i < 999; ++i) lines.push_back("D" + std::to_string(i) + ",n,d,Y,Y");
  const Config config = ParseConfig(CrLfFile(lines));
  EXPECT_EQ(config.database_count, 999);
  ASSERT_EQ(config.databases.size(), 999u);
  EXPECT_EQ(config.databases[998].directory, "D998\\");
}

TEST(ParseConfigTest, ShortFilesRunPastTheEnd) {
  const std::vector<std::string> lines = BaseLines();
  // Stops short of the full eleven lines, which would parse. The first pass tests an empty file.
  for (std::size_t keep = 0; keep < lines.size(); ++keep) {
    std::vector<std::string> part(lines.begin(), lines.begin() + static_cast<long>(keep));
    EXPECT_EQ(ErrorNumberOf(CrLfFile(part)), kErrorInputPastEnd) << keep << " lines";
  }
}

// The count decides how many databases are read, so one line for a count of 2 is an error and not
// a shorter list.
TEST(ParseConfigTest, MissingDatabaseLineRunsPastTheEnd) {
  std::vector<std::string> lines = WithLine(9, "2");
  EXPECT_EQ(ErrorNumberOf(CrLfFile(lines)), kErrorInputPastEnd);
}

// The five values of a database are read one after another across line ends. The first entry takes
// three from its own line and two from "Y,N", and the second entry starts on the line after that.
TEST(ParseConfigTest, DatabaseLineWithTooFewValuesReadsIntoTheNextLine) {
  std::vector<std::string> lines = WithLine(9, "2");
  lines[10] = "C:\\MM\\,cooking,Family recipes";
  lines.push_back("Y,N");
  lines.push_back("D:\\B\\,bake,Bread,Y,Y");
  const Config config = ParseConfig(CrLfFile(lines));
  EXPECT_EQ(config.databases[0].description, "Family recipes");
  EXPECT_EQ(config.databases[0].all_titles, "Y");
  EXPECT_EQ(config.databases[0].all_categories, "N");
  EXPECT_EQ(config.databases[1].name, "BAKE");

  // The first database is still complete now, but nothing is left for the second.
  lines.pop_back();
  EXPECT_EQ(ErrorNumberOf(CrLfFile(lines)), kErrorInputPastEnd);
}

// A comma inside quotes belongs to the value. The name is trimmed and put in upper case, while the
// description and the two flags keep their case. Flags are stored as text and not checked, so
// "Yes" and an empty value pass through unchanged. A comment after the last value is removed
// before its quotes.
TEST(ParseConfigTest, DatabaseLines) {
  const struct {
    std::string line;
    std::string directory, name, description, all_titles, all_categories;
  } kCases[] = {
      {"C:\\MM,cooking,Family recipes,Y,N", "C:\\MM\\", "COOKING", "Family recipes", "Y", "N"},
      {"C:\\MM\\,  cooking  ,\"Family, old and new, recipes\",Y,N", "C:\\MM\\", "COOKING",
       "Family, old and new, recipes", "Y", "N"},
      {"C:\\MM\\,Cooking,Family,Y,\"y\" ; lower case allowed", "C:\\MM\\", "COOKING", "Family", "Y",
       "y"},
      {"C:\\MM\\,c,d,\"Yes\",\"\"", "C:\\MM\\", "C", "d", "Yes", ""},
      {"C:\\MM\\,c,d, N , y ", "C:\\MM\\", "C", "d", "N", "y"},
      {"C:\\MM\\,mixedCase,d,y,n", "C:\\MM\\", "MIXEDCASE", "d", "y", "n"},
  };
  for (const auto& c : kCases) {
    const Config config = ParseConfig(CrLfFile(WithLine(10, c.line)));
    ASSERT_EQ(config.databases.size(), 1u) << c.line;
    const DatabaseEntry& db = config.databases[0];
    EXPECT_EQ(db.directory, c.directory) << c.line;
    EXPECT_EQ(db.name, c.name) << c.line;
    EXPECT_EQ(db.description, c.description) << c.line;
    EXPECT_EQ(db.all_titles, c.all_titles) << c.line;
    EXPECT_EQ(db.all_categories, c.all_categories) << c.line;
  }
}

// Once the counted databases are filled the rest has no effect, so even an unclosed quote there is
// harmless to the result.
TEST(ParseConfigTest, LinesAfterTheLastDatabaseAreIgnored) {
  std::vector<std::string> lines = BaseLines();
  lines.push_back("anything, at all");
  lines.push_back("\"unbalanced");
  const Config config = ParseConfig(CrLfFile(lines));
  EXPECT_EQ(config.databases.size(), 1u);
}

TEST(ParseMaintenanceConfigTest, ReadsLogCountAndDatabaseNamesAsWritten) {
  std::vector<std::string> lines = WithLine(9, "2 ; two databases");
  lines[10] = "C:\\MM,  cooking  ,Family recipes,Y,N";
  lines.push_back("D:\\BAKE\\,Bread,\"Bread, cakes\",N,N");
  lines[1] = "C:\\KOBU\\KOBU_E.LOG ; log";
  lines[4] = "20";  // the maintenance program reads line 5 whole
  const MaintenanceConfig config = ParseMaintenanceConfig(CrLfFile(lines));
  EXPECT_EQ(config.log_file, "C:\\KOBU\\KOBU_E.LOG");
  EXPECT_EQ(config.database_count, 2);
  ASSERT_EQ(config.databases.size(), 2u);
  EXPECT_EQ(config.databases[0].directory, "C:\\MM\\");
  EXPECT_EQ(config.databases[0].name, "cooking");  // not folded here
  EXPECT_EQ(config.databases[1].directory, "D:\\BAKE\\");
  EXPECT_EQ(config.databases[1].name, "Bread");
}

TEST(ParseMaintenanceConfigTest, ReportsTheStageOfEachRead) {
  // Step k + 1 reads line k for lines 1 to 9, 11 reads line 10 and 12 the
  // database lines; a file cut after n lines fails in the step reading line
  // n + 1.
  const std::vector<std::string> lines = BaseLines();
  const int kExpectedStep[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (std::size_t keep = 0; keep < lines.size(); ++keep) {
    std::vector<std::string> part(lines.begin(), lines.begin() + static_cast<long>(keep));
    int last_step = 0;
    int error = -1;
    try {
      // The step is reported before its read, and last_step is captured by reference, so it still
      // names the failing read after the exception.
      ParseMaintenanceConfig(CrLfFile(part), [&](int step) { last_step = step; });
    } catch (const FatalError& e) {
      error = e.number();
    }
    EXPECT_EQ(error, kErrorInputPastEnd) << keep;
    EXPECT_EQ(last_step, kExpectedStep[keep]) << keep;
  }
}

}  // namespace
}  // namespace kobu
