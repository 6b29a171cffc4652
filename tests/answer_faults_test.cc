// A request run that fails part-way, through the fault-injecting file
// system, in-process: every write, sync, link and rename fails in turn, with
// and without a power cut after it (writes after the last sync dropped),
// with the replies written on the answering's thread and on one of their
// own; a
// run that cannot write its probe or finds the disk full. After each, a
// second run completes, and together the runs answer every request message
// as one run without a fault does: no request lost, no half-written message
// file, no reply written twice but, after a power cut, those of the batch in
// progress.
//
// The normal suite fails a sample of the operations; KOBU_FULL_KILL_TEST=1
// (set by .ci/run) fails every one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "processor/received_marker.h"
#include "processor/reply_writer.h"
#include "processor/run.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/request_corpus.h"
#include "support/run_files.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRequests = 60;
// The steady clock moves on at every look, and the answering looks once per
// record: a batch is saved after this many records.
constexpr int kRecordsPerBatch = 25;
// Operations failed per kind in the normal suite.
constexpr int kSampledOperations = 6;

// One in-process run of the request processor in the current directory.
int RunRobot(FileSystem& files, RecordingConsole& console) {
  FixedClock clock({1996, 3, 7, 9, 5, 3});
  // A batch of replies is saved every few records, as in a run that answers
  // for several seconds.
  clock.AdvanceOnEveryLook(AnswerBatches::kBatchSeconds / kRecordsPerBatch);
  SequenceRandom random({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8});
  FixedMemoryGauge memory(640 * 1024);
  Host host{console, clock, random, memory, files};
  return RunRequestProcessor({"KOBU_E.CFG", "/NOCAT"}, host);
}

enum class Then {
  kNextRun,
  kPowerCutThenNextRun,
  kPowerCutOldFilesKeptThenNextRun,
  kPowerCutNewFilesLeftEmptyThenNextRun,
  kPowerCutEverySecondWrittenBackThenNextRun
};

struct FaultRun {
  std::string name;
  std::function<void(FaultFileSystem&)> fault;
  Then then = Then::kNextRun;
};

class AnswerFaultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    corpus_ = new FileTree(MakeRequestCorpus(kRequests, KOBUEMNT_PATH));
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    ScopedCurrentDirectory cwd(dir.path());
    FaultFileSystem files(HostFileSystem());
    RecordingConsole console;
    reference_exit_ = RunRobot(files, console);
    for (FaultOperation kind :
         {FaultOperation::kOpen, FaultOperation::kWrite, FaultOperation::kSync,
          FaultOperation::kLink, FaultOperation::kRename}) {
      (*counts())[kind] = files.Count(kind);
    }
    const FileTree after = SnapshotFiles(dir.path());
    expected_ = new ReplyCount(RepliesBetween(*corpus_, after));
  }
  static void TearDownTestSuite() {
    delete corpus_;
    delete expected_;
  }
  static std::map<FaultOperation, int>* counts() {
    static std::map<FaultOperation, int> counts;
    return &counts;
  }
  static int Count(FaultOperation kind) { return (*counts())[kind]; }

  // The operations of `kind` to fail: all of them, or a spread sample.
  static std::vector<int> OperationsToFail(FaultOperation kind) {
    const int count = Count(kind);
    std::vector<int> nths;
    const int step = FullRobustnessTest() ? 1 : std::max(1, count / kSampledOperations);
    for (int n = 1; n <= count; n += step) nths.push_back(n);
    if (!nths.empty() && nths.back() != count) nths.push_back(count);
    return nths;
  }

  // Runs with the fault, then (after a power cut if asked) once more
  // without it, and checks what the two runs did together: through a file
  // system used from one thread, and through one used from several, where
  // the replies are written on a thread of their own while the next
  // requests are answered.
  void Check(const FaultRun& c) {
    for (const bool threads : {false, true}) Check(c, threads);
  }
  void Check(const FaultRun& c, bool threads) {
    SCOPED_TRACE(c.name + (threads ? ", file system used from threads" : ""));
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    ScopedCurrentDirectory cwd(dir.path());
    FaultFileSystem files(HostFileSystem());
    if (threads) files.UseFromThreads();
    RecordingConsole first_console;
    c.fault(files);
    const int first = RunRobot(files, first_console);
    if (first != 0) {
      EXPECT_NE(first_console.text().find("process aborted!"), std::string::npos)
          << first_console.text();
    }
    if (c.then == Then::kPowerCutThenNextRun) files.PowerCut();
    if (c.then == Then::kPowerCutOldFilesKeptThenNextRun) {
      files.PowerCut(FaultFileSystem::PowerCutKind::kOldFilesWrittenBack);
    }
    if (c.then == Then::kPowerCutNewFilesLeftEmptyThenNextRun) {
      files.PowerCut(FaultFileSystem::PowerCutKind::kNewFilesLeftEmpty);
    }
    if (c.then == Then::kPowerCutEverySecondWrittenBackThenNextRun) {
      files.PowerCut(FaultFileSystem::PowerCutKind::kEverySecondWrittenBack);
    }
    const FileTree after_first = SnapshotFiles(dir.path());
    // Only a power cut that leaves new files empty leaves replies that are
    // not whole: the next run removes them.
    if (c.then != Then::kPowerCutNewFilesLeftEmptyThenNextRun) {
      EXPECT_EQ(HalfWrittenReplies(*corpus_, after_first), std::vector<std::string>{});
    }
    FileTree without_temporary = after_first;
    without_temporary.erase(std::string(kTemporaryReply));
    EXPECT_EQ(UnexpectedNewFiles(*corpus_, without_temporary), std::vector<std::string>{});

    files.Reset();
    RecordingConsole second_console;
    EXPECT_EQ(RunRobot(files, second_console), 0) << second_console.text();
    const FileTree after_second = SnapshotFiles(dir.path());
    EXPECT_EQ(HalfWrittenReplies(*corpus_, after_second), std::vector<std::string>{});
    EXPECT_FALSE(after_second.contains(std::string(kTemporaryReply)));
    EXPECT_EQ(UnmarkedRequests(after_second), std::vector<std::string>{});
    std::set<std::string> requests;
    for (const std::string& path : UnmarkedRequests(*corpus_)) requests.insert(path);
    EXPECT_EQ(LostOrChanged(*corpus_, after_second, requests), std::vector<std::string>{});

    // What both runs left: the replies of the first that the second removed
    // as cut off by the power cut do not count.
    const ReplyCount answered = RepliesBetween(*corpus_, after_second);
    int extra = 0;
    EXPECT_EQ(CompareReplies(*expected_, answered, extra), std::vector<std::string>{});
    // A failure loses nothing the run wrote: the next run sends nothing
    // twice. Only a power cut may send the batch in progress again.
    if (c.then == Then::kNextRun) {
      EXPECT_EQ(extra, 0) << "replies sent twice";
    }
    EXPECT_LE(extra, ReplyWriter::kMostUnsyncedReplies);
    // Only the batch in progress is sent again: no message marked after the
    // first run is answered twice, and no reply more often than the first
    // run wrote it since its last saved batch.
    const std::set<std::string> unfinished =
        RequestersOf(after_first, UnmarkedRequests(after_first));
    for (const std::string& requester : RepeatedRequesters(*expected_, answered)) {
      EXPECT_TRUE(unfinished.contains(requester)) << requester << " answered again";
    }
    ReplyCount first_replies = RepliesBetween(*corpus_, after_first);
    std::erase_if(first_replies, [](const auto& reply) { return reply.first.size() < 190; });
    EXPECT_LE(extra, RepliesTo(first_replies, unfinished));
    // And that batch is one: the messages answered but not marked are those
    // of one batch's records and the message in progress.
    int answered_unmarked = 0;
    for (const std::string& requester : unfinished) {
      if (RepliesTo(first_replies, {requester}) > 0) ++answered_unmarked;
    }
    EXPECT_LE(answered_unmarked, kRecordsPerBatch + 1);
  }

  static FileTree* corpus_;
  static ReplyCount* expected_;
  static int reference_exit_;
};

FileTree* AnswerFaultsTest::corpus_ = nullptr;
ReplyCount* AnswerFaultsTest::expected_ = nullptr;
int AnswerFaultsTest::reference_exit_ = -1;

TEST_F(AnswerFaultsTest, WithoutAFaultTheRunAnswersEverything) {
  EXPECT_EQ(reference_exit_, 0);
  EXPECT_FALSE(expected_->empty());
  // Every kind of operation the cases below fail happens in the run.
  EXPECT_GT(Count(FaultOperation::kWrite), kRequests);
  EXPECT_GT(Count(FaultOperation::kSync), 2);
  EXPECT_GT(Count(FaultOperation::kLink), kRequests);
  EXPECT_GT(Count(FaultOperation::kRename), 0);
}

TEST_F(AnswerFaultsTest, EveryWriteSyncLinkAndRenameFailingInTurn) {
  const struct {
    FaultOperation kind;
    const char* name;
    int error;
  } kKinds[] = {
      {FaultOperation::kWrite, "write", ENOSPC},
      {FaultOperation::kSync, "sync", EIO},
      {FaultOperation::kLink, "link", EIO},
      {FaultOperation::kRename, "rename", EIO},
  };
  for (const auto& k : kKinds) {
    for (int n : OperationsToFail(k.kind)) {
      Check({std::string(k.name) + " " + std::to_string(n),
             [&](FaultFileSystem& f) { f.FailNth(k.kind, n, k.error); }});
    }
  }
  // Reads of the files that are the run's own or the area's (a database
  // file's read failing is its request's failure, tested apart): the
  // messages, the work file, the configuration.
  for (const char* name : {".msg", "KOBU_E.SMA", "KOBU_E.CFG"}) {
    for (int n : {1, 2, 7}) {
      Check({std::string("read ") + std::to_string(n) + " of " + name,
             [&](FaultFileSystem& f) { f.FailNth(FaultOperation::kRead, n, EIO, name); }});
    }
  }
}

// On a file system that makes no unnamed files the replies are written under
// the temporary name and linked: the same promise holds.
TEST_F(AnswerFaultsTest, WithoutUnnamedFilesTheTemporaryNameKeepsThePromise) {
  Check({"no fault", [](FaultFileSystem& f) { f.WithoutUnnamedFiles(); }});
  const struct {
    FaultOperation kind;
    const char* name;
    int error;
  } kKinds[] = {
      {FaultOperation::kWrite, "write", ENOSPC},
      {FaultOperation::kLink, "link", EIO},
      {FaultOperation::kUnlink, "unlink", EIO},
  };
  for (const auto& k : kKinds) {
    for (int n : {1, 7, 30}) {
      Check({std::string("no unnamed files, ") + k.name + " " + std::to_string(n),
             [&](FaultFileSystem& f) {
               f.WithoutUnnamedFiles();
               f.FailNth(k.kind, n, k.error);
             },
             Then::kPowerCutThenNextRun});
    }
  }
}

TEST_F(AnswerFaultsTest, PowerCutAfterAFailureTheNextRunStillAnswersEveryRequest) {
  for (int n : OperationsToFail(FaultOperation::kWrite)) {
    Check({"power cut after write " + std::to_string(n),
           [&](FaultFileSystem& f) { f.FailNth(FaultOperation::kWrite, n, EIO); },
           Then::kPowerCutThenNextRun});
  }
  for (int n : OperationsToFail(FaultOperation::kSync)) {
    Check({"power cut after failed sync " + std::to_string(n),
           [&](FaultFileSystem& f) { f.FailNth(FaultOperation::kSync, n, EIO); },
           Then::kPowerCutThenNextRun});
    // The replies not synced keep their names but lose their data, or
    // every second file written since its sync is on disk whole.
    Check({"power cut leaving new files empty after failed sync " + std::to_string(n),
           [&](FaultFileSystem& f) { f.FailNth(FaultOperation::kSync, n, EIO); },
           Then::kPowerCutNewFilesLeftEmptyThenNextRun});
    Check({"power cut writing back every second file after failed sync " + std::to_string(n),
           [&](FaultFileSystem& f) { f.FailNth(FaultOperation::kSync, n, EIO); },
           Then::kPowerCutEverySecondWrittenBackThenNextRun});
    // The disk stops syncing; the marks of the messages were written back,
    // the replies not synced are lost: a message is marked only after its
    // replies are on disk.
    Check({"power cut with old files written back, syncs failing from " + std::to_string(n),
           [&](FaultFileSystem& f) { f.FailFromNth(FaultOperation::kSync, n, EIO); },
           Then::kPowerCutOldFilesKeptThenNextRun});
  }
}

TEST_F(AnswerFaultsTest, PowerCutAfterACompleteRunKeepsItsRepliesAndMarks) {
  ScopedTempDir dir;
  WriteFileTree(dir.path(), *corpus_);
  ScopedCurrentDirectory cwd(dir.path());
  FaultFileSystem files(HostFileSystem());
  RecordingConsole console;
  ASSERT_EQ(RunRobot(files, console), 0) << console.text();
  files.PowerCut();
  const FileTree after_cut = SnapshotFiles(dir.path());
  int extra = 0;
  EXPECT_EQ(CompareReplies(*expected_, RepliesBetween(*corpus_, after_cut), extra),
            std::vector<std::string>{});
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(UnmarkedRequests(after_cut), std::vector<std::string>{});
  // So the next run has nothing to answer.
  RecordingConsole next;
  EXPECT_EQ(RunRobot(files, next), 0);
  EXPECT_NE(next.text().find("None to KOBUSERVE_Enhanced"), std::string::npos) << next.text();
}

TEST_F(AnswerFaultsTest, ARunThatCannotWriteMarksNothing) {
  const struct {
    FaultRun run;
    const char* error_line;
  } kCases[] = {
      // A netmail directory that takes no new file (its owner is the
      // tosser's user): the probe cannot be created.
      {{"netmail directory not writable",
        [](FaultFileSystem& f) { f.FailNth(FaultOperation::kOpen, 1, EACCES, "KOBU_E.$$P"); }},
       "Error 70 \"permission denied\", process aborted!"},
      // The working directory's probe is the second one.
      {{"working directory full",
        [](FaultFileSystem& f) { f.FailNth(FaultOperation::kWrite, 2, ENOSPC, "KOBU_E.$$P"); }},
       "Error 61 \"disk full\", process aborted!"},
      {{"disk full from the first write", [](FaultFileSystem& f) { f.DiskFullFromWrite(1); }},
       "Error 61 \"disk full\", process aborted!"},
  };
  for (const auto& [c, error_line] : kCases) {
    ScopedTempDir dir;
    WriteFileTree(dir.path(), *corpus_);
    ScopedCurrentDirectory cwd(dir.path());
    FaultFileSystem files(HostFileSystem());
    c.fault(files);
    RecordingConsole console;
    EXPECT_EQ(RunRobot(files, console), 1) << c.name;
    EXPECT_NE(console.text().find(error_line), std::string::npos) << c.name << console.text();
    const FileTree after = SnapshotFiles(dir.path());
    EXPECT_EQ(NewReplies(*corpus_, after), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(LostOrChanged(*corpus_, after, {}), std::vector<std::string>{}) << c.name;
    Check(c);  // and the next run answers everything
  }
}

}  // namespace
}  // namespace kobu::testing
