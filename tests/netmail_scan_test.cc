/*
 * Runs ScanNetmail over message files written into a temporary directory and checks what it leaves
 * behind: the console text, the records in the work file, the ScanResult and the bytes of the
 * messages. The fixture holds configuration, robot name, databases and file system as plain
 * fields; a test changes them first, and the next scan builds its run state from them. Scanning
 * and marking are separate steps: a scan takes messages without changing them, and only the
 * marking afterwards sets their Received bit, which makes a later scan skip them. Tests about
 * repeated scans therefore depend on whether Scan or ScanAndMark was called. The work file
 * outlives a scan, so a test that compares two scans has to remove it in between.
 */
#include "processor/netmail_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/stored_message.h"
#include "common/text.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "processor/received_marker.h"
#include "processor/request_record.h"
#include "processor/work_file.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

namespace fs = std::filesystem;
using testing::HostFileSystem;
using testing::MessageFileBytes;
using testing::NetmailHeader;
using testing::ScopedTempDir;

// These repeat, as the header's 16-bit integers, the net and node given as text in the fixture's
// own_address. Change both places together, or the messages meant for the robot no longer match
// its address.
constexpr std::int16_t kOwnNet = 250;
constexpr std::int16_t kOwnNode = 10;

class NetmailScanTest : public ::testing::Test {
 protected:
  // The area ends in a slash because the expected console lines put the mask or a file name
  // straight after it. The directory has to exist before a scan, since a missing one is an error
  // and not an empty area.
  NetmailScanTest() {
    config_.own_address = {"2", "250", "10", "0"};
    config_.netmail_area = (dir_.path() / "netmail").string() + "/";
    fs::create_directories(dir_ / "netmail");
  }

  // The name is used exactly as given, so a test can choose the case of the extension or add
  // leading zeros.
  void WriteMessage(std::string_view name, const MessageHeader& header, std::string_view body) {
    dir_.Write("netmail/" + std::string(name), MessageFileBytes(header, body));
  }
  std::string ReadMessage(std::string_view name) const {
    return dir_.Read("netmail/" + std::string(name));
  }
  // A missing work file reads as empty text, which lets the marking run after a scan that wrote no
  // record. A test that cares whether the file was created has to ask for its existence instead.
  std::string WorkFile() const {
    return dir_.Exists("KOBU_E.SMA") ? dir_.Read("KOBU_E.SMA") : std::string();
  }

  // One scan with a fresh console, over a run state built from the fields.
  ScanResult Scan() {
    console_ = RecordingConsole();
    // The host is put together anew for each scan, so a file system that a test has put in files_
    // takes effect at the next call.
    Host host{console_, clock_, random_, memory_, *files_};
    RunState run(host);
    run.config = config_;
    // The order of the names decides the database number in a record: MAIN is written as 001 and
    // DESSERTS as 002.
    for (const std::string& name : databases_)
      run.config.databases.push_back({"", name, "", "", ""});
    run.language.robot_user_name = robot_name_;
    run.command_words = words_;
    run.own_address_text = "(2:250/10.0)";
    return ScanNetmail(run, dir_ / std::string(kWorkFileName));
  }

  // A scan, then the marks a complete run sets after answering every
  // record of the work file: every message the scan took is marked.
  ScanResult ScanAndMark() {
    ScanResult result = Scan();
    MarkAsAnswered(result);
    return result;
  }
  // Replays the message numbers of the records in file order to a marker that knows the taken
  // messages. It works on the host's file system directly, so faults installed through files_ act
  // on the scan but not on the marking. Records left from an earlier scan are replayed too; their
  // messages stay as they are when this scan did not take them.
  void MarkAsAnswered(const ScanResult& result) {
    ReceivedMarker marker(HostFileSystem(), result.taken);
    // The loop's lines are string_views, which own no text, so the work file is kept in a local
    // for as long as they are used.
    const std::string work_file = WorkFile();
    for (std::string_view line : SplitLines(work_file)) {
      // Records end in a line break, so splitting can leave an empty piece after the last one,
      // which is no record to parse.
      if (!line.empty()) marker.RecordStarts(ParseRequestRecord(line).message_number);
    }
    // No later record follows the last message, so the end has to be told explicitly. Taken
    // messages without a record are marked by then as well, even when the work file does not
    // exist.
    marker.Finish();
  }

  // The console lines before the listing, for robot name and area as set.
  std::string CheckingLines() const {
    // Reads the robot name and the area at the time of the call, so a test that changes them gets
    // matching text. The runs of spaces are part of the exact output and count in the comparison.
    return std::string(55, ' ') + "\n" + robot_name_ + " ... Checking " + config_.netmail_area +
           "*.MSG            \n";
  }

  ScopedTempDir dir_;
  // Not owned. A test may point it at a local object, which must then live until its last scan has
  // returned.
  FileSystem* files_ = &HostFileSystem();
  Config config_;
  // This configured name is recognized in addition to KOBUSERVE, which is matched whatever stands
  // here.
  std::string robot_name_ = "Recipe Robot";
  CommandWordTable words_ = MakeCommandWordTable();
  std::vector<std::string> databases_ = {"MAIN", "DESSERTS"};
  RecordingConsole console_;
  FixedClock clock_{{2026, 12, 23, 10, 0, 0}};
  SequenceRandom random_{{0.5}};
  FixedMemoryGauge memory_{1 << 30};
};

// The file as it should read after its Received bit was set.
std::string WithReceived(std::string file) {
  file[kAttributeOffset] = static_cast<char>(file[kAttributeOffset] | kAttributeReceived);
  return file;
}

// The count line is replaced by its own message when there is nothing to scan, and no empty work
// file is left behind.
TEST_F(NetmailScanTest, EmptyDirectoryHasNoMessagesToScan) {
  const ScanResult result = ScanAndMark();
  EXPECT_TRUE(result.no_messages);
  EXPECT_EQ(result.highest_message_number, 0);
  EXPECT_EQ(console_.text(), CheckingLines() + "\nNo Messages to scan.\n");
  EXPECT_FALSE(dir_.Exists("KOBU_E.SMA"));
}

// A netmail area that is not a directory is a wrong setup, never an empty
// area: error 76, naming the area as configured.
TEST_F(NetmailScanTest, NetmailAreaThatIsNoDirectoryIsError76NamingIt) {
  dir_.Write("a-file", "not a directory");
  // The areas keep their spelling, with or without a final slash, because the error has to carry
  // the configured text and not a normalized path.
  const struct {
    const char* name;
    std::string area;
  } kCases[] = {
      {"missing", (dir_.path() / "nowhere").string() + "/"},
      {"missing parent", (dir_.path() / "no/where").string() + "/"},
      {"a file", (dir_.path() / "a-file").string()},
  };
  for (const auto& c : kCases) {
    config_.netmail_area = c.area;
    try {
      ScanAndMark();
      // Reached only when nothing was thrown. It records the failure without ending the test, so
      // the remaining cases still run.
      ADD_FAILURE() << c.name << ": the scan went on";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), kErrorPathNotFound) << c.name;
      EXPECT_EQ(error.path(), c.area) << c.name;
    }
  }
}

// A directory that cannot be listed (its rights; root lists every one, so a
// file system refuses it here) is not taken for an empty one either.
class UnlistableDirectory : public testing::FaultFileSystem {
 public:
  UnlistableDirectory() : FaultFileSystem(HostFileSystem()) {}
  // Throws a permission error, which differs from the number the test expects. The test thus shows
  // that the scan turns the failure into error 76 and swaps the path for the configured one,
  // rather than passing the error through.
  std::vector<DirectoryEntry> ListDirectoryNames(const fs::path& directory) override {
    throw FatalError(kErrorPermissionDenied, directory.string(), directory.string());
  }
};

TEST_F(NetmailScanTest, NetmailDirectoryThatCannotBeListedIsError76NamingIt) {
  UnlistableDirectory unlistable;
  files_ = &unlistable;
  try {
    Scan();
    ADD_FAILURE() << "the scan went on";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), kErrorPathNotFound);
    EXPECT_EQ(error.path(), config_.netmail_area);
  }
  EXPECT_FALSE(dir_.Exists("KOBU_E.SMA"));
}

// The same when the directory cannot even be opened for reading, as the run
// does to lock it before the scan lists it.
class UnreadableDirectory : public testing::FaultFileSystem {
 public:
  UnreadableDirectory() : FaultFileSystem(HostFileSystem()) {}
  // Only opening a directory is refused; other modes go on to the real file system, so the failure
  // can come from nowhere else.
  std::optional<File> Open(const fs::path& path, OpenMode mode) override {
    if (mode == OpenMode::kDirectory) {
      throw FatalError(kErrorPermissionDenied, path.string(), path.string());
    }
    return FaultFileSystem::Open(path, mode);
  }
};

TEST_F(NetmailScanTest, NetmailDirectoryThatCannotBeOpenedIsError76NamingIt) {
  UnreadableDirectory unreadable;
  try {
    // Called directly, without a scan, so this file system is passed in as an argument and files_
    // plays no part.
    FindNetmailDirectory(unreadable, config_.netmail_area);
    ADD_FAILURE() << "the directory was taken";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), kErrorPathNotFound);
    EXPECT_EQ(error.path(), config_.netmail_area);
  }
}

// Number 2 is missing, so two files give "Found 3". The two spaces before the 0 are not a slip:
// one dot per taken message goes between "and " and " 0", and here there are no dots.
TEST_F(NetmailScanTest, FoundShowsTheHighestNumberNotTheCount) {
  WriteMessage("1.MSG", NetmailHeader("SYSOP", "JOHN SMITH", kOwnNet, kOwnNode), "hello\r");
  WriteMessage("3.MSG", NetmailHeader("SYSOP", "JOHN SMITH", kOwnNet, kOwnNode), "hello\r");
  const ScanResult result = ScanAndMark();
  EXPECT_FALSE(result.no_messages);
  EXPECT_EQ(result.highest_message_number, 3);
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 3 Messages, and  0 requests\n");
}

// The body is 5 bytes of "HELP\r", the filler, one "\r" and 9 bytes of "GET: Pie\r", so 15 bytes
// besides the filler. With a filler of the limit less 15 the whole body just fits. With the limit
// less 6, GET: starts at offset 5 + limit - 6 + 1, which is the limit itself, and is no longer
// seen.
TEST_F(NetmailScanTest, ABodyIsSearchedUpToItsReadLimit) {
  // A command that ends inside the first kBodyReadLimit bytes of the body is
  // found; one that begins after them is not: a message of gigabytes costs
  // no more than that.
  const struct {
    std::size_t filler;  // bytes before "GET: Pie\r"
    bool found;
  } kCases[] = {// The command's line end is the limit's last byte.
                {0, true},
                {kBodyReadLimit - 15, true},
                // The limit falls right before the command word.
                {kBodyReadLimit - 6, false},
                {2 * kBodyReadLimit, false}};
  for (const auto& c : kCases) {
    const std::string body = "HELP\r" + std::string(c.filler, 'x') + "\rGET: Pie\r";
    dir_.Write("netmail/1.MSG",
               MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode), body));
    // Records are appended, so the Pie found in one case would still be there in the next and hide
    // a command that was missed. Removing a file that does not exist yet is no error.
    fs::remove(dir_ / std::string(kWorkFileName));
    const ScanResult result = Scan();
    // HELP stands at the start of the body and is found in every case, so it accounts for the 1.
    EXPECT_EQ(result.request_total, c.found ? 2 : 1) << c.filler;
    EXPECT_EQ(WorkFile().find(",3,Pie\r\n") != std::string::npos, c.found) << c.filler;
  }
}

TEST_F(NetmailScanTest, TakesANewMessageOnceAndSkipsItSilentlyAfter) {
  const std::string original =
      MessageFileBytes(NetmailHeader("kobuserve", "John Smith", kOwnNet, kOwnNode),
                       "\x01MSGID: 2:250/99.3 1a2b3c4d\rGET: Apple Pie\r");
  dir_.Write("netmail/1.MSG", original);

  ScanResult result = Scan();
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 1 Messages, and . 1 requests\n");
  EXPECT_EQ(console_.beeps(), 1);
  EXPECT_EQ(result.request_total, 1);
  // Taken, but marked only once answered.
  EXPECT_EQ(ReadMessage("1.MSG"), original);
  ASSERT_EQ(result.taken.size(), 1u);
  EXPECT_EQ(result.taken[0].number, 1);
  EXPECT_EQ(result.taken[0].file, dir_ / "netmail/1.MSG");
  EXPECT_TRUE(result.taken[0].has_records);
  MarkAsAnswered(result);
  EXPECT_EQ(ReadMessage("1.MSG"), WithReceived(original));
  // The fields seen here are the message number in five digits, the database in three, the robot
  // name, an empty field, the user's name in capitals, then zone, net, node and point from the
  // MSGID line, the command code and its argument. The codes in these tests are 0 for HELP, 2 for
  // USE:, 3 for GET: and 4 for ALL:. The dish keeps its spelling under GET:.
  EXPECT_EQ(WorkFile(), "00001,001,KOBUSERVE,,JOHN SMITH,2,250,99,3,3,Apple Pie\r\n");

  // The message now has its Received bit, so it still counts in "Found 1" but gives no dot, no
  // beep and no second record.
  result = ScanAndMark();
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 1 Messages, and  0 requests\n");
  EXPECT_EQ(console_.beeps(), 0);
  EXPECT_EQ(result.request_total, 0);
  EXPECT_EQ(ReadMessage("1.MSG"), WithReceived(original));
  EXPECT_EQ(WorkFile(), "00001,001,KOBUSERVE,,JOHN SMITH,2,250,99,3,3,Apple Pie\r\n");
}

TEST_F(NetmailScanTest, LowerCaseFileNameIsAMessage) {
  const std::string original =
      MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  dir_.Write("netmail/17.msg", original);
  const ScanResult result = ScanAndMark();
  EXPECT_EQ(result.highest_message_number, 17);
  EXPECT_EQ(result.message_extension, ".msg");
  EXPECT_EQ(ReadMessage("17.msg"), WithReceived(original));
  // There is no MSGID line in this message, so the reply address 2:250/99 comes from its header
  // and the point is 0.
  EXPECT_EQ(WorkFile(), "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n");
}

TEST_F(NetmailScanTest, MessageExtensionFollowsTheHighestFile) {
  WriteMessage("2.msg", NetmailHeader("SYSOP", "A", kOwnNet, kOwnNode), "");
  WriteMessage("5.MSG", NetmailHeader("SYSOP", "A", kOwnNet, kOwnNode), "");
  // The extension is that of number 5, the highest, although 2.msg comes first.
  EXPECT_EQ(ScanAndMark().message_extension, ".MSG");
}

// Each header differs in one respect from one the robot would accept, so every check has to refuse
// on its own. The bodies hold valid commands, which rules out the text as the reason.
TEST_F(NetmailScanTest, MessagesNotForTheRobotHereAreLeftUntouched) {
  const struct {
    const char* name;
    MessageHeader header;
  } kCases[] = {
      {"to SYSOP", NetmailHeader("SYSOP", "JOHN SMITH", kOwnNet, kOwnNode)},
      {"other node", NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode + 1)},
      {"other net", NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet + 1, kOwnNode)},
      {"net FF FF", NetmailHeader("KOBUSERVE", "JOHN SMITH", -1, kOwnNode)},
  };
  int number = 1;
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& c : kCases) {
    const std::string name = std::to_string(number++) + ".MSG";
    const std::string bytes = MessageFileBytes(c.header, "HELP\rGET: Pie\r");
    dir_.Write("netmail/" + name, bytes);
    files.emplace_back(name, bytes);
  }
  const ScanResult result = ScanAndMark();
  EXPECT_EQ(result.request_total, 0);
  EXPECT_EQ(console_.beeps(), 0);
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 4 Messages, and  0 requests\n");
  for (const auto& [name, bytes] : files) EXPECT_EQ(ReadMessage(name), bytes) << name;
  EXPECT_FALSE(dir_.Exists("KOBU_E.SMA"));
}

// Only net and node decide whether a message is for this robot, so a different point or zone must
// not keep it from being taken.
TEST_F(NetmailScanTest, PointAndZoneOfTheDestinationAreNotCompared) {
  MessageHeader to_point = NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode);
  to_point.dest_point = 3;
  MessageHeader to_zone = NetmailHeader("KOBUSERVE", "JANE DOE", kOwnNet, kOwnNode);
  to_zone.dest_zone = 9;
  WriteMessage("1.MSG", to_point, "HELP\r");
  WriteMessage("2.MSG", to_zone, "HELP\r");
  const ScanResult result = ScanAndMark();
  EXPECT_EQ(result.request_total, 2);
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 2 Messages, and .. 2 requests\n");
  EXPECT_TRUE(ReadMessageHeader(HostFileSystem(), dir_ / "netmail/1.MSG").received());
  EXPECT_TRUE(ReadMessageHeader(HostFileSystem(), dir_ / "netmail/2.MSG").received());
}

// The robot's name must occur inside the To name, in any case, and not the other way round:
// "RECIPE" is only a part of "Recipe Robot" and is left alone. An empty configured name is a
// substring of everything, so it must count as no name, or every message would be taken; KOBUSERVE
// still matches then.
TEST_F(NetmailScanTest, RobotNamesMatchAsSubstrings) {
  const struct {
    const char* to_name;
    std::string robot_name;
    bool taken;
  } kCases[] = {
      {"MR KOBUSERVE", "Recipe Robot", true},
      {"KOBUSERVER", "Recipe Robot", true},
      {"the recipe robot", "Recipe Robot", true},
      {"RECIPE", "Recipe Robot", false},
      {"RECIPE ROBOT", "", false},
      {"Kobuserve", "", true},
  };
  for (const auto& c : kCases) {
    robot_name_ = c.robot_name;
    // Writing the message afresh removes the Received bit that the case before may have set;
    // otherwise it would be skipped whatever its name.
    WriteMessage("1.MSG", NetmailHeader(c.to_name, "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
    ScanAndMark();
    EXPECT_EQ(ReadMessageHeader(HostFileSystem(), dir_ / "netmail/1.MSG").received(), c.taken)
        << c.to_name;
    EXPECT_EQ(console_.beeps(), c.taken ? 1 : 0) << c.to_name;
  }
}

TEST_F(NetmailScanTest, ReceivedMessagesAreSkippedSilently) {
  MessageHeader header = NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode);
  // Private is set beside Received, so a comparison of the whole attribute with Received alone
  // would miss this message.
  header.attribute = kAttributePrivate | kAttributeReceived;
  const std::string bytes = MessageFileBytes(header, "HELP\r");
  dir_.Write("netmail/4.MSG", bytes);
  ScanAndMark();
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 4 Messages, and  0 requests\n");
  EXPECT_EQ(ReadMessage("4.MSG"), bytes);
}

TEST_F(NetmailScanTest, TwelveMessagesTwoNewThreeRequests) {
  WriteMessage("3.MSG", NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  WriteMessage("7.MSG", NetmailHeader("SYSOP", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  WriteMessage("12.MSG", NetmailHeader("KOBUSERVE", "JANE DOE", kOwnNet, kOwnNode),
               "GET: Apple Pie\rALL: chicken\r");
  const ScanResult result = ScanAndMark();
  EXPECT_EQ(result.highest_message_number, 12);
  EXPECT_EQ(result.request_total, 3);
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 12 Messages, and .. 3 requests\n");
  EXPECT_EQ(WorkFile(),
            "00003,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"
            "00012,001,KOBUSERVE,,JANE DOE,2,250,99,0,3,Apple Pie\r\n"
            "00012,001,KOBUSERVE,,JANE DOE,2,250,99,0,4,CHICKEN\r\n");
}

// One user's USE: never reaches another's message: Una asks for the second
// database, Vic's later message names none and is answered from the first.
TEST_F(NetmailScanTest, AUseOfOneMessageLeavesTheNextMessageOnTheFirstDatabase) {
  WriteMessage("2.MSG", NetmailHeader("KOBUSERVE", "Una", kOwnNet, kOwnNode),
               "\x01MSGID: 2:250/7 1\rUSE: DESSERTS\rGET: Cake\r");
  WriteMessage("3.MSG", NetmailHeader("KOBUSERVE", "Vic", kOwnNet, kOwnNode),
               "\x01MSGID: 2:250/8 1\rGET: apple pie\r");
  ScanAndMark();
  // The USE: record already carries the database it switches to, 002, and so does the GET: after
  // it. Vic's record is back at 001.
  EXPECT_EQ(WorkFile(),
            "00002,002,KOBUSERVE,,UNA,2,250,7,0,2,DESSERTS\r\n"
            "00002,002,KOBUSERVE,,UNA,2,250,7,0,3,Cake\r\n"
            "00003,001,KOBUSERVE,,VIC,2,250,8,0,3,apple pie\r\n");
}

TEST_F(NetmailScanTest, SortedWorkFileOfMessagesSevenAndTwelve) {
  // Number 12 is written to disk first, so the order of the records cannot come from the order of
  // creation.
  WriteMessage("12.MSG", NetmailHeader("KOBUSERVE", "Other User", kOwnNet, kOwnNode),
               "\x01MSGID: 2:250/99.3 1a2b3c4d\rUSE: DESSERTS\rGET: Cake\rHELP\r");
  WriteMessage("7.MSG", NetmailHeader("KOBUSERVE", "Some User", kOwnNet, kOwnNode),
               "\x01MSGID: 9:990/5 1a2b3c4d\rGET: Pie\rHELP\r");
  const ScanResult result = ScanAndMark();
  EXPECT_EQ(result.request_total, 5);
  // Appended in the order found: message 7 first (ascending numbers), HELP
  // before the section commands.
  EXPECT_EQ(WorkFile(),
            "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,0,HELP\r\n"
            "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Pie\r\n"
            "00012,001,KOBUSERVE,,OTHER USER,2,250,99,3,0,HELP\r\n"
            "00012,002,KOBUSERVE,,OTHER USER,2,250,99,3,2,DESSERTS\r\n"
            "00012,002,KOBUSERVE,,OTHER USER,2,250,99,3,3,Cake\r\n");

  // Appended out of order, the sort restores the same order.
  const std::string appended = WorkFile();
  // The order to restore is by message number, then database, then command code. HELP of message
  // 12 therefore stays on 001 and comes before USE:, although it was typed last. The leading zeros
  // make text order agree with number order: 00007 sorts before 00012, while 12 would sort before
  // 7.
  dir_.Write("KOBU_E.SMA",
             "00012,002,KOBUSERVE,,OTHER USER,2,250,99,3,3,Cake\r\n"
             "00012,001,KOBUSERVE,,OTHER USER,2,250,99,3,0,HELP\r\n"
             "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Pie\r\n"
             "00012,002,KOBUSERVE,,OTHER USER,2,250,99,3,2,DESSERTS\r\n"
             "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,0,HELP\r\n");
  RecordingConsole console;
  EXPECT_TRUE(SortWorkFile(HostFileSystem(), dir_ / "KOBU_E.SMA", console));
  EXPECT_EQ(WorkFile(), appended);
}

TEST_F(NetmailScanTest, NoRequestsEndsWithNoneAfterTheCount) {
  WriteMessage("1.MSG", NetmailHeader("SYSOP", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  ScanAndMark();
  RecordingConsole console;
  // No record was written, so the sort is asked about a work file that does not exist. It returns
  // false and prints the closing line itself; joining both consoles shows the two outputs as they
  // follow each other in a run.
  EXPECT_FALSE(SortWorkFile(HostFileSystem(), dir_ / "KOBU_E.SMA", console));
  EXPECT_EQ(console_.text() + console.text(), CheckingLines() +
                                                  "\nFound 1 Messages, and  0 requests\n" +
                                                  "\nNone to KOBUSERVE_Enhanced\n\n\n");
}

TEST_F(NetmailScanTest, OnlyMessageFileNamesAreListed) {
  const std::string message =
      MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  // All of these hold the same valid message, so only the name can keep one out. A wrongly
  // accepted name such as 9.MSG.BAK, 8MSG or 017.MSG would show as a highest number above 2.
  for (const char* name :
       {"README.TXT", "9.MSG.BAK", "017.MSG", "40000.MSG", "x.MSG", ".MSG", "8MSG", "2.MSG"}) {
    dir_.Write("netmail/" + std::string(name), message);
  }
  // A directory with a message's name must not count either, or the highest number would be 5.
  fs::create_directories(dir_ / "netmail" / "5.MSG");
  const ScanResult result = ScanAndMark();
  EXPECT_EQ(result.highest_message_number, 2);
  EXPECT_EQ(WorkFile(), "00002,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n");
  EXPECT_EQ(ReadMessage("017.MSG"), message);
}

// Short files still count for the highest number: the empty 6.MSG makes it "Found 6". Their
// notices come after the count line, in order of number, so they do not break into the dots.
TEST_F(NetmailScanTest, ShortFileIsSkippedUntouchedAndNamed) {
  dir_.Write("netmail/4.MSG", std::string(100, 'x'));
  WriteMessage("5.MSG", NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  dir_.Write("netmail/6.MSG", "");
  const ScanResult result = ScanAndMark();
  EXPECT_EQ(result.short_files, (std::vector<std::string>{"4.MSG", "6.MSG"}));
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 6 Messages, and . 1 requests\n" +
                                 std::string(kShortFileNotice) + config_.netmail_area + "4.MSG\n" +
                                 std::string(kShortFileNotice) + config_.netmail_area + "6.MSG\n");
  EXPECT_EQ(ReadMessage("4.MSG"), std::string(100, 'x'));
  EXPECT_EQ(ReadMessage("6.MSG"), "");
}

TEST_F(NetmailScanTest, FilesNamedLikeMessagesThatCannotBeTakenAreNamedAfterTheCount) {
  const std::string message =
      MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  // In name order; 5.MSG is the message of number 5, 5.msg beside it is not.
  const struct {
    // The rows have to stay in name order, because the expected notices are collected from them in
    // turn. Holding both 5.MSG and 5.msg needs a file system that tells upper from lower case.
    std::string name;
    bool taken;
  } kCases[] = {{"0.msg", false},     {"007.msg", false}, {"2.MSG", true},
                {"40000.msg", false}, {"5.MSG", true},    {"5.msg", false}};
  for (const auto& c : kCases) dir_.Write("netmail/" + c.name, message);
  const ScanResult result = ScanAndMark();
  std::string notices;
  std::vector<std::string> unusable;
  for (const auto& c : kCases) {
    if (c.taken) {
      EXPECT_EQ(ReadMessage(c.name), WithReceived(message)) << c.name;
    } else {
      EXPECT_EQ(ReadMessage(c.name), message) << c.name;
      notices += std::string(kUnusableNameNotice) + config_.netmail_area + c.name + "\n";
      unusable.push_back(c.name);
    }
  }
  EXPECT_EQ(result.unusable_names, unusable);
  // Files with unusable names do not raise the count: it stays at 5 in spite of 40000.msg.
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 5 Messages, and .. 2 requests\n" + notices);
  EXPECT_EQ(WorkFile(),
            "00002,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"
            "00005,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n");
}

// The files are empty as well, yet they are reported for their names and not as short files. An
// area with nothing but such names counts as having no messages.
TEST_F(NetmailScanTest, UnusableNamesAloneAreNamedAfterNoMessages) {
  dir_.Write("netmail/0.MSG", "");
  dir_.Write("netmail/40000.MSG", "");
  const ScanResult result = Scan();
  EXPECT_TRUE(result.no_messages);
  EXPECT_EQ(console_.text(), CheckingLines() + "\nNo Messages to scan.\n" +
                                 std::string(kUnusableNameNotice) + config_.netmail_area +
                                 "0.MSG\n" + std::string(kUnusableNameNotice) +
                                 config_.netmail_area + "40000.MSG\n");
}

TEST_F(NetmailScanTest, AMessageThatCannotBeWrittenIsPassedOverAndNamed) {
  // Files of another user that the robot may only read (3 and 4), or not
  // even open (6): only a new message to the robot among them is named,
  // since it could not be marked received.
  const std::string to_robot =
      MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  const std::string to_sysop =
      MessageFileBytes(NetmailHeader("SYSOP", "JOHN SMITH", kOwnNet, kOwnNode), "Hi\r");
  dir_.Write("netmail/3.MSG", to_robot);
  dir_.Write("netmail/4.MSG", to_sysop);
  dir_.Write("netmail/5.MSG", to_robot);
  dir_.Write("netmail/6.MSG", to_robot);
  testing::FaultFileSystem faults(HostFileSystem());
  faults.DenyWriting("3.MSG");
  faults.DenyWriting("4.MSG");
  faults.FailNth(testing::FaultOperation::kOpen, 1, EACCES, "6.MSG");
  // The faults act during the scan only. The marking that follows writes to the real files, so
  // 3.MSG and 6.MSG stay unmarked because the scan did not take them.
  files_ = &faults;
  const ScanResult result = ScanAndMark();
  // Taking a message that cannot be marked would have it answered again by every later scan, so
  // such a message gets neither a dot nor a record. 4.MSG is just as unwritable but is for SYSOP,
  // so there is nothing to report.
  EXPECT_EQ(result.not_writable_files, (std::vector<std::string>{"3.MSG", "6.MSG"}));
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 6 Messages, and . 1 requests\n" +
                                 std::string(kNotWritableNotice) + config_.netmail_area +
                                 "3.MSG\n" + std::string(kNotWritableNotice) +
                                 config_.netmail_area + "6.MSG\n");
  EXPECT_EQ(ReadMessage("3.MSG"), to_robot);
  EXPECT_EQ(ReadMessage("4.MSG"), to_sysop);
  EXPECT_EQ(ReadMessage("5.MSG"), WithReceived(to_robot));
  EXPECT_EQ(ReadMessage("6.MSG"), to_robot);
  EXPECT_EQ(WorkFile(), "00005,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n");
}

// Taken and answered are different things: both messages get a dot and the Received bit, so they
// do not come up again, but neither gives a request. Only the one with net -1 in its header is
// named.
TEST_F(NetmailScanTest, ReplyAddressOutOfRangeIsTakenButNotAnswered) {
  const std::string original = MessageFileBytes(
      NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode, /*orig_net=*/-1), "HELP\r");
  dir_.Write("netmail/3.MSG", original);
  WriteMessage("4.MSG", NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode),
               "\x01MSGID: 0:0/5 1\rHELP\r");  // net 0: silently not answered
  const ScanResult result = ScanAndMark();
  EXPECT_EQ(result.address_out_of_range_files, std::vector<std::string>{"3.MSG"});
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 4 Messages, and .. 0 requests\n" +
                                 std::string(kAddressOutOfRangeNotice) + config_.netmail_area +
                                 "3.MSG\n");
  EXPECT_EQ(ReadMessage("3.MSG"), WithReceived(original));
  EXPECT_TRUE(ReadMessageHeader(HostFileSystem(), dir_ / "netmail/4.MSG").received());
  // Neither yielded a record: complete as soon as the scan is over.
  ASSERT_EQ(result.taken.size(), 2u);
  EXPECT_FALSE(result.taken[0].has_records);
  EXPECT_FALSE(result.taken[1].has_records);
  EXPECT_FALSE(dir_.Exists("KOBU_E.SMA"));
}

// A large area is read on several threads where the host's file system
// allows it; what the scan shows, notes and writes is that of reading it on
// one, in the order of the numbers.
TEST_F(NetmailScanTest, ALargeAreaReadOnThreadsScansAsItWouldOnOne) {
  const std::string request = MessageFileBytes(
      NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\rGET: Pie\r");
  const std::string other =
      MessageFileBytes(NetmailHeader("SOMEONE", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  const std::string out_of_range = MessageFileBytes(
      NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode, /*orig_net=*/-1), "HELP\r");
  std::size_t taken = 0;
  std::vector<std::string> short_files;
  std::vector<std::string> out_of_range_files;
  constexpr int kHighest = 701;  // over ten pieces of messages; 701 is a short file
  for (int number = 1; number <= kHighest; ++number) {
    const std::string name = std::to_string(number) + ".MSG";
    // The remainders spread all kinds of file evenly over the area. Of the 701 numbers, 100 are
    // gaps, 101 are short, 100 are for someone else, 100 have an address out of range and 300 are
    // good requests. That makes 400 messages taken and 2 * (400 - 100) = 600 records.
    switch (number % 7) {
      case 0:
        break;  // a gap in the numbers
      case 1:
        dir_.Write("netmail/" + name, "short");
        short_files.push_back(name);
        break;
      case 2:
        dir_.Write("netmail/" + name, other);
        break;
      case 3:
        dir_.Write("netmail/" + name, out_of_range);
        out_of_range_files.push_back(name);
        ++taken;
        break;
      default:
        dir_.Write("netmail/" + name, request);
        ++taken;
    }
  }
  // Scan is used without marking, so the second scan finds the same unreceived messages. Its
  // console text and work file are copied at once because the next scan replaces the one and would
  // add to the other.
  const ScanResult on_threads = Scan();
  const std::string console_on_threads = console_.text();
  const std::string work_on_threads = WorkFile();
  // Without this the second scan would append its records to those of the first, and the two texts
  // could not be equal.
  fs::remove(dir_ / std::string(kWorkFileName));
  testing::FaultFileSystem one_thread(HostFileSystem());  // used from one thread only
  files_ = &one_thread;
  const ScanResult on_one = Scan();

  EXPECT_EQ(console_on_threads, console_.text());
  EXPECT_EQ(work_on_threads, WorkFile());
  EXPECT_EQ(on_threads.request_total, on_one.request_total);
  EXPECT_EQ(on_threads.short_files, short_files);
  EXPECT_EQ(on_one.short_files, short_files);
  EXPECT_EQ(on_threads.address_out_of_range_files, out_of_range_files);
  ASSERT_EQ(on_threads.taken.size(), taken);
  ASSERT_EQ(on_one.taken.size(), taken);
  // Compared by position, which also checks that the order of taken does not depend on which
  // thread finished first.
  for (std::size_t i = 0; i < taken; ++i) {
    EXPECT_EQ(on_threads.taken[i].number, on_one.taken[i].number) << i;
    EXPECT_EQ(on_threads.taken[i].file, on_one.taken[i].file) << i;
    EXPECT_EQ(on_threads.taken[i].has_records, on_one.taken[i].has_records) << i;
    EXPECT_EQ(on_threads.taken[i].fingerprint, on_one.taken[i].fingerprint) << i;
  }
  // Two records (HELP, GET:) of every request to the robot that is in range.
  EXPECT_EQ(on_threads.request_total, static_cast<int>(2 * (taken - out_of_range_files.size())));
  // One dot per message taken, between the count and the requests.
  EXPECT_NE(console_on_threads.find("Found " + std::to_string(kHighest) + " Messages, and " +
                                    std::string(taken, '.') + " " +
                                    std::to_string(on_one.request_total) + " requests\n"),
            std::string::npos);
}

TEST_F(NetmailScanTest, DosFormNetmailAreaIsMappedAndShownAsConfigured) {
  // The configured area is relative, so the current directory has to stay changed until the scan
  // is over.
  testing::ScopedCurrentDirectory in_dir(dir_.path());
  // Backslashes and capitals have to lead to the directory created as "netmail", while the console
  // keeps showing the configured spelling.
  config_.netmail_area = ".\\NETMAIL\\";
  WriteMessage("1.MSG", NetmailHeader("KOBUSERVE", "JOHN SMITH", kOwnNet, kOwnNode), "HELP\r");
  const ScanResult result = ScanAndMark();
  EXPECT_EQ(result.request_total, 1);
  EXPECT_EQ(console_.text(), CheckingLines() + "\nFound 1 Messages, and . 1 requests\n");
  // CheckingLines is built from the same setting as the scan, so the spelling is checked once more
  // against a literal.
  EXPECT_NE(console_.text().find(".\\NETMAIL\\*.MSG            \n"), std::string::npos);
}

}  // namespace
}  // namespace kobu
