// SIGTERM, SIGINT and SIGHUP in the middle of a run (a service manager's
// stop, a sysop's Ctrl-C, a closed terminal): the run ends at the next
// record with exit status 128 and the signal's number, one console line
// says how many requests are left, what it answered is marked, and the next
// run answers the rest: every reply once, none lost.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/request_corpus.h"
#include "support/run_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRequests = 300;

RunResult RunRobot(const fs::path& dir, const RunOptions& options = {}, bool quiet = false) {
  std::vector<std::string> arguments = {".\\KOBU_E.CFG", "/NOCAT"};
  if (quiet) arguments.push_back("/QUIET");
  return RunProgram(KOBU_E_PATH, arguments, dir, options);
}

int RepliesPresent(const fs::path& netmail) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(netmail)) {
    const std::optional<int> number =
        MessageNumberOf(std::string(kNetmailDir) + entry.path().filename().string());
    if (number && *number >= kCorpusFirstRequest + kRequests) ++count;
  }
  return count;
}

TEST(StopSignalTest, TheRunEndsAtTheNextRecordAndTheNextRunAnswersTheRest) {
  const FileTree corpus = MakeRequestCorpus(kRequests, KOBUEMNT_PATH);
  ReplyCount expected;
  {
    ScopedTempDir dir;
    WriteFileTree(dir.path(), corpus);
    ASSERT_EQ(RunRobot(dir.path()).exit_status, 0);
    expected = RepliesBetween(corpus, SnapshotFiles(dir.path()));
  }
  const struct {
    int signal_number;
    const char* name;
    bool quiet;  // /QUIET, as cron and the service unit run it
  } kCases[] = {{SIGTERM, "SIGTERM", false},
                {SIGINT, "SIGINT", false},
                {SIGHUP, "SIGHUP", false},
                {SIGTERM, "SIGTERM /QUIET", true}};
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    WriteFileTree(dir.path(), corpus);
    RunOptions options;
    options.kill_signal = c.signal_number;
    options.kill_when = [&] { return RepliesPresent(dir / "netmail") >= 40; };
    const RunResult stopped = RunRobot(dir.path(), options, c.quiet);
    ASSERT_FALSE(stopped.timed_out) << c.name;
    EXPECT_EQ(stopped.term_signal, 0) << c.name << ": ended by the signal, not at a record";
    EXPECT_EQ(stopped.exit_status, 128 + c.signal_number) << c.name << stopped.output;
    const std::string line = "Stopped by signal " + std::to_string(c.signal_number) + ": ";
    const std::size_t at = stopped.output.find(line);
    ASSERT_NE(at, std::string::npos) << c.name << stopped.output;
    EXPECT_NE(stopped.output.find(" request(s) left for the next run", at), std::string::npos);
    EXPECT_EQ(stopped.output.find("Processed"), std::string::npos) << c.name;

    const FileTree after_stop = SnapshotFiles(dir.path());
    EXPECT_EQ(HalfWrittenReplies(corpus, after_stop), std::vector<std::string>{}) << c.name;
    const std::size_t unmarked = UnmarkedRequests(after_stop).size();
    // What it answered is marked; the rest is left.
    EXPECT_GT(unmarked, 0u) << c.name;
    EXPECT_LT(unmarked, static_cast<std::size_t>(kRequests)) << c.name;

    const RunResult next = RunRobot(dir.path());
    EXPECT_EQ(next.exit_status, 0) << c.name << next.output;
    const FileTree after_next = SnapshotFiles(dir.path());
    EXPECT_EQ(UnmarkedRequests(after_next), std::vector<std::string>{}) << c.name;
    ReplyCount answered = RepliesBetween(corpus, after_stop);
    AddReplies(answered, RepliesBetween(after_stop, after_next));
    int extra = 0;
    EXPECT_EQ(CompareReplies(expected, answered, extra), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(extra, 0) << c.name << ": replies sent twice";
  }
}

}  // namespace
}  // namespace kobu::testing
