// Failing file operations in the middle of a run, through the fault-injecting
// file system: each run ends through its error handler with the number the
// error table gives the failure, and leaves no half-written file behind. A
// read fails in each of the readers: configuration, language, count and
// index files, the message, the work file and the three database files.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/error_table.h"
#include "common/mealmaster_writer.h"
#include "common/recipe.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "maintenance/maintenance_run.h"
#include "processor/request_processing.h"
#include "processor/run.h"
#include "support/config_text.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/run_program.h"
#include "support/small_recipe.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

// The database path is relative and spelt DB, while the set-up makes the directory as db. It is
// found only because cwd_ makes the temporary directory current and the programs look names up
// without regard to case.
std::string Config() {
  ConfigText config;
  config.databases = {".\\DB\\,COOKING,Everyday recipes,Y,Y"};
  return config.Text();
}

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an empty
// string, not a failure here, so a wrong KOBU_SOURCE_DIR would show up only later, in the runs.
std::string SampleLanguageFile() {
  std::ifstream in(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : ListDirectory(HostFileSystem(), directory))
    names.push_back(entry.name);
  return names;
}

enum class Program { kRequestProcessor, kMaintenance };

// The request of the one netmail message: the database files are read
// for GET: and ALL: only.
constexpr const char* kHelpRequest = "HELP\r";
constexpr const char* kGetRequest = "GET: CHICKEN SOUP\r";
constexpr const char* kAllRequest = "ALL: OLD\r";

struct FaultCase {
  const char* name;
  Program program;
  std::function<void(FaultFileSystem&)> fault;
  int expected_error;
  const char* request = kHelpRequest;
};

// Shown by its name, not as the bytes of the object.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

std::string RequestMessage(const char* request) {
  return MessageFileBytes(NetmailHeader("KOBUSERVE", "John Smith", 250, 101), request);
}

class FileFaultsTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  FileFaultsTest() : cwd_(dir_.path()), files_(HostFileSystem()) {
    dir_.Write("KOBU_E.CFG", Config());
    dir_.Write("KOBU_E.LNG", SampleLanguageFile());
    fs::create_directories(dir_ / "db");
    AppendRecipes(HostFileSystem(), dir_ / "db", {SmallRecipe("Chicken Soup", {"Soups"})});
    dir_.Write("db/KOBU_ET.MAX", "7\r\n");
    dir_.Write("db/KOBU_EC.MAX", "3\r\n");
    dir_.Write("db/KOBU_Et.CDF", "OLD TITLE\r\n");
    dir_.Write("db/KOBU_Ec.CDF", "OLD CATEGORY\r\n");
    fs::create_directories(dir_ / "netmail");
    dir_.Write("netmail/2.msg", RequestMessage(kHelpRequest));
  }

  // Gives the exit status: 0 for a run that succeeds, 1 for one that ended through its error
  // handler. Both programs share files_ and console_, so operation counts and console text add up
  // over several runs in one test.
  int Run(Program program) {
    if (program == Program::kMaintenance) {
      return RunMaintenance({}, console_, clock_, files_);
    }
    Host host{console_, clock_, random_, memory_, files_};
    return RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, host);
  }

  // Order matters: cwd_ is built from the path of dir_, and members are destroyed in reverse, so
  // cwd_ ends before the directory does.
  ScopedTempDir dir_;
  ScopedCurrentDirectory cwd_;
  FaultFileSystem files_;
  RecordingConsole console_;
  FixedClock clock_{{1996, 3, 7, 9, 5, 3}};
  SequenceRandom random_{{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}};
  FixedMemoryGauge memory_{640 * 1024};
};

// A suite name of its own keeps the plain test apart from the parameterised ones. It has no
// parameter, so neither it nor the fixture's constructor may call GetParam.
class FileFaultsControl : public FileFaultsTest {};

TEST_P(FileFaultsTest, RunEndsThroughTheHandlerAndLeavesNoPart) {
  const FaultCase& c = GetParam();
  dir_.Write("netmail/2.msg", RequestMessage(c.request));
  c.fault(files_);
  EXPECT_EQ(Run(c.program), 1) << c.name << "\n" << console_.text();
  EXPECT_NE(console_.text().find(ErrorLineText(c.expected_error) + ", process aborted!"),
            std::string::npos)
      << c.name << "\n"
      << console_.text();

  if (c.program == Program::kRequestProcessor) {
    // No reply at all, neither under a number nor under the temporary name.
    EXPECT_EQ(Names(dir_ / "netmail"), (std::vector<std::string>{"2.msg"})) << c.name;
    EXPECT_NE(dir_.Read("KOBU_E.ERR").find(ErrorLineText(c.expected_error) + "!"),
              std::string::npos)
        << c.name;
  } else {
    // The old index stays whole, and no temporary copy is left beside it.
    EXPECT_EQ(dir_.Read("db/KOBU_Et.CDF"), "OLD TITLE\r\n") << c.name;
    for (const std::string& name : Names(dir_ / "db")) {
      EXPECT_EQ(name.find("$$$"), std::string::npos) << c.name << ": " << name;
    }
  }
}

// The same set-up without a fault: both programs succeed, a reply is written
// and the indexes are rebuilt, so in the cases below the fault alone fails.
TEST_F(FileFaultsControl, WithoutAFaultBothRunsSucceed) {
  ASSERT_EQ(Run(Program::kRequestProcessor), 0) << console_.text();
  EXPECT_EQ(Names(dir_ / "netmail"), (std::vector<std::string>{"2.msg", "3.msg"}));
  // A fault on an operation that never happens would never fire. This count, and the one of
  // renames below, show that the runs really use the operations the cases make fail.
  EXPECT_GT(files_.Count(FaultOperation::kLink), 0);
  ASSERT_EQ(Run(Program::kMaintenance), 0) << console_.text();
  EXPECT_EQ(dir_.Read("db/KOBU_Et.CDF"), "CHICKEN SOUP\r\n");
  EXPECT_GT(files_.Count(FaultOperation::kRename), 0);
}

TEST_F(FileFaultsControl, EachRequestOfTheReadRowsIsAnsweredWithoutAFault) {
  for (const char* request : {kGetRequest, kAllRequest}) {
    dir_.Write("netmail/2.msg", RequestMessage(request));
    fs::remove(dir_ / "netmail" / "3.msg");
    ASSERT_EQ(Run(Program::kRequestProcessor), 0) << request << console_.text();
    EXPECT_EQ(Names(dir_ / "netmail"), (std::vector<std::string>{"2.msg", "3.msg"})) << request;
  }
}

// A short read of a file that is read whole is read on to the end: the run
// answers as it does without it.
TEST_F(FileFaultsControl, AShortReadOfAFileReadWholeIsReadOn) {
  for (const char* name : {"KOBU_E.CFG", "KOBU_E.LNG", "MAX", "KOBU_E.SMA"}) {
    dir_.Write("netmail/2.msg", RequestMessage(kHelpRequest));
    fs::remove(dir_ / "netmail" / "3.msg");
    files_.Reset();
    files_.ShortReadNth(1, name);
    ASSERT_EQ(Run(Program::kRequestProcessor), 0) << name << console_.text();
    EXPECT_EQ(Names(dir_ / "netmail"), (std::vector<std::string>{"2.msg", "3.msg"})) << name;
  }
}

const FaultCase kCases[] = {
    {"ReplyWriteDiskFull", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kWrite, 1, ENOSPC, "KOBU_E.$$$"); },
     kErrorDiskFull},
    {"ReplyLinkDenied", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kLink, 1, EACCES); },
     kErrorPermissionDenied},
    {"ActivityLogLineFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kWrite, 2, EIO, "KOBU_E.LOG"); },
     kErrorDeviceIo},
    {"ActivityLogHeaderDiskFull", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kWrite, 1, ENOSPC, "KOBU_E.LOG"); },
     kErrorDiskFull},
    {"TitleIndexRenameDenied", Program::kMaintenance,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRename, 1, EACCES, "KOBU_Et.CDF"); },
     kErrorPermissionDenied},
    {"TitleIndexWriteDiskFull", Program::kMaintenance,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kWrite, 1, ENOSPC, "KOBU_Et.CDF.$$$"); },
     kErrorDiskFull},
    // A read that fails in each reader.
    {"ConfigReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "KOBU_E.CFG"); },
     kErrorDeviceIo},
    {"LanguageReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "KOBU_E.LNG"); },
     kErrorDeviceIo},
    {"CountFileReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "MAX"); }, kErrorDeviceIo},
    {"MessageReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "2.msg"); }, kErrorDeviceIo},
    {"WorkFileReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "KOBU_E.SMA"); },
     kErrorDeviceIo},
    {"MaintenanceConfigReadFails", Program::kMaintenance,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "KOBU_E.CFG"); },
     kErrorDeviceIo},
    {"MaintenanceRecipeIndexReadFails", Program::kMaintenance,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "INDEX.MME"); },
     kErrorDeviceIo},
};

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores, so a case name must have no blanks and must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, FileFaultsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// A database file that cannot be read is the request's failure, not the
// host's: the message is set aside (marked received, nothing sent for it,
// one line on the console, in the log and in KOBU_E.ERR, exit status 1) and
// the message after it is answered in the same run.
class DatabaseReadFaultsTest : public FileFaultsTest {};

TEST_P(DatabaseReadFaultsTest, TheMessageIsSetAsideAndTheNextOneAnswered) {
  const FaultCase& c = GetParam();
  dir_.Write("netmail/2.msg", RequestMessage(c.request));
  dir_.Write("netmail/3.msg",
             MessageFileBytes(NetmailHeader("KOBUSERVE", "Jane Doe", 250, 101), kHelpRequest));
  c.fault(files_);
  EXPECT_EQ(Run(c.program), 1) << c.name << "\n" << console_.text();
  const std::string line = std::string(kSetAsideText) +
                           ".\\NETMAIL\\2.msg from JOHN SMITH, database COOKING (.\\DB\\): " +
                           ErrorLineText(c.expected_error);
  EXPECT_NE(console_.text().find(line), std::string::npos) << c.name << "\n" << console_.text();
  EXPECT_EQ(console_.text().find("process aborted"), std::string::npos) << c.name;
  EXPECT_NE(dir_.Read("KOBU_E.ERR").find(line), std::string::npos) << c.name;
  EXPECT_NE(dir_.Read("KOBU_E.LOG").find(line), std::string::npos) << c.name;

  // One reply, to the message after it; the one set aside is marked.
  std::vector<std::string> replies;
  for (const std::string& name : Names(dir_ / "netmail")) {
    if (name != "2.msg" && name != "3.msg") replies.push_back(name);
  }
  ASSERT_EQ(replies.size(), 1u) << c.name;
  EXPECT_EQ(dir_.Read("netmail/" + replies[0]).substr(36, 8), std::string("JANE DOE")) << c.name;
  for (const char* name : {"2.msg", "3.msg"}) {
    EXPECT_NE(dir_.Read(std::string("netmail/") + name)[186] & 4, 0) << c.name << " " << name;
  }

  // The next run has nothing left to answer and sends nothing.
  files_.Reset();
  RecordingConsole next;
  Host host{next, clock_, random_, memory_, files_};
  EXPECT_EQ(RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, host), 0) << next.text();
  EXPECT_NE(next.text().find("None to KOBUSERVE_Enhanced"), std::string::npos) << next.text();
}

// The same for database files that are missing or are directories.
TEST_F(FileFaultsControl, ADamagedDatabaseSetsTheMessageAsideAndAFullDiskDoesNot) {
  const struct {
    const char* name;
    const char* request;
    std::function<void(const fs::path& db)> damage;
    int expected_error;
  } kCases[] = {
      {"ingredients missing", kGetRequest,
       [](const fs::path& db) { fs::remove(db / "INGRED.MME"); }, kErrorFileNotFound},
      {"directions a directory", kGetRequest,
       [](const fs::path& db) {
         fs::remove(db / "DIRECT.MME");
         fs::create_directory(db / "DIRECT.MME");
       },
       ErrorNumberFromErrno(EISDIR)},
      {"title index a directory", kAllRequest,
       [](const fs::path& db) {
         fs::remove(db / "KOBU_Et.CDF");
         fs::create_directory(db / "KOBU_Et.CDF");
       },
       ErrorNumberFromErrno(EISDIR)},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      fs::copy(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::recursive);
    }
    dir.Write("netmail/2.msg", RequestMessage(c.request));
    dir.Write("netmail/3.msg",
              MessageFileBytes(NetmailHeader("KOBUSERVE", "Jane Doe", 250, 101), kHelpRequest));
    c.damage(dir / "db");
    RecordingConsole console;
    Host host{console, clock_, random_, memory_, HostFileSystem()};
    EXPECT_EQ(RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, host), 1) << c.name << console.text();
    const std::string line = std::string(kSetAsideText) +
                             ".\\NETMAIL\\2.msg from JOHN SMITH, database COOKING (.\\DB\\): " +
                             ErrorLineText(c.expected_error);
    EXPECT_NE(console.text().find(line), std::string::npos) << c.name << "\n" << console.text();
    EXPECT_NE(dir.Read("KOBU_E.ERR").find(line), std::string::npos) << c.name;
    EXPECT_NE(dir.Read("KOBU_E.LOG").find(line), std::string::npos) << c.name;
    EXPECT_EQ(Names(dir / "netmail").size(), 3u) << c.name;  // the reply to Jane Doe
    EXPECT_NE(dir.Read("netmail/2.msg")[186] & 4, 0) << c.name;
    EXPECT_NE(dir.Read("netmail/3.msg")[186] & 4, 0) << c.name;
  }

  // The README's one command puts a message set aside back: its received
  // bit cleared, the next run answers it once the database is mended.
  {
    ScopedTempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      fs::copy(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::recursive);
    }
    dir.Write("netmail/2.msg", RequestMessage(kGetRequest));
    fs::rename(dir / "db/INGRED.MME", dir / "INGRED.MME");
    RecordingConsole console;
    Host host{console, clock_, random_, memory_, HostFileSystem()};
    ASSERT_EQ(RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, host), 1) << console.text();
    const std::string set_aside = dir.Read("netmail/2.msg");
    fs::rename(dir / "INGRED.MME", dir / "db/INGRED.MME");
    const RunResult put_back = RunProgram(
        "/usr/bin/perl",
        {"-e",
         "open(F,'+<',$ARGV[0]) or die; sysseek(F,186,0); sysread(F,$b,1); sysseek(F,186,0); "
         "syswrite(F,chr(ord($b)&~4))",
         "netmail/2.msg"},
        dir.path());
    ASSERT_EQ(put_back.exit_status, 0) << put_back.error_output;
    std::string unmarked = set_aside;
    unmarked[186] = static_cast<char>(unmarked[186] & ~4);
    EXPECT_EQ(dir.Read("netmail/2.msg"), unmarked);
    RecordingConsole again;
    Host next{again, clock_, random_, memory_, HostFileSystem()};
    EXPECT_EQ(RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, next), 0) << again.text();
    EXPECT_NE(again.text().find("Processed 1 request(s)"), std::string::npos) << again.text();
    EXPECT_EQ(Names(dir / "netmail").size(), 2u);
  }

  // A database an interrupted import left half written holds the area
  // until KOBUEIMP or KOBUEMNT mends it: nothing set aside, nothing marked.
  {
    ScopedTempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      fs::copy(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::recursive);
    }
    ConfigText config;
    config.databases = {".\\DB\\,COOKING,Everyday recipes,Y,Y", ".\\DB2\\,BAKING,Breads,Y,Y"};
    dir.Write("KOBU_E.CFG", config.Text());
    fs::copy(dir / "db", dir / "db2", fs::copy_options::recursive);
    dir.Write("db2/KOBUEIMP.JNL", "");
    dir.Write("netmail/2.msg", RequestMessage("USE: BAKING\rGET: CHICKEN SOUP\r"));
    const std::string request = dir.Read("netmail/2.msg");
    RecordingConsole console;
    Host host{console, clock_, random_, memory_, HostFileSystem()};
    EXPECT_EQ(RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, host), 1) << console.text();
    EXPECT_EQ(console.text().find(kSetAsideText), std::string::npos) << console.text();
    EXPECT_NE(console.text().find("an import was interrupted"), std::string::npos)
        << console.text();
    EXPECT_EQ(dir.Read("netmail/2.msg"), request);
  }

  // A full disk at the same reply is the host's failure: nothing is set
  // aside, the message stays for the next run, which answers it once.
  dir_.Write("netmail/2.msg", RequestMessage(kGetRequest));
  files_.FailNth(FaultOperation::kWrite, 1, ENOSPC, "KOBU_E.$$$");
  files_.WithoutUnnamedFiles();
  EXPECT_EQ(Run(Program::kRequestProcessor), 1) << console_.text();
  EXPECT_EQ(console_.text().find(kSetAsideText), std::string::npos) << console_.text();
  EXPECT_NE(console_.text().find(ErrorLineText(kErrorDiskFull) + ", process aborted!"),
            std::string::npos);
  EXPECT_EQ(dir_.Read("netmail/2.msg")[186] & 4, 0);
  files_.Reset();
  RecordingConsole next;
  Host host{next, clock_, random_, memory_, files_};
  EXPECT_EQ(RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, host), 0) << next.text();
  EXPECT_EQ(Names(dir_ / "netmail"), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_NE(dir_.Read("netmail/2.msg")[186] & 4, 0);
}

// Before any message is marked, the run checks that it can write where it
// answers: a netmail area whose messages to the robot cannot be written,
// and a full disk under the activity log's directory, end the run with the
// error and mark nothing.
TEST_F(FileFaultsControl, AnAreaThatCannotBeAnsweredEndsTheRunBeforeAnythingIsMarked) {
  const struct {
    const char* name;
    std::function<void(FaultFileSystem&)> fault;
    int expected_error;
    std::string line;  // shown before the error line
  } kCases[] = {
      {"netmail area read-only", [](FaultFileSystem& f) { f.DenyWriting(".msg"); },
       kErrorPermissionDenied, std::string(kNoneWritableText) + ".\\NETMAIL\\"},
      // The probes: the netmail directory's, the working directory's, the
      // log directory's.
      {"log directory full",
       [](FaultFileSystem& f) { f.FailNth(FaultOperation::kWrite, 3, ENOSPC, "KOBU_E.$$P"); },
       kErrorDiskFull, ""},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      fs::copy(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::recursive);
    }
    ConfigText config;
    config.log_file = ".\\LOGS\\KOBU_E.LOG";
    config.databases = {".\\DB\\,COOKING,Everyday recipes,Y,Y"};
    dir.Write("KOBU_E.CFG", config.Text());
    fs::create_directories(dir / "logs");
    const std::string request = dir.Read("netmail/2.msg");
    FaultFileSystem files(HostFileSystem());
    c.fault(files);
    RecordingConsole console;
    Host host{console, clock_, random_, memory_, files};
    EXPECT_EQ(RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, host), 1) << c.name << console.text();
    EXPECT_NE(console.text().find(c.line + "\n\nError" + ErrorLineText(c.expected_error).substr(5) +
                                  ", process aborted!"),
              std::string::npos)
        << c.name << "\n"
        << console.text();
    EXPECT_EQ(dir.Read("netmail/2.msg"), request) << c.name;
    EXPECT_EQ(Names(dir / "netmail"), (std::vector<std::string>{"2.msg"})) << c.name;
    EXPECT_EQ(Names(dir / "logs"), std::vector<std::string>{}) << c.name;
  }
}

const FaultCase kDatabaseReadCases[] = {
    {"RecipeIndexReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "INDEX.MME"); },
     kErrorDeviceIo, kGetRequest},
    {"RecipeRecordReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 2, EIO, "INDEX.MME"); },
     kErrorDeviceIo, kGetRequest},
    {"IngredientReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "INGRED.MME"); },
     kErrorDeviceIo, kGetRequest},
    {"DirectionReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "DIRECT.MME"); },
     kErrorDeviceIo, kGetRequest},
    {"TitleIndexReadFails", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, 1, EIO, "CDF"); }, kErrorDeviceIo,
     kAllRequest},
    // The recipe's own record, read after the titles were searched, comes
    // short: the file ends before it.
    {"RecipeRecordReadShort", Program::kRequestProcessor,
     [](FaultFileSystem& f) { f.ShortReadNth(2, "INDEX.MME"); }, kErrorInputPastEnd, kGetRequest},
};

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseReadFaultsTest, ::testing::ValuesIn(kDatabaseReadCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kobu::testing
