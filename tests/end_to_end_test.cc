// The request processor run as a process on real files: a configuration, the
// sample language file, a database directory with its count files and
// request messages in a netmail directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/stored_message.h"
#include "support/message_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

// Each test puts requests into the netmail directory, starts the program once or twice in a fresh
// temporary directory, and then checks exit status, console output, replies and log. The fixture
// lays out the files the configuration text below names, so its relative paths resolve only if the
// program runs inside that directory. Requests must be written before the run, and a copy of one
// must be taken before it if the test compares bytes afterwards. Replies are read back from the
// same netmail directory, where they take the numbers after the highest request.
constexpr std::string_view kConfig =
    "2,250,101,0 ; our address\r\n"
    ".\\KOBU_E.LOG\r\n"
    ".\\KOBU_E.LNG\r\n"
    ".\\NETMAIL\\\r\n"
    "5,5\r\n"
    "Test BBS\r\nSam\r\nSysop\r\n\"\"\r\n"
    "2\r\n"
    ".\\DB\\COOKING\\,cooking,\"Everyday recipes, tried\",Y,Y\r\n"
    ".\\DB\\DESSERTS\\,DESSERTS,Sweet things,Y,N ; no category list\r\n";

class EndToEndTest : public ::testing::Test {
 protected:
  // The four count files hold four different numbers, so a mix-up of databases or of the two
  // counts shows in the replies. Their directories are in lower case while the configuration has
  // upper case, so these tests also depend on the program finding names regardless of case.
  void SetUp() override {
    dir_.Write("KOBU_E.CFG", kConfig);
    dir_.Write("KOBU_E.LNG", ReadSampleLanguageFile());
    dir_.Write("db/cooking/KOBU_ET.MAX", "24\r\n");
    dir_.Write("db/cooking/KOBU_EC.MAX", "22\r\n");
    dir_.Write("db/desserts/KOBU_ET.MAX", "12\r\n");
    dir_.Write("db/desserts/KOBU_EC.MAX", "10\r\n");
    fs::create_directory(dir_ / "netmail");
  }

  static std::string ReadSampleLanguageFile() {
    std::ifstream in(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void WriteRequest(std::string_view name, std::string_view from, std::string_view body) {
    dir_.Write("netmail/" + std::string(name),
               MessageFileBytes(NetmailHeader("KOBUSERVE", from, 250, 101), body));
  }

  RunResult RunKobuE() { return RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir_.path()); }

  // A stored message is a fixed header of 190 bytes followed by the text. This decodes the first
  // part and Body returns the rest, so both must use the same length.
  MessageHeader Header(std::string_view name) {
    const std::string bytes = dir_.Read("netmail/" + std::string(name));
    EXPECT_GE(bytes.size(), 190u);
    MessageHeaderBytes header{};
    std::copy_n(bytes.begin(), 190, header.begin());
    return DecodeMessageHeader(header);
  }

  std::string Body(std::string_view name) {
    return dir_.Read("netmail/" + std::string(name)).substr(190);
  }

  std::vector<std::string> NetmailFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "netmail")) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before comparing. The
    // order is by text, which would put 10.msg before 2.msg; the tests stay with single digits.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScopedTempDir dir_;
};

TEST_F(EndToEndTest, AnswersHelpDatabaseListAndAMessageWithoutCommands) {
  // The literal is split after the last \x01 because a hex escape takes in every hex digit that
  // follows, and the F of FMPT is one. The point number 3 given here must come back in the reply's
  // header and its TOPT line.
  WriteRequest("2.msg", "John Smith",
               "\x01MSGID: 2:250/99.3 1a2b3c4d\rHELP\rDBLIST\r\x01"
               "FMPT 3\r");
  WriteRequest("3.msg", "Ann Lee", "Hello robot, what can you do?\r");
  const std::string request_two = dir_.Read("netmail/2.msg");

  const RunResult result = RunKobuE();
  ASSERT_EQ(result.exit_status, 0) << result.output;
  // Two files lie in the directory, yet 3 messages are reported, which matches the highest message
  // number. The 3 requests are HELP, DBLIST and the message without a command, which counts as one
  // too.
  EXPECT_NE(result.output.find("Found 3 Messages, and .. 3 requests\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("\nProcessed 3 request(s) to KOBUSERVE_Enhanced\n"),
            std::string::npos)
      << result.output;
  // Replies take the letter case of the tosser's files.
  EXPECT_EQ(NetmailFiles(),
            (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg", "6.msg"}));

  // The request was marked received and is otherwise unchanged.
  const std::string request_after = dir_.Read("netmail/2.msg");
  ASSERT_EQ(request_after.size(), request_two.size());
  for (std::size_t i = 0; i < request_after.size(); ++i) {
    // Byte 186 is the low byte of the header's attribute word, and 4 is its received bit. Using OR
    // keeps the bits that were set before.
    if (i == 186) {
      EXPECT_EQ(request_after[i], static_cast<char>(request_two[i] | 4));
    } else {
      EXPECT_EQ(request_after[i], request_two[i]) << "byte " << i;
    }
  }

  const MessageHeader help = Header("4.msg");
  EXPECT_EQ(help.from_user_name, "KOBUSERVE");
  EXPECT_EQ(help.to_user_name, "JOHN SMITH");
  EXPECT_EQ(help.subject, "KOBUSERVE - HELP!");
  EXPECT_EQ(help.attribute, 0x0181);
  EXPECT_EQ(help.dest_net, 250);
  EXPECT_EQ(help.dest_node, 99);
  EXPECT_EQ(help.dest_point, 3);
  EXPECT_EQ(help.cost, 29);
  const std::string help_body = Body("4.msg");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. It
  // stops after the address because the rest of the MSGID line is left open.
  EXPECT_EQ(help_body.rfind("\x01INTL 2:250/99.3 2:250/101.0 \r\n\x01MSGID: 2:250/101 ", 0), 0u);
  EXPECT_NE(help_body.find("\r\n\x01TOPT 3\r\n"), std::string::npos);
  EXPECT_NE(help_body.find("HELP\r\nSends you this help text."), std::string::npos);
  EXPECT_NE(help_body.find("holds 24 recipes"), std::string::npos) << "%MAXR% of database 1";
  EXPECT_EQ(help_body.back(), '\0');
  EXPECT_NE(help_body.find("\r\n---\r\n* Origin: KOBU_E1.00"), std::string::npos);

  const MessageHeader list = Header("5.msg");
  EXPECT_EQ(list.subject, "DBLIST");
  // The first row traces to the cooking setup: 24 from KOBU_ET.MAX, 22 from KOBU_EC.MAX, and a yes
  // for each Y of its configuration line. The last flag of desserts is N, hence the no after 10.
  // The comma in the description survives because the field is quoted.
  EXPECT_NE(Body("5.msg").find(
                "COOKING  Everyday recipes, tried                24 yes          22 yes\r\n"
                "DESSERTS Sweet things                           12 yes          10  no\r\n"),
            std::string::npos)
      << Body("5.msg");

  const MessageHeader fallback = Header("6.msg");
  EXPECT_EQ(fallback.to_user_name, "ANN LEE");
  EXPECT_EQ(fallback.subject, "No valid instruction found!");
  EXPECT_EQ(fallback.dest_point, 0);
  EXPECT_EQ(Body("6.msg").find("TOPT"), std::string::npos);

  const std::string log = dir_.Read("KOBU_E.LOG");
  EXPECT_NE(log.find("R           JOHN SMITH of (2:250/99.3) [01/01] requested: HELP\r\n"
                     "R           JOHN SMITH of (2:250/99.3) [01/02] requested: DBLIST\r\n"
                     "R           ANN LEE of (2:250/99.0) [01/01] requested: No valid "
                     "instruction found!\r\n"),
            std::string::npos)
      << log;
}

// The first run marks 2.msg as received and adds the reply 3.msg, which is addressed to the sender
// and not to KOBUSERVE. The second run therefore finds no request in either, and the unchanged
// file list proves that nothing is answered twice.
TEST_F(EndToEndTest, ASecondRunLeavesTakenMessagesAlone) {
  WriteRequest("2.msg", "John Smith", "HELP\r");
  ASSERT_EQ(RunKobuE().exit_status, 0);
  const std::vector<std::string> after_first = NetmailFiles();
  const RunResult second = RunKobuE();
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_NE(second.output.find("Found 3 Messages, and  0 requests\n"), std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("\nNone to KOBUSERVE_Enhanced\n"), std::string::npos);
  EXPECT_EQ(NetmailFiles(), after_first);
}

TEST_F(EndToEndTest, EmptyNetmailDirectoryEndsWithoutTouchingTheLog) {
  const RunResult result = RunKobuE();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.output.find("\nNo Messages to scan."), std::string::npos) << result.output;
  EXPECT_FALSE(dir_.Exists("KOBU_E.LOG"));
  EXPECT_FALSE(dir_.Exists("KOBU_E.SMA"));
}

TEST_F(EndToEndTest, UseSwitchesTheDatabaseOfTheRequestsAfterIt) {
  // The name is given in lower case and must still select the database configured as DESSERTS.
  WriteRequest("2.msg", "John Smith", "USE: desserts\rHELP\r");
  const RunResult result = RunKobuE();
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("PROCESSING: Change Database to: DESSERTS\n"), std::string::npos)
      << result.output;
  // HELP (database 001) sorts before the USE: record of database 002; the
  // USE: takes 4, which no file gets.
  EXPECT_EQ(NetmailFiles(), (std::vector<std::string>{"2.msg", "3.msg"}));
}

}  // namespace
}  // namespace kobu::testing
