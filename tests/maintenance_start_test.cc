/*
 * Checks how the maintenance program starts: which configuration file it takes, what it prints and
 * returns when that file is missing, empty or cut short, and how its fatal error handler lays out
 * a message. Most tests write a configuration, pass the arguments to Run and compare the console
 * text; the last one calls the handler directly. The number in "Error at line" is a step of the
 * program, not a line of the configuration file.
 */
#include <gtest/gtest.h>

#include "host/fatal_error.h"
#include "host/files.h"
#include "maintenance/maintenance_run.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::ScopedCurrentDirectory;
using testing::ScopedTempDir;

// Stands before and after each abort message. It is a std::string so that the expected texts can
// be joined with +, which two plain literals would not allow.
const std::string kThreeEmptyLines = "\n\n\n";

// Lines 1 to 10 of a configuration; the database lines follow.
const std::string kConfigHead =
    "2,250,99,0\r\n"
    "KOBU_E.LOG ; the log\r\n"
    "KOBU_E.LNG\r\n"
    ".\\NETMAIL\\\r\n"
    "10,5\r\n"
    "The Kitchen BBS\r\n"
    "Ann\r\n"
    "Cook\r\n"
    "\"\"\r\n";

// The console is not reset between runs, so a test that compares its whole text runs the program
// once.
class MaintenanceStartTest : public ::testing::Test {
 protected:
  // The current directory is changed only for the length of this call. Relative names such as
  // "missing.cfg" resolve in the temporary directory during the run, but checks afterwards have to
  // go through dir_.
  int Run(const std::vector<std::string>& arguments) {
    ScopedCurrentDirectory cwd(dir_.path());
    return RunMaintenance(arguments, console_, clock_, HostFileSystem());
  }

  std::vector<std::string> FilesInDirectory() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no specified order; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScopedTempDir dir_;
  RecordingConsole console_;
  FixedClock clock_{LocalDateTime{2024, 3, 7, 14, 3, 22}};
};

TEST_F(MaintenanceStartTest, MissingDefaultFileAborts) {
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(console_.text(),
            "KOBU_E using default configuration file: .\\KOBU_E.CFG\n" + kThreeEmptyLines +
                "Specified Configuration file: \".\\KOBU_E.CFG\" does not exist!\n" +
                kThreeEmptyLines);
  EXPECT_TRUE(FilesInDirectory().empty()) << "no error file in this program";
}

TEST_F(MaintenanceStartTest, MissingNamedFileAborts) {
  EXPECT_EQ(Run({"missing.cfg"}), 1);
  // The name is shown in upper case though it was passed in lower case, and without the ".\" that
  // the default file has.
  EXPECT_EQ(console_.text(), "KOBU_E using configuration file: MISSING.CFG\n" + kThreeEmptyLines +
                                 "Specified Configuration file: \"MISSING.CFG\" does not exist!\n" +
                                 kThreeEmptyLines);
  EXPECT_TRUE(FilesInDirectory().empty());
}

TEST_F(MaintenanceStartTest, ZeroLengthFileAbortsLikeAMissingOne) {
  dir_.Write("empty.cfg", "");
  EXPECT_EQ(Run({"empty.cfg"}), 1);
  EXPECT_EQ(console_.text(), "KOBU_E using configuration file: EMPTY.CFG\n" + kThreeEmptyLines +
                                 "Specified Configuration file: \"EMPTY.CFG\" does not exist!\n" +
                                 kThreeEmptyLines);
  // The file is there, yet the message is the same as for a missing one; the run neither removes
  // it nor adds another.
  EXPECT_EQ(FilesInDirectory(), std::vector<std::string>{"empty.cfg"});
}

TEST_F(MaintenanceStartTest, MissingDatabaseLineIsReportedAtStep12) {
  // The count promises two databases but only one line follows, so reading the second meets the
  // end of the file.
  dir_.Write("kobu_e.cfg", kConfigHead + "2\r\n" + ".\\DB\\,cooking,Family recipes,Y,N\r\n");
  EXPECT_EQ(Run({"kobu_e.cfg"}), 1);
  EXPECT_EQ(console_.text(), "KOBU_E using configuration file: KOBU_E.CFG\n" + kThreeEmptyLines +
                                 "Error at line 12 ...\n" + "\n" +
                                 "Error 62 \"input past end of file\", process aborted!\n" +
                                 "Path: KOBU_E.CFG\n" + kThreeEmptyLines);
  // Not even the KOBU_E.LOG named in the configuration has been created when the run stops here.
  EXPECT_EQ(FilesInDirectory(), std::vector<std::string>{"kobu_e.cfg"});
}

TEST_F(MaintenanceStartTest, DatabaseCountZeroIsReportedAtStep11) {
  // The zero is read without trouble and then refused as a size, hence error 9 and not the
  // end-of-file error 62, although no database line follows either.
  dir_.Write("KOBU_E.CFG", kConfigHead + "0\r\n");
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(console_.text(), "KOBU_E using default configuration file: .\\KOBU_E.CFG\n" +
                                 kThreeEmptyLines + "Error at line 11 ...\n" + "\n" +
                                 "Error 9 \"subscript out of range\", process aborted!\n" +
                                 "Path: .\\KOBU_E.CFG\n" + kThreeEmptyLines);
}

TEST_F(MaintenanceStartTest, ShortFileIsReportedAtTheStepOfTheMissingLine) {
  // Five lines: line 6 is read in step 7.
  dir_.Write("KOBU_E.CFG", "2,250,99,0\r\nLOG\r\nLNG\r\nNETMAIL\r\n10,5\r\n");
  EXPECT_EQ(Run({}), 1);
  EXPECT_NE(console_.text().find(kThreeEmptyLines +
                                 "Error at line 7 ...\n\n"
                                 "Error 62 \"input past end of file\", process aborted!\n"),
            std::string::npos)
      << console_.text();
}

TEST_F(MaintenanceStartTest, CompleteConfigurationIsRead) {
  dir_.Write("KOBU_E.CFG", kConfigHead + "1\r\n" + ".\\DB\\,cooking,Family recipes,Y,N\r\n");
  // The directory has to exist, or the run would stop with error 76. It may be empty: a database
  // without INDEX.MME still ends with status 0.
  std::filesystem::create_directory(dir_ / "DB");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(console_.text().find("Error"), std::string::npos) << console_.text();
  // The maintenance program keeps the database name as written.
  EXPECT_NE(console_.text().find("Current DB: .\\DB\\INDEX.MME, AKA: cooking\n"), std::string::npos)
      << console_.text();
}

TEST(MaintenanceHandlerTest, Lines) {
  RecordingConsole console;
  // With an empty third argument the handler prints no "Path:" line, unlike the configuration
  // errors above.
  EXPECT_EQ(HandleMaintenanceFatalError(53, 501, "", console), 1);
  EXPECT_EQ(console.text(), kThreeEmptyLines + "Error at line 501 ...\n\n" +
                                "Error 53 \"file not found\", process aborted!\n" +
                                kThreeEmptyLines);
  RecordingConsole abort_console;
  // For kErrorAbort the third argument is the whole message: neither the step, 1 here, nor an
  // error number is printed. The exit status is 1 in both forms.
  EXPECT_EQ(HandleMaintenanceFatalError(kErrorAbort, 1, "message", abort_console), 1);
  EXPECT_EQ(abort_console.text(), kThreeEmptyLines + "message\n" + kThreeEmptyLines);
}

}  // namespace
}  // namespace kobu
