/*
 * Checks how configured database rows and their count files turn into a 70-column list and into
 * the data of one selected database. The fixture writes the two count files and appends the row to
 * a shared configuration; BuildDbListTable then formats the rows, while SelectDatabase takes one
 * by its number, counted from 1. Both read the count files during the call, so the files have to
 * be on disk first. The list judges a flag by its first letter, the selection by the whole text.
 * Two small tests at the end cover the address text and the message trailer.
 */
#include "processor/database_table.h"

#include <gtest/gtest.h>

#include "common/index_files.h"
#include "host/fatal_error.h"
#include "processor/program_texts.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::ScopedTempDir;

// The DOS form of an absolute host directory: a drive letter for the root,
// backslashes, every letter upper case, a final backslash.
std::string DosFormUpper(const std::filesystem::path& host_dir) {
  // The leading slash of the host path becomes the backslash after the drive: "/tmp/aB" gives
  // "C:\TMP\AB\".
  std::string text = "C:";
  for (char c : host_dir.string()) {
    if (c == '/') {
      text += '\\';
    } else if (c >= 'a' && c <= 'z') {
      // Small and capital letters lie 32 apart in ASCII; characters outside a to z pass through
      // unchanged.
      text += static_cast<char>(c - 32);
    } else {
      text += c;
    }
  }
  return text + "\\";
}

// Gives each test an empty configuration and a temp directory of its own, so rows come from
// AddDatabase alone unless a test parses its own configuration.
class DatabaseTableTest : public ::testing::Test {
 protected:
  // A database row whose directory is `sub` in the temp directory, with the
  // two count files holding `titles` and `categories`.
  DatabaseEntry AddDatabase(const std::string& sub, const std::string& name,
                            const std::string& description, const std::string& all_titles,
                            const std::string& all_categories, const std::string& titles,
                            const std::string& categories) {
    dir_.Write(sub + "/KOBU_Et.MAX", titles + "\r\n");
    dir_.Write(sub + "/KOBU_Ec.MAX", categories + "\r\n");
    DatabaseEntry entry{(dir_ / sub).string() + "/", name, description, all_titles, all_categories};
    config_.databases.push_back(entry);
    // The count is a field apart from the vector. Taking it from the size keeps the two in step,
    // also after a test has called databases.clear().
    config_.database_count = static_cast<int>(config_.databases.size());
    return entry;
  }

  ScopedTempDir dir_;
  Config config_;
};

// Turns a FatalError into its number for comparison. -1 means that nothing was thrown; an
// exception of another type passes through and fails the test.
int ErrorNumberOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FatalError& error) {
    return error.number();
  }
  return -1;
}

TEST_F(DatabaseTableTest, ListHeadingAndCookingLine) {
  AddDatabase("cook", "COOKING", "Family recipes", "Y", "N", "1234", "56");
  // Three heading lines come first, so database n stands at index n + 2.
  const std::vector<std::string> table = BuildDbListTable(HostFileSystem(), config_);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], "-------- --------------------------------  ------- req  ---------- req");
  EXPECT_EQ(table[1], "DBNAME   DESCRIPTION                       TITLES  all  CATEGORIES all");
  EXPECT_EQ(table[2], "-------- --------------------------------  ------- ---  ---------- ---");
  // The widths add up to 9 + 32 + 9 + 5 + 11 + 4 = 70. Counted from 0, the title count starts at
  // column 41, its flag at 50, the category count at 55 and its flag at 66; the substr calls in
  // the other tests use these offsets.
  const std::string expected = std::string("COOKING") + std::string(2, ' ') +  // name, 9
                               "Family recipes" + std::string(18, ' ') +       // description, 32
                               std::string(5, ' ') + "1234" +                  // titles, 9
                               " yes " +                                       // 5
                               std::string(9, ' ') + "56" +                    // categories, 11
                               "  no";                                         // 4
  EXPECT_EQ(table[3], expected);
  EXPECT_EQ(table[3].size(), 70u);
  for (const std::string& line : table) EXPECT_EQ(line.size(), 70u) << line;
}

TEST_F(DatabaseTableTest, LongValuesAreCutNotWrapped) {
  // Texts lose their end and counts their beginning: the 10-letter name keeps its first 9 letters,
  // "12345678901" keeps its last 9 digits and "1234567890123" its last 11.
  AddDatabase("a", "ABCDEFGHIJ", std::string(40, 'd'), "y", "yes", "12345678901", "1234567890123");
  const std::string line = BuildDbListTable(HostFileSystem(), config_)[3];
  const std::string expected =
      "ABCDEFGHI" + std::string(32, 'd') + "345678901" + " yes " + "34567890123" + " yes";
  EXPECT_EQ(line, expected);
}

// " Y" starts with a space and therefore reads as no; an empty flag has no first letter and reads
// as no too.
TEST_F(DatabaseTableTest, ListFlagsLookAtTheFirstLetterOnly) {
  const struct {
    std::string titles_flag, categories_flag;
    std::string titles_column, categories_column;
  } kCases[] = {
      {"Y", "Y", " yes ", " yes"}, {"yes", "Yes", " yes ", " yes"}, {"N", "n", "  no ", "  no"},
      {"", "", "  no ", "  no"},   {" Y", "x", "  no ", "  no"},
  };
  for (const auto& c : kCases) {
    // AddDatabase appends, so without the clear index 3 would stay the row of the first case.
    config_.databases.clear();
    AddDatabase("db", "N", "D", c.titles_flag, c.categories_flag, "1", "2");
    const std::string line = BuildDbListTable(HostFileSystem(), config_)[3];
    EXPECT_EQ(line.substr(50, 5), c.titles_column) << c.titles_flag;
    EXPECT_EQ(line.substr(66, 4), c.categories_column) << c.categories_flag;
  }
}

TEST_F(DatabaseTableTest, OneLinePerDatabaseInOrder) {
  AddDatabase("one", "ONE", "First", "Y", "Y", "10", "3");
  AddDatabase("two", "TWO", "Second", "N", "N", "20", "4");
  const std::vector<std::string> table = BuildDbListTable(HostFileSystem(), config_);
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[3].substr(0, 9), "ONE      ");
  EXPECT_EQ(table[4].substr(0, 9), "TWO      ");
  EXPECT_EQ(table[4].substr(41, 9), "       20");
}

TEST_F(DatabaseTableTest, SelectDatabaseDerivesTheDirectoryAndCounts) {
  AddDatabase("one", "ONE", "First", "Y", "Y", "10", "3");
  const DatabaseEntry two = AddDatabase("two", "TWO", "Second", "Y", "y", "20", "4");
  // Rows count from 1, so 2 is the second entry. The counts come back as text, and the directory
  // exactly as configured.
  const SelectedDatabase selected = SelectDatabase(HostFileSystem(), config_, 2, {});
  EXPECT_EQ(selected.row, 2);
  EXPECT_EQ(selected.directory, two.directory);
  EXPECT_EQ(selected.title_count, "20");
  EXPECT_EQ(selected.category_count, "4");
  EXPECT_FALSE(selected.titles_suppressed);
  EXPECT_FALSE(selected.categories_suppressed);  // "y" folded is "Y"
}

// The flag, folded to upper case, has to be exactly "Y". "Yes" and "Y " are longer and suppress.
TEST_F(DatabaseTableTest, SuppressionNeedsTheSingleLetterY) {
  const struct {
    std::string flag;
    bool suppressed;
  } kCases[] = {{"Y", false}, {"y", false}, {"Yes", true}, {"N", true}, {"", true}, {"Y ", true}};
  for (const auto& c : kCases) {
    config_.databases.clear();
    AddDatabase("db", "N", "D", c.flag, c.flag, "1", "1");
    const SelectedDatabase selected = SelectDatabase(HostFileSystem(), config_, 1, {});
    EXPECT_EQ(selected.titles_suppressed, c.suppressed) << c.flag;
    EXPECT_EQ(selected.categories_suppressed, c.suppressed) << c.flag;
  }
}

TEST_F(DatabaseTableTest, TitlesFlagYesShowsYesButSuppresses) {
  // The two rules meet on one row here: "Yes" starts with Y for the list but is not the single
  // letter for the selection. Sharing one check between them would break this test.
  AddDatabase("db", "COOKING", "Family recipes", "Yes", "N", "1234", "56");
  EXPECT_EQ(BuildDbListTable(HostFileSystem(), config_)[3].substr(50, 5), " yes ");
  EXPECT_TRUE(SelectDatabase(HostFileSystem(), config_, 1, {}).titles_suppressed);
}

TEST_F(DatabaseTableTest, SwitchesSuppressEveryDatabaseButNotTheList) {
  AddDatabase("one", "ONE", "First", "Y", "Y", "10", "3");
  AddDatabase("two", "TWO", "Second", "Y", "Y", "20", "4");
  // Both rows carry the flag Y twice, so a suppression can come from the switch alone, and each
  // switch may touch only its own kind of list.
  Switches no_titles;
  no_titles.no_titles = true;
  Switches no_cat;
  no_cat.no_cat = true;
  for (int row : {1, 2}) {
    SelectedDatabase a = SelectDatabase(HostFileSystem(), config_, row, no_titles);
    EXPECT_TRUE(a.titles_suppressed) << row;
    EXPECT_FALSE(a.categories_suppressed) << row;
    SelectedDatabase b = SelectDatabase(HostFileSystem(), config_, row, no_cat);
    EXPECT_FALSE(b.titles_suppressed) << row;
    EXPECT_TRUE(b.categories_suppressed) << row;
  }
  // BuildDbListTable is given no switches, so its columns keep showing the configured flags.
  const std::vector<std::string> table = BuildDbListTable(HostFileSystem(), config_);
  EXPECT_EQ(table[3].substr(50, 5), " yes ");
  EXPECT_EQ(table[4].substr(66, 4), " yes");
}

// Valid rows run from 1 to the number of databases: with one database, 0 lies below the range and
// 2 above it.
TEST_F(DatabaseTableTest, RowOutsideTheTableIsSubscriptError) {
  AddDatabase("one", "ONE", "First", "Y", "Y", "10", "3");
  EXPECT_EQ(ErrorNumberOf([&] { SelectDatabase(HostFileSystem(), config_, 0, {}); }),
            kErrorSubscriptOutOfRange);
  EXPECT_EQ(ErrorNumberOf([&] { SelectDatabase(HostFileSystem(), config_, 2, {}); }),
            kErrorSubscriptOutOfRange);
}

TEST_F(DatabaseTableTest, MissingOrEmptyCountFile) {
  AddDatabase("one", "ONE", "First", "Y", "Y", "10", "3");
  // The title file stays, so one missing file of the two is enough for the error, in the selection
  // and in the list.
  std::filesystem::remove(dir_ / "one/KOBU_Ec.MAX");
  EXPECT_EQ(ErrorNumberOf([&] { SelectDatabase(HostFileSystem(), config_, 1, {}); }),
            kErrorFileNotFound);
  EXPECT_EQ(ErrorNumberOf([&] { BuildDbListTable(HostFileSystem(), config_); }),
            kErrorFileNotFound);
  // The file exists again but has no first line to read, which is a different error from a missing
  // file.
  dir_.Write("one/KOBU_Ec.MAX", "");
  EXPECT_EQ(ErrorNumberOf([&] { SelectDatabase(HostFileSystem(), config_, 1, {}); }),
            kErrorInputPastEnd);
  EXPECT_EQ(ErrorNumberOf([&] { BuildDbListTable(HostFileSystem(), config_); }),
            kErrorInputPastEnd);
}

// The line may end with CR LF, LF or the end of the file, and the result holds no line end. A file
// that starts with CR LF has an empty first line, which is returned and is not an error.
TEST_F(DatabaseTableTest, CountFileFirstLineOnly) {
  const struct {
    std::string_view content;
    std::string_view first_line;
  } kCases[] = {
      {"42\r\n", "42"}, {"42\n", "42"}, {"42", "42"}, {"42\r\n7\r\n", "42"}, {"\r\n42\r\n", ""}};
  for (const auto& c : kCases) {
    dir_.Write("KOBU_Et.MAX", c.content);
    EXPECT_EQ(ReadCountFileLine(HostFileSystem(), dir_ / "KOBU_Et.MAX"), c.first_line) << c.content;
  }
}

TEST_F(DatabaseTableTest, DosFormPathsDifferingOnlyInCase) {
  // The maintenance program wrote the count files in its own spelling, in a
  // directory written in lower case on disk.
  dir_.Write("mm/cooking/KOBU_ET.MAX", "1234\r\n");
  dir_.Write("mm/cooking/kobu_ec.max", "56\r\n");
  // The whole path goes to upper case, the temp directory's part included, so ignoring case in the
  // file name alone would not find the files.
  const std::string dos_dir = DosFormUpper(dir_ / "mm/cooking");
  const std::string file =
      "2,250,99,0\r\nKOBU_E.LOG\r\nKOBU_E.LNG\r\nNETMAIL\r\n10,5\r\nBBS\r\nAnn\r\nCook\r\n\"\"\r\n"
      "1\r\n" +
      dos_dir + ",cooking,Family recipes,Y,N\r\n";
  const Config config = ParseConfig(file);
  ASSERT_EQ(config.databases.size(), 1u);
  EXPECT_EQ(config.databases[0].directory, dos_dir);
  const SelectedDatabase selected = SelectDatabase(HostFileSystem(), config, 1, {});
  EXPECT_EQ(selected.directory, dos_dir);  // shown as configured
  EXPECT_EQ(selected.title_count, "1234");
  EXPECT_EQ(selected.category_count, "56");
  EXPECT_EQ(BuildDbListTable(HostFileSystem(), config)[3].substr(41),
            std::string(5, ' ') + "1234" + " yes " + std::string(9, ' ') + "56" + "  no");
}

// A last part of "0" is written out, and an empty one leaves its dot standing.
TEST(OwnAddressTextTest, Forms) {
  EXPECT_EQ(OwnAddressText({"2", "250", "99", "0"}), "(2:250/99.0)");
  EXPECT_EQ(OwnAddressText({"2", "250", "99", "3"}), "(2:250/99.3)");
  EXPECT_EQ(OwnAddressText({"1", "2", "3", ""}), "(1:2/3.)");
}

TEST(MessageTrailerTest, TearLineOriginLineAndNul) {
  // Month and day differ and have one digit each, so 03-07-2024 shows both their order and the
  // zero padding.
  const LocalDateTime start{2024, 3, 7, 23, 59, 58};
  const std::string trailer = MessageTrailer("(2:250/99.0)", start);
  std::string expected =
      "---\r\n* Origin: KOBU_E1.00" + std::string(kNoticeText) + ", 03-07-2024 (2:250/99.0)\r\n";
  // The NUL is added as a character: inside the literal it would end the text on conversion to
  // std::string.
  expected += '\0';
  EXPECT_EQ(trailer, expected);
  EXPECT_EQ(trailer.back(), '\0');
}

}  // namespace
}  // namespace kobu
