/*
 * Checks when request messages get the received bit in their header, from the order in which their
 * records are read. A test hands ReceivedMarker the list of taken messages, reports each record
 * with RecordStarts, then calls MarkCompleted during the run or Finish at its end. A message
 * counts as complete once a record of another taken message starts, so the latest one stays open
 * until Finish. Results are checked twice: in marked(), which keeps the order of marking, and in
 * the files on disk.
 */
#include "processor/received_marker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/stored_message.h"
#include "host/files.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::MessageFileBytes;
using testing::NetmailHeader;
using testing::ScopedTempDir;

class ReceivedMarkerTest : public ::testing::Test {
 protected:
  // Messages 2, 3 and 4 with records, 5 without.
  ReceivedMarkerTest() {
    for (int number : {2, 3, 4, 5}) {
      dir_.Write(Name(number),
                 MessageFileBytes(NetmailHeader("KOBUSERVE", "A", 250, 101), "HELP\r"));
      // The third field says whether the message has records. Message 5 has none, so no record can
      // announce its end and the first MarkCompleted already marks it.
      taken_.push_back({number, dir_ / Name(number), number != 5});
    }
  }
  static std::string Name(int number) { return "netmail/" + std::to_string(number) + ".msg"; }
  // Reads the bit back from the files, so a marker that only noted a number without writing it
  // would fail. The result is in ascending order, unlike marked().
  std::vector<int> Received() const {
    std::vector<int> received;
    for (int number : {2, 3, 4, 5}) {
      if (ReadMessageHeader(HostFileSystem(), dir_ / Name(number)).received())
        received.push_back(number);
    }
    return received;
  }

  ScopedTempDir dir_;
  std::vector<TakenMessage> taken_;
};

TEST_F(ReceivedMarkerTest, AMessageIsMarkedWhenTheNextRecordBelongsToAnother) {
  const struct {
    const char* name;
    std::vector<int> records;  // the message numbers of the records read
    std::vector<int> marked;   // after MarkCompleted
  } kCases[] = {
      {"nothing read yet: only the message without records", {}, {5}},
      {"the first message in progress", {2, 2}, {5}},
      {"the first complete, the second in progress", {2, 2, 3}, {2, 5}},
      {"two complete", {2, 3, 4}, {2, 3, 5}},
      {"a record of a message not taken changes nothing", {2, 9, 3}, {2, 5}},
  };
  for (const auto& c : kCases) {
    // Marking changes the files, so each case works on fresh copies and the fixture's own messages
    // stay unmarked for the next case.
    ScopedTempDir dir;
    for (const TakenMessage& message : taken_) {
      dir.Write(Name(message.number), dir_.Read(Name(message.number)));
    }
    std::vector<TakenMessage> taken = taken_;
    // The paths must point to the copies before the marker gets the list, or it would mark the
    // fixture's files.
    for (TakenMessage& message : taken) message.file = dir / Name(message.number);
    ReceivedMarker marker(HostFileSystem(), taken);
    for (int number : c.records) marker.RecordStarts(number);
    marker.MarkCompleted();
    EXPECT_EQ(marker.marked(), c.marked) << c.name;
    std::vector<int> received;
    for (int number : {2, 3, 4, 5}) {
      if (ReadMessageHeader(HostFileSystem(), dir / Name(number)).received())
        received.push_back(number);
    }
    EXPECT_EQ(received, c.marked) << c.name;
  }
}

TEST_F(ReceivedMarkerTest, FinishMarksTheLastMessageAndEachMessageOnce) {
  ReceivedMarker marker(HostFileSystem(), taken_);
  marker.RecordStarts(2);
  marker.RecordStarts(3);
  marker.MarkCompleted();
  // Message 3 was still open at MarkCompleted, and a further record of it must not complete it.
  // Finish then adds 3 and 4 behind the 2 and 5 marked earlier, which gives 2, 5, 3, 4.
  marker.RecordStarts(3);
  marker.RecordStarts(4);
  marker.Finish();
  EXPECT_EQ(marker.marked(), (std::vector<int>{2, 5, 3, 4}));
  EXPECT_EQ(Received(), (std::vector<int>{2, 3, 4, 5}));
}

TEST_F(ReceivedMarkerTest, OnlyTheReceivedBitChangesAndAGoneFileIsPassedBy) {
  const std::string before = dir_.Read(Name(2));
  std::filesystem::remove(dir_ / Name(3));
  ReceivedMarker marker(HostFileSystem(), taken_);
  marker.RecordStarts(2);
  marker.RecordStarts(3);
  // Message 3 is gone and is left out of marked(). Message 4 has records but none was read, so
  // even Finish leaves it unmarked.
  marker.Finish();
  EXPECT_EQ(marker.marked(), (std::vector<int>{2, 5}));
  std::string expected = before;
  expected[kAttributeOffset] = static_cast<char>(expected[kAttributeOffset] | kAttributeReceived);
  EXPECT_EQ(dir_.Read(Name(2)), expected);
}

// Many messages at once are marked on several threads where the host's
// file system allows it: each complete one once, in the order of the
// numbers, the gone and the cut short passed by, the rest left as they are.
TEST(ReceivedMarkerManyTest, ManyMessagesAreMarkedAsOneThreadWouldMarkThem) {
  ScopedTempDir dir;
  const std::string message = MessageFileBytes(NetmailHeader("KOBUSERVE", "A", 250, 101), "HELP\r");
  std::vector<TakenMessage> taken;
  std::vector<int> expected_marked;
  constexpr int kMessages = 500;  // several pieces of marks
  for (int number = 1; number <= kMessages; ++number) {
    const std::string name = "netmail/" + std::to_string(number) + ".MSG";
    // Numbers such as 143 are multiples of both 11 and 13; they count as gone, here and in the
    // check below. The last number, 500, is a multiple of neither, so Finish has a whole file to
    // mark.
    const bool gone = number % 11 == 0;
    const bool cut_short = number % 13 == 0;
    if (!gone) dir.Write(name, cut_short ? message.substr(0, 100) : message);
    taken.push_back({number, dir / name, true});
    // Every record read is of a message taken; the last one is still in
    // progress when MarkCompleted comes.
    if (!gone && !cut_short && number < kMessages) expected_marked.push_back(number);
  }
  ReceivedMarker marker(HostFileSystem(), taken);
  for (int number = 1; number <= kMessages; ++number) marker.RecordStarts(number);
  marker.MarkCompleted();
  EXPECT_EQ(marker.marked(), expected_marked);
  EXPECT_FALSE(marker.all_done());
  std::string received = message;
  received[kAttributeOffset] = static_cast<char>(received[kAttributeOffset] | kAttributeReceived);
  for (int number = 1; number <= kMessages; ++number) {
    const std::string name = "netmail/" + std::to_string(number) + ".MSG";
    if (number % 11 == 0) {
      EXPECT_FALSE(dir.Exists(name)) << number;
    } else if (number % 13 == 0) {
      EXPECT_EQ(dir.Read(name), message.substr(0, 100)) << number;
    } else {
      EXPECT_EQ(dir.Read(name), number < kMessages ? received : message) << number;
    }
  }
  marker.Finish();
  EXPECT_EQ(marker.marked().back(), kMessages);
  // The gone and cut short messages never appear in marked(), yet they do not keep all_done()
  // false.
  EXPECT_TRUE(marker.all_done());
}

}  // namespace
}  // namespace kobu
