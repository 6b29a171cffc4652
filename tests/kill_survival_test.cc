// The request processor killed with SIGKILL at random moments, some chosen
// by the replies on disk, some by the time since the start: whatever point
// the kill lands at, the netmail directory holds only whole replies and the
// request messages have only gained their Received bit; and the next run
// finishes the work: together the two runs answer every request message
// exactly as one uninterrupted run does, every reply once, none lost, none
// twice (the journal tells the next run what the killed one sent, also in
// the message it was cut off in).
//
// The normal suite kills at a few moments; KOBU_FULL_KILL_TEST=1 (set by
// .ci/run) kills at 50.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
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
constexpr unsigned kSeed = 16;

RunResult RunRobot(const fs::path& dir, const RunOptions& options = {}) {
  return RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir, options);
}

std::set<std::string> RequestMessages(const FileTree& tree) {
  std::set<std::string> requests;
  for (const std::string& path : UnmarkedRequests(tree)) requests.insert(path);
  return requests;
}

// Replies on disk now: message files numbered above the requests.
int RepliesPresent(const fs::path& netmail) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(netmail, ec)) {
    const std::optional<int> number =
        MessageNumberOf(std::string(kNetmailDir) + entry.path().filename().string());
    if (number && *number >= kCorpusFirstRequest + kRequests) ++count;
  }
  return count;
}

class KillSurvivalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    corpus_ = new FileTree(MakeRequestCorpus(kRequests, KOBUEMNT_PATH));
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    const auto start = std::chrono::steady_clock::now();
    const RunResult reference = RunRobot(dir.path());
    reference_milliseconds_ =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count());
    reference_exit_ = reference.exit_status;
    const FileTree after = SnapshotFiles(dir.path());
    expected_ = new ReplyCount(RepliesBetween(*corpus_, after));
    reference_unmarked_ = static_cast<int>(UnmarkedRequests(after).size());
  }
  static void TearDownTestSuite() {
    delete corpus_;
    delete expected_;
  }

  static FileTree* corpus_;
  static ReplyCount* expected_;
  static int reference_exit_;
  static int reference_unmarked_;
  static int reference_milliseconds_;  // how long the uninterrupted run took
};

FileTree* KillSurvivalTest::corpus_ = nullptr;
ReplyCount* KillSurvivalTest::expected_ = nullptr;
int KillSurvivalTest::reference_exit_ = -1;
int KillSurvivalTest::reference_unmarked_ = -1;
int KillSurvivalTest::reference_milliseconds_ = 0;

TEST_F(KillSurvivalTest, TheUninterruptedRunAnswersEveryRequest) {
  EXPECT_EQ(reference_exit_, 0);
  EXPECT_EQ(reference_unmarked_, 0);
  int replies = 0;
  for (const auto& [reply, n] : *expected_) replies += n;
  // HELP, DBLIST and the lists alone give more than one reply per message.
  EXPECT_GT(replies, kRequests);
}

TEST_F(KillSurvivalTest, KilledAtRandomMomentsTheNextRunFinishesTheWork) {
  const int kills = FullRobustnessTest() ? 50 : 6;
  int replies = 0;
  for (const auto& [reply, n] : *expected_) replies += n;
  std::mt19937 generator(kSeed);
  // A moment is, in turn, the number of replies on disk when the kill
  // comes (0 kills at once, in the start-up or the scan; the last ones after
  // the last reply, while the last marks are set), or a time since the
  // start, up to as long as the uninterrupted run took.
  std::uniform_int_distribution<int> moment(0, replies);
  std::uniform_int_distribution<int> milliseconds(0, reference_milliseconds_);
  int killed_runs = 0;
  for (int k = 0; k < kills; ++k) {
    const bool by_time = k % 2 == 1;
    const int at = by_time ? milliseconds(generator) : moment(generator);
    SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(at) +
                 (by_time ? " ms" : " replies"));
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    const std::set<std::string> requests = RequestMessages(*corpus_);

    RunOptions options;
    options.kill_after_seconds = 60;
    const auto start = std::chrono::steady_clock::now();
    options.kill_when = [&] {
      if (by_time) return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(at);
      return RepliesPresent(dir / "netmail") >= at;
    };
    const RunResult killed = RunRobot(dir.path(), options);
    ASSERT_FALSE(killed.timed_out);
    if (killed.term_signal != 0) {
      EXPECT_EQ(killed.term_signal, SIGKILL);
      ++killed_runs;
    } else {
      EXPECT_EQ(killed.exit_status, 0) << killed.output;
    }
    const FileTree after_kill = SnapshotFiles(dir.path());
    EXPECT_EQ(HalfWrittenReplies(*corpus_, after_kill), std::vector<std::string>{});
    // The messages marked so far have gained the Received bit and nothing else.
    std::set<std::string> marked;
    const std::vector<std::string> unmarked = UnmarkedRequests(after_kill);
    for (const std::string& path : requests) {
      if (std::find(unmarked.begin(), unmarked.end(), path) == unmarked.end()) marked.insert(path);
    }
    EXPECT_EQ(LostOrChanged(*corpus_, after_kill, marked), std::vector<std::string>{});
    FileTree without_temporary = after_kill;
    without_temporary.erase(std::string(kTemporaryReply));
    EXPECT_EQ(UnexpectedNewFiles(*corpus_, without_temporary), std::vector<std::string>{});

    const RunResult next = RunRobot(dir.path());
    EXPECT_EQ(next.exit_status, 0) << next.output;
    const FileTree after_next = SnapshotFiles(dir.path());
    EXPECT_FALSE(after_next.contains(std::string(kTemporaryReply)));
    EXPECT_EQ(HalfWrittenReplies(after_kill, after_next), std::vector<std::string>{});
    EXPECT_EQ(UnmarkedRequests(after_next), std::vector<std::string>{});
    EXPECT_EQ(LostOrChanged(*corpus_, after_next, requests), std::vector<std::string>{});

    ReplyCount answered = RepliesBetween(*corpus_, after_kill);
    AddReplies(answered, RepliesBetween(after_kill, after_next));
    int extra = 0;
    EXPECT_EQ(CompareReplies(*expected_, answered, extra), std::vector<std::string>{});
    EXPECT_EQ(extra, 0) << "replies sent twice";
    EXPECT_EQ(RepeatedRequesters(*expected_, answered), std::set<std::string>{});
  }
  EXPECT_GT(killed_runs, 0);
}

}  // namespace
}  // namespace kobu::testing
