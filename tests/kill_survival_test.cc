// The request processor killed with SIGKILL while it answers: whatever
// point the kill lands at, the netmail directory holds only whole replies,
// the request messages have only gained their Received bit, and the next
// run starts cleanly: it deletes the leftover temporary reply and the work
// files, and answers nothing, since the requests of the killed run were
// all taken by it (those not yet answered are lost, one work file per run).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/message_files.h"
#include "support/run_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfig =
    "2,250,101,0\r\n"
    ".\\KOBU_E.LOG\r\n"
    ".\\KOBU_E.LNG\r\n"
    ".\\NETMAIL\\\r\n"
    "5,5\r\n"
    "Test BBS\r\nSam\r\nSysop\r\n\"\"\r\n"
    "1\r\n"
    ".\\DB\\COOKING\\,COOKING,Everyday recipes,Y,Y\r\n";

// Enough requests that the run is still answering when the kill comes.
constexpr int kRequests = 120;
constexpr int kFirstRequest = 2;
constexpr int kFirstReply = kFirstRequest + kRequests;

std::string RequesterName(int i) { return "USER " + std::to_string(1000 + i); }

// Replies present now: message files numbered from the first reply on.
int RepliesPresent(const fs::path& netmail) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(netmail, ec)) {
    const std::optional<int> number =
        MessageNumberOf(std::string(kNetmailDir) + entry.path().filename().string());
    if (number && *number >= kFirstReply) ++count;
  }
  return count;
}

class KillSurvivalTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    dir_.Write("KOBU_E.CFG", kConfig);
    std::ifstream in(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", std::ios::binary);
    dir_.Write("KOBU_E.LNG",
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    dir_.Write("db/cooking/KOBU_ET.MAX", "2\r\n");
    dir_.Write("db/cooking/KOBU_EC.MAX", "3\r\n");
    // One HELP from each of many requesters, so that no limit applies and
    // every request is one reply, in message order.
    for (int i = 0; i < kRequests; ++i) {
      dir_.Write(
          "netmail/" + std::to_string(kFirstRequest + i) + ".msg",
          MessageFileBytes(NetmailHeader("KOBUSERVE", RequesterName(i), 250, 101), "HELP\r"));
    }
  }

  RunResult Run(const RunOptions& options = {}) {
    return RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir_.path(), options);
  }

  ScopedTempDir dir_;
};

TEST_P(KillSurvivalTest, LeavesOnlyWholeRepliesAndTheNextRunStartsCleanly) {
  const int k = GetParam();
  const FileTree before = SnapshotFiles(dir_.path());
  std::set<std::string> requests;
  for (const auto& [path, content] : before) {
    if (MessageNumberOf(path)) requests.insert(path);
  }

  RunOptions options;
  options.kill_after_seconds = 30;
  options.kill_when = [&] { return RepliesPresent(dir_ / "netmail") >= k; };
  const RunResult killed = Run(options);
  ASSERT_FALSE(killed.timed_out);
  // The run may have ended before the kill reached it; the files must be
  // right either way.
  if (killed.term_signal != 0) {
    EXPECT_EQ(killed.term_signal, SIGKILL);
  } else {
    EXPECT_EQ(killed.exit_status, 0) << killed.output;
  }

  const FileTree after_kill = SnapshotFiles(dir_.path());
  const std::vector<std::string> replies = NewReplies(before, after_kill);
  EXPECT_GE(static_cast<int>(replies.size()), std::min(k, kRequests));
  for (std::size_t j = 0; j < replies.size(); ++j) {
    // Replies are numbered in the order of the requests, without gaps.
    EXPECT_EQ(replies[j], "netmail/" + std::to_string(kFirstReply + static_cast<int>(j)) + ".msg");
    const std::string& reply = after_kill.at(replies[j]);
    EXPECT_EQ(ReplyDefect(reply, "(2:250/101.0)"), "") << replies[j];
    EXPECT_EQ(reply.substr(36, 36).substr(0, reply.substr(36, 36).find('\0')),
              RequesterName(static_cast<int>(j)))
        << replies[j];
  }
  // The scan had taken every request before the first reply was written.
  EXPECT_EQ(LostOrChanged(before, after_kill, requests), std::vector<std::string>{});
  FileTree without_temporary = after_kill;
  without_temporary.erase(std::string(kTemporaryReply));
  EXPECT_EQ(UnexpectedNewFiles(before, without_temporary), std::vector<std::string>{});

  // Where the kill did not land inside a reply write, leave behind what
  // such a kill would: a reply cut short under the temporary name.
  if (!after_kill.contains(std::string(kTemporaryReply)) && !replies.empty()) {
    dir_.Write(kTemporaryReply, after_kill.at(replies[0]).substr(0, 300));
  }
  const FileTree before_next = SnapshotFiles(dir_.path());

  const RunResult next = Run();
  EXPECT_EQ(next.exit_status, 0) << next.output;
  EXPECT_NE(("\n" + next.output).find("\nNone to KOBUSERVE_Enhanced\n"), std::string::npos)
      << next.output;
  const FileTree after_next = SnapshotFiles(dir_.path());
  EXPECT_FALSE(after_next.contains(std::string(kTemporaryReply)));
  EXPECT_FALSE(after_next.contains("KOBU_E.SMA")) << "the killed run's work file stays";
  EXPECT_EQ(NewReplies(before_next, after_next), std::vector<std::string>{});
  EXPECT_EQ(LostOrChanged(before_next, after_next, {}), std::vector<std::string>{});
  EXPECT_EQ(UnexpectedNewFiles(before_next, after_next), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AfterReplies, KillSurvivalTest, ::testing::Values(1, 2, 5, 20, 60, 110));

}  // namespace
}  // namespace kobu::testing
