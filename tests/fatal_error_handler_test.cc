/*
 * The checks rise in three layers: the lookup of error texts, the handler called directly, and
 * whole runs that fail and reach the handler through RunRequestProcessor. The handler reports on
 * the console and adds a stamped line to KOBU_E.ERR in the current directory, so each test that
 * reaches it first moves into its temporary directory. A recording console and a fixed clock make
 * both outputs exact enough to compare as full strings. Tests that need two distinct stamps set
 * the clock again between the failures.
 */
#include "processor/fatal_error_handler.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/error_table.h"
#include "host/fatal_error.h"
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

const std::string kBanner = "KOBU_E 1.00" + std::string(kNoticeText);

// Numbers outside the table, such as -1, 0 and 77, must give an empty text just as 1 does, which
// lies inside the table but has no text. The last number with a text is 76.
TEST(ErrorTableTest, Texts) {
  const struct {
    int number;
    std::string_view text;
  } kCases[] = {
      {0, ""},
      {1, ""},
      {2, "syntax error"},
      {6, "overflow"},
      {9, "subscript out of range"},
      {11, "division zero"},
      {40, "variable Requestuired"},
      {53, "file not found"},
      {61, "disk full"},
      {62, "input past end of file"},
      {70, "permission denied"},
      {75, "path / file access error"},
      {76, "path not found"},
      {77, ""},
      {-1, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorMessageText(c.number), c.text) << c.number;
}

TEST(ErrorTableTest, EveryNamedRowHasText) {
  // The rows of the table; every other number from 1 to 76 is empty.
  const int kRows[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24,
                       25, 27, 39, 40, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61,
                       62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};
  for (int number = 1; number <= kErrorTableSize; ++number) {
    // The comparison works both ways: 53 is listed, so its text must not be empty, while 8 is not
    // listed, so its text must be. Adding or removing a text in the table therefore means changing
    // this list too.
    bool is_row = std::find(std::begin(kRows), std::end(kRows), number) != std::end(kRows);
    EXPECT_EQ(ErrorMessageText(number).empty(), !is_row) << number;
  }
}

TEST(ErrorTableTest, ErrorLineText) {
  EXPECT_EQ(ErrorLineText(53), "Error 53 \"file not found\"");
  // The quotes stay even when there is no text between them.
  EXPECT_EQ(ErrorLineText(0), "Error 0 \"\"");
  EXPECT_EQ(ErrorLineText(1), "Error 1 \"\"");
}

// The line after the error line names the file: the detail of a bad file
// name or of a database left by an interrupted import, else the path.
TEST(ErrorTableTest, FailedFileLine) {
  // The last two cases have a detail but no path and give an empty line, so a detail alone is not
  // enough to name a file.
  const struct {
    int number;
    const char* detail;
    const char* path;
    const char* line;
  } kCases[] = {
      {53, "./DB/KOBU_Et.MAX: No such file or directory", "./DB/KOBU_Et.MAX",
       "Path: ./DB/KOBU_Et.MAX"},
      {76, ".\\NETMAIL\\: no such directory", ".\\NETMAIL\\", "Path: .\\NETMAIL\\"},
      {64, "KOBU_E.LOG: a symbolic link", "KOBU_E.LOG", "KOBU_E.LOG: a symbolic link"},
      {75, "db: an interrupted import, run KOBUEMNT", "db",
       "db: an interrupted import, run KOBUEMNT"},
      {61, "disk full", "", ""},
      {7, "std::bad_alloc", "", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FailedFileLine(c.number, c.detail, c.path), c.line) << c.number << " " << c.detail;
  }
}

class HandlerTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  RecordingConsole console_;
  FixedClock clock_{LocalDateTime{2024, 3, 7, 14, 3, 22}};
};

// The extra line goes to the console only.
TEST_F(HandlerTest, TheFileOfAFailureIsNamedOnTheLineAfterTheErrorLine) {
  ScopedCurrentDirectory cwd(dir_.path());
  EXPECT_EQ(HandleFatalError(76, "", console_, clock_, HostFileSystem(), "Path: .\\NETMAIL\\"), 1);
  EXPECT_EQ(console_.text(),
            "\nError 76 \"path not found\", process aborted!\nPath: .\\NETMAIL\\\n");
  // The error file keeps its one line as before.
  EXPECT_EQ(dir_.Read("KOBU_E.ERR"), "Error 76 \"path not found\"!03-07-2024 14:03:22\r\n");
}

// For number 0 the message takes the place of the error line on the console. The error file does
// not get the message, only the number with empty quotes.
TEST_F(HandlerTest, ErrorZeroPrintsTheAbortMessage) {
  ScopedCurrentDirectory cwd(dir_.path());
  const std::string message = "Specified Configuration file: \"X.CFG\" does not exist!";
  EXPECT_EQ(HandleFatalError(0, message, console_, clock_, HostFileSystem()), 1);
  EXPECT_EQ(console_.text(), "\n" + message + "\n");
  EXPECT_EQ(dir_.Read("KOBU_E.ERR"), "Error 0 \"\"!03-07-2024 14:03:22\r\n");
}

// With a number other than 0 the message argument must not appear in either output; the table's
// text is used instead.
TEST_F(HandlerTest, RealFailure) {
  ScopedCurrentDirectory cwd(dir_.path());
  EXPECT_EQ(HandleFatalError(53, "unused", console_, clock_, HostFileSystem()), 1);
  EXPECT_EQ(console_.text(), "\nError 53 \"file not found\", process aborted!\n");
  EXPECT_EQ(dir_.Read("KOBU_E.ERR"), "Error 53 \"file not found\"!03-07-2024 14:03:22\r\n");
}

TEST_F(HandlerTest, NumberWithoutRowHasEmptyText) {
  ScopedCurrentDirectory cwd(dir_.path());
  HandleFatalError(8, "", console_, clock_, HostFileSystem());
  EXPECT_EQ(console_.text(), "\nError 8 \"\", process aborted!\n");
}

TEST_F(HandlerTest, AppendsNeverTruncates) {
  ScopedCurrentDirectory cwd(dir_.path());
  // The existing file has a lower-case name. The handler must find it and append there, and the
  // last check makes sure no second file in upper case appears beside it.
  dir_.Write("kobu_e.err", "Error 62 \"input past end of file\"!01-01-2024 00:00:01\r\n");
  HandleFatalError(53, "", console_, clock_, HostFileSystem());
  // The single digits of this time show that each part is padded: 9, 0 and 5 become 09:00:05.
  clock_.Set({2024, 3, 8, 9, 0, 5});
  HandleFatalError(0, "msg", console_, clock_, HostFileSystem());
  EXPECT_EQ(dir_.Read("kobu_e.err"),
            "Error 62 \"input past end of file\"!01-01-2024 00:00:01\r\n"
            "Error 53 \"file not found\"!03-07-2024 14:03:22\r\n"
            "Error 0 \"\"!03-08-2024 09:00:05\r\n");
  EXPECT_FALSE(dir_.Exists("KOBU_E.ERR"));
}

// Failing to write the error file must not raise a new error: the call still returns 1 and the
// console line is the same as usual.
TEST_F(HandlerTest, UnwritableErrorFileEndsQuietlyAfterTheConsoleLine) {
  // A directory in the way of the error file makes its opening fail (this
  // works as root too, unlike a permission trick).
  std::filesystem::create_directory(dir_ / "KOBU_E.ERR");
  ScopedCurrentDirectory cwd(dir_.path());
  EXPECT_EQ(HandleFatalError(61, "", console_, clock_, HostFileSystem()), 1);
  EXPECT_EQ(console_.text(), "\nError 61 \"disk full\", process aborted!\n");
}

// Whole runs of the request processor that end in the handler.
class FailingRunTest : public ::testing::Test {
 protected:
  // The current directory is changed only for the length of the call, so relative names in the
  // arguments and the configuration resolve in the temporary directory. Console, clock and error
  // file carry over from one call to the next within a test.
  int Run(const std::vector<std::string>& arguments) {
    ScopedCurrentDirectory cwd(dir_.path());
    return RunRequestProcessor(arguments, host_);
  }

  // A complete configuration with one database in "db".
  void WriteConfig() {
    // The 1 is the number of database lines that follow. The database directory is not made here,
    // so each test decides which count files exist and thereby which error the run ends in.
    dir_.Write("KOBU_E.CFG",
               "2,250,99,0\r\n"
               "KOBU_E.LOG\r\n"
               "KOBU_E.LNG\r\n"
               ".\\NETMAIL\\\r\n"
               "10,5\r\n"
               "The Kitchen BBS\r\n"
               "Ann\r\n"
               "Cook\r\n"
               "\"\"\r\n"
               "1\r\n"
               ".\\DB\\,cooking,Family recipes,Y,N\r\n");
    std::filesystem::create_directories(dir_ / "netmail");  // the run needs it there
  }

  ScopedTempDir dir_;
  RecordingConsole console_;
  FixedClock clock_{LocalDateTime{2024, 3, 7, 14, 3, 22}};
  SequenceRandom random_{{0.25}};
  FixedMemoryGauge memory_{1 << 20};
  // This must stay the last member, because members are initialized in the order of declaration
  // and it is built from those above. It refers to the clock and does not copy it: a later
  // clock_.Set changes the stamp of the next run.
  Host host_{console_, clock_, random_, memory_, HostFileSystem()};
};

TEST_F(FailingRunTest, MissingCountFileIsError53) {
  WriteConfig();
  dir_.Write("db/KOBU_Ec.MAX", "56\r\n");  // the title count file is missing
  EXPECT_EQ(Run({"KOBU_E.CFG", "/NOCAT"}), 1);
  // The handler's empty line ends the open row-23 line.
  EXPECT_EQ(console_.text(), kBanner + "\n" + "Deleting Work Files" + std::string(19, ' ') + "\n" +
                                 "Setting defaults" + std::string(22, ' ') + "\n" +
                                 "Error 53 \"file not found\", process aborted!\n" +
                                 "Path: ./DB/KOBU_Et.MAX\n");
  EXPECT_EQ(dir_.Read("KOBU_E.ERR"), "Error 53 \"file not found\"!03-07-2024 14:03:22\r\n");
  // The count files are read before the log is first written, so this failure leaves no log.
  EXPECT_FALSE(dir_.Exists("KOBU_E.LOG"));
}

// The title count file exists, so opening it succeeds and the error comes from reading a number
// where there is none. That is why it is 62 and not the 53 of a missing file.
TEST_F(FailingRunTest, EmptyCountFileIsError62) {
  WriteConfig();
  dir_.Write("db/KOBU_Et.MAX", "");
  dir_.Write("db/KOBU_Ec.MAX", "56\r\n");
  EXPECT_EQ(Run({"KOBU_E.CFG", "/NOCAT"}), 1);
  EXPECT_EQ(dir_.Read("KOBU_E.ERR"), "Error 62 \"input past end of file\"!03-07-2024 14:03:22\r\n");
}

// The configuration ends after the count 0, with no database line. Neither a netmail nor a
// database directory is made, so the count itself must end the run before either is needed.
TEST_F(FailingRunTest, DatabaseCountZeroIsError9) {
  dir_.Write("KOBU_E.CFG",
             "2,250,99,0\r\nKOBU_E.LOG\r\nKOBU_E.LNG\r\nNETMAIL\r\n10,5\r\nB\r\nA\r\nC\r\n\"\"\r\n"
             "0\r\n");
  EXPECT_EQ(Run({"KOBU_E.CFG", "/DEBUG"}), 1);
  EXPECT_NE(console_.text().find("\nError 9 \"subscript out of range\", process aborted!\n"),
            std::string::npos)
      << console_.text();
}

// The first run stops at a configuration file that does not exist, which is error 0. The second
// gets past that and fails on the empty database directory with 53. Moving the clock from second
// 22 to 59 ties each line to its run.
TEST_F(FailingRunTest, TwoFailingRunsAppendTwoLines) {
  EXPECT_EQ(Run({"none.cfg", "/DEBUG"}), 1);
  clock_.Set({2024, 3, 7, 14, 3, 59});
  WriteConfig();
  std::filesystem::create_directory(dir_ / "db");  // without its count files
  EXPECT_EQ(Run({"KOBU_E.CFG", "/DEBUG"}), 1);
  EXPECT_EQ(dir_.Read("KOBU_E.ERR"),
            "Error 0 \"\"!03-07-2024 14:03:22\r\n"
            "Error 53 \"file not found\"!03-07-2024 14:03:59\r\n");
}

}  // namespace
}  // namespace kobu
