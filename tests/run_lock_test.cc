// One run at a time: a run that finds its netmail directory, its working
// directory or a database it reads held by another program for the whole
// wait ends with exit status 75 and changes nothing; two robots started
// together, in one working directory or in two on one netmail area, answer
// every request exactly once between them.
#include "processor/run_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_lock.h"
#include "host/files.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "processor/run.h"
#include "support/host_file_system.h"
#include "support/interop_process.h"
#include "support/request_corpus.h"
#include "support/run_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRequests = 60;

class RunLockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    corpus_ = new FileTree(MakeRequestCorpus(kRequests, KOBUEMNT_PATH));
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path());
    expected_ = new ReplyCount(RepliesBetween(*corpus_, SnapshotFiles(dir.path())));
  }
  static void TearDownTestSuite() {
    delete corpus_;
    delete expected_;
  }

  // One in-process run in `dir` that waits `wait` for a lock, and honours
  // the lock of the tosser whose configuration is `tosser_config` if given.
  static int RunInProcess(const fs::path& dir, std::chrono::milliseconds wait,
                          RecordingConsole& console, const fs::path& tosser_config = {},
                          StopSignals* stop = nullptr) {
    ScopedCurrentDirectory cwd(dir);
    FixedClock clock({1996, 3, 7, 9, 5, 3});
    SequenceRandom random({0.1, 0.2, 0.3, 0.4});
    FixedMemoryGauge memory(640 * 1024);
    Host host{console, clock, random, memory, HostFileSystem()};
    host.lock_wait = wait;
    host.tosser_config = tosser_config;
    host.stop = stop;
    return RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, host);
  }

  static FileTree* corpus_;
  static ReplyCount* expected_;
};

FileTree* RunLockTest::corpus_ = nullptr;
ReplyCount* RunLockTest::expected_ = nullptr;

TEST_F(RunLockTest, ALockHeldForTheWholeWaitEndsTheRunWith75AndNothingChanged) {
  const struct {
    const char* name;
    const char* held;  // relative to the working directory
    bool database;     // the writer's lock file of the database
    std::string line;
  } kCases[] = {
      {"netmail directory", "netmail", false,
       std::string(kRunBusyText) + ".\\NETMAIL\\" + std::string(kRunBusyEnd)},
      {"working directory", ".", false,
       std::string(kRunBusyText) + "the working directory" + std::string(kRunBusyEnd)},
      {"database being written", "db/cooking/KOBU_E.LCK", true,
       std::string(kDatabaseBusyText) + ".\\DB\\COOKING\\" + std::string(kRunBusyEnd)},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    if (c.database) dir.Write(c.held, "");
    const FileTree before = SnapshotFiles(dir.path());
    // Another program's lock: an open of its own, as another process has.
    std::optional<File> held = HostFileSystem().Open(
        dir / c.held, c.database ? OpenMode::kReadWrite : OpenMode::kDirectory);
    ASSERT_TRUE(held) << c.name;
    std::optional<FileLock> lock = AcquireLock(HostFileSystem(), std::move(*held),
                                               LockMode::kExclusive, std::chrono::milliseconds(0));
    ASSERT_TRUE(lock) << c.name;
    RecordingConsole console;
    EXPECT_EQ(RunInProcess(dir.path(), std::chrono::milliseconds(50), console), 75) << c.name;
    EXPECT_NE(console.text().find(c.line), std::string::npos) << c.name << "\n" << console.text();
    EXPECT_EQ(SnapshotFiles(dir.path()), before) << c.name;
  }
}

// The netmail area may be the working directory itself: it is locked once,
// and the run does not wait for its own lock.
TEST_F(RunLockTest, ANetmailAreaThatIsTheWorkingDirectoryIsLockedOnce) {
  ScopedTempDir dir;
  FileTree tree = *corpus_;
  FileTree flat;
  for (auto& [path, content] : tree) {
    flat[path.starts_with(kNetmailDir) ? path.substr(kNetmailDir.size()) : path] = content;
  }
  std::string& config = flat.at("KOBU_E.CFG");
  const std::string netmail = ".\\NETMAIL\\";
  config.replace(config.find(netmail), netmail.size(), ".\\");
  WriteFileTree(dir.path(), flat);
  RecordingConsole console;
  // A wait long enough to show as a failure, short enough not to slow the
  // suite if the run waited for itself.
  EXPECT_EQ(RunInProcess(dir.path(), std::chrono::milliseconds(2000), console), 0)
      << console.text();
  EXPECT_EQ(console.text().find(kRunBusyText), std::string::npos) << console.text();
  EXPECT_NE(console.text().find("Processed"), std::string::npos) << console.text();
}

TEST_F(RunLockTest, ADatabaseReadByAnotherRunIsNoObstacle) {
  ScopedTempDir dir;
  WriteFileTree(dir.path(), *corpus_);
  dir.Write("db/cooking/KOBU_E.LCK", "");
  std::optional<File> held = HostFileSystem().Open(dir / "db/cooking/KOBU_E.LCK", OpenMode::kRead);
  ASSERT_TRUE(held);
  std::optional<FileLock> lock = AcquireLock(HostFileSystem(), std::move(*held), LockMode::kShared,
                                             std::chrono::milliseconds(0));
  ASSERT_TRUE(lock);
  const RunResult run = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  int extra = 0;
  EXPECT_EQ(CompareReplies(*expected_, RepliesBetween(*corpus_, SnapshotFiles(dir.path())), extra),
            std::vector<std::string>{});
  EXPECT_EQ(extra, 0);
}

// crashmail holds "<its configuration>.busy" while it runs (an empty file,
// as "crashmail LOCK" leaves it): a robot told to honour it waits, then
// ends with 75 having changed nothing. One that a killed run of ours left
// is no obstacle, and every run removes its own.
TEST_F(RunLockTest, TheTossersBusyFileIsHonouredAndOursNeverLeftBehind) {
  {
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    dir.Write("crashmail.prefs.busy", "");
    const FileTree before = SnapshotFiles(dir.path());
    RecordingConsole console;
    EXPECT_EQ(
        RunInProcess(dir.path(), std::chrono::milliseconds(50), console, dir / "crashmail.prefs"),
        75);
    EXPECT_NE(
        console.text().find(std::string(kTosserBusyText) + (dir / "crashmail.prefs.busy").string() +
                            std::string(kTosserBusyEnd) + std::string(kRunBusyEnd)),
        std::string::npos)
        << console.text();
    EXPECT_EQ(SnapshotFiles(dir.path()), before);
  }
  for (const char* left : {"", "KOBU_E\r\n"}) {
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    if (*left != '\0') dir.Write("crashmail.prefs.busy", left);  // a killed run's
    RecordingConsole console;
    EXPECT_EQ(
        RunInProcess(dir.path(), std::chrono::milliseconds(50), console, dir / "crashmail.prefs"),
        0)
        << console.text();
    EXPECT_FALSE(fs::exists(dir / "crashmail.prefs.busy"));
    EXPECT_EQ(UnmarkedRequests(SnapshotFiles(dir.path())), std::vector<std::string>{});
  }
}

// A signal noted as soon as the run watches for one.
class SignalledAtOnce : public StopSignals {
 public:
  void Watch() override {}
  int Received() const override { return SIGTERM; }
};

// A service manager's stop while the robot waits for the tosser ends the
// wait at once, as a signal ends the run, with nothing touched.
TEST_F(RunLockTest, ASignalEndsTheWaitForTheTosser) {
  ScopedTempDir dir;
  WriteFileTree(dir.path(), *corpus_);
  dir.Write("crashmail.prefs.busy", "");
  const FileTree before = SnapshotFiles(dir.path());
  RecordingConsole console;
  SignalledAtOnce stop;
  // A wait far longer than the test may take: only the signal ends it.
  EXPECT_EQ(
      RunInProcess(dir.path(), std::chrono::minutes(10), console, dir / "crashmail.prefs", &stop),
      128 + SIGTERM)
      << console.text();
  EXPECT_EQ(SnapshotFiles(dir.path()), before);
}

// With the real crashmail: a robot told its configuration waits while
// "crashmail LOCK" holds it and answers once it is unlocked; crashmail waits
// while the robot's busy file is held.
TEST_F(RunLockTest, CrashmailAndTheRobotWaitForEachOther) {
  const std::optional<fs::path> found = FindProgramOnPath("crashmail");
  ASSERT_TRUE(found) << "crashmail (Debian package crashmail) is needed and was not found on "
                        "PATH; scripts/test-all.sh installs it";
  const std::string crashmail = found->string();
  ScopedTempDir dir;
  WriteFileTree(dir.path(), *corpus_);
  dir.Write("crashmail.prefs", "");
  const std::string prefs = (dir / "crashmail.prefs").string();
  ASSERT_EQ(RunProgram(crashmail, {"SETTINGS", prefs, "LOCK"}, dir.path()).exit_status, 0);
  ASSERT_TRUE(fs::exists(dir / "crashmail.prefs.busy"));
  RunOptions options;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.push_back("KOBU_E_TOSSER_CONFIG=" + prefs);
  options.environment = environment;
  RunResult robot;
  std::thread run([&] {
    robot = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path(), options);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Still waiting: nothing taken, nothing answered.
  EXPECT_EQ(UnmarkedRequests(SnapshotFiles(dir.path())).size(), UnmarkedRequests(*corpus_).size());
  EXPECT_EQ(RunProgram(crashmail, {"SETTINGS", prefs, "UNLOCK"}, dir.path()).exit_status, 0);
  run.join();
  EXPECT_EQ(robot.exit_status, 0) << robot.output;
  int extra = 0;
  EXPECT_EQ(CompareReplies(*expected_, RepliesBetween(*corpus_, SnapshotFiles(dir.path())), extra),
            std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir / "crashmail.prefs.busy"));

  // A busy file of a live robot run (held, saying KOBU_E): crashmail waits.
  dir.Write("crashmail.prefs.busy", "KOBU_E\r\n");
  std::optional<File> ours = HostFileSystem().Open(dir / "crashmail.prefs.busy", OpenMode::kRead);
  ASSERT_TRUE(ours);
  std::optional<FileLock> held = AcquireLock(HostFileSystem(), std::move(*ours),
                                             LockMode::kExclusive, std::chrono::milliseconds(0));
  ASSERT_TRUE(held);
  RunOptions short_wait;
  short_wait.kill_after_seconds = 1;
  EXPECT_TRUE(RunProgram(crashmail, {"SETTINGS", prefs, "SCAN"}, dir.path(), short_wait).timed_out);
}

// Runs the robot in each of `working_dirs` at once and checks that between
// them every request of the netmail area `netmail_root` (the working
// directory that holds "netmail/") is answered exactly once.
void ExpectAnsweredOnce(const std::vector<fs::path>& working_dirs, const fs::path& netmail_root,
                        const FileTree& corpus, const ReplyCount& expected) {
  std::vector<RunResult> results(working_dirs.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < working_dirs.size(); ++i) {
    runs.emplace_back([&, i] {
      results[i] = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, working_dirs[i]);
    });
  }
  for (std::thread& run : runs) run.join();
  for (const RunResult& result : results) {
    EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 75) << result.output;
  }
  const FileTree after = SnapshotFiles(netmail_root);
  int extra = 0;
  EXPECT_EQ(CompareReplies(expected, RepliesBetween(corpus, after), extra),
            std::vector<std::string>{});
  EXPECT_EQ(extra, 0) << "replies sent twice";
  EXPECT_EQ(UnmarkedRequests(after), std::vector<std::string>{});
}

TEST_F(RunLockTest, TwoRunsStartedTogetherInOneWorkingDirectoryAnswerOnce) {
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    ExpectAnsweredOnce({dir.path(), dir.path()}, dir.path(), *corpus_, *expected_);
  }
}

TEST_F(RunLockTest, TwoRunsInTwoWorkingDirectoriesOnOneNetmailAreaAnswerOnce) {
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScopedTempDir first;
    WriteFileTree(first.path(), *corpus_);
    // The second robot has its own working directory, language file and
    // database, and the first one's netmail area by its full path.
    ScopedTempDir second;
    FileTree own = *corpus_;
    std::erase_if(own, [](const auto& file) { return file.first.starts_with(kNetmailDir); });
    std::string& config = own.at("KOBU_E.CFG");
    const std::string relative = ".\\NETMAIL\\";
    config.replace(config.find(relative), relative.size(), (first / "netmail").string() + "/");
    WriteFileTree(second.path(), own);
    ExpectAnsweredOnce({first.path(), second.path()}, first.path(), *corpus_, *expected_);
  }
}

}  // namespace
}  // namespace kobu::testing
