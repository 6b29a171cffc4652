/*
 * Drives ProcessRequests from end to end: a work file of request records goes in, and the numbered
 * netmail replies, the console text and KOBU_E.LOG are compared with what is expected. Each test
 * builds a RunFixture with the language texts, databases and limits it needs, writes its records,
 * and then calls ProcessRequests with the number before the first one to use and the extension for
 * reply files. One helper spells an input record and three others spell expected output. The
 * returned count leaves out limit notices and records with an unknown code.
 */
#include "processor/request_processing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_fixture.h"

namespace kobu {
namespace {

using testing::ExpectedHeaderFields;
using testing::ExpectedKludges;
using testing::ExpectedReplyHeader;
using testing::FixtureTrailer;
using testing::kFirstSerial;
using testing::kSecondSerial;
using testing::RunFixture;

// Each text follows its $NAME line, and the $--- lines mark the borders. The wording is short and
// different in each section, so a reply shows which section it came from. %USERASK% and %DBLONG%
// are filled in while a reply is written.
constexpr std::string_view kLanguage =
    "$---\r\n$KOBUSERVE_USERNAME\r\n$---\r\nKOBUSERVE\r\n"
    "$---\r\n$HELPRESP\r\n$---\r\n  Help text for %USERASK% here\r\n"
    "$---\r\n$DBLRESP\r\n$---\r\nDatabases:\r\nthe list %DBLONG% is here\r\n"
    "$---\r\n$YCAT\r\n$---\r\nyes cats\r\n$---\r\n$NCAT\r\n$---\r\nno cats\r\n"
    "$---\r\n$YTITLES\r\n$---\r\nyes titles\r\n$---\r\n$NTITLES\r\n$---\r\nno titles\r\n"
    "$---\r\n$!MSG\r\n$---\r\nToo many messages.\r\n"
    "$---\r\n$!REQ\r\n$---\r\nToo many requests.\r\n$---\r\n$EOF\r\n$---\r\n";

// Builds one comma-separated work file line. The fields run: message number, database number,
// KOBUSERVE, requester address, requester name, the four parts of the network address, request
// code, request text. The tests use code 0 for help, 1 for the database list and 2 for a change of
// database. A requester address that is not empty makes the record a gateway request.
std::string Record(int message, std::string from, int code, std::string text,
                   std::string database = "001", std::string requester_address = "") {
  // Pads to five digits by keeping the tail: 7 gives "000007", cut to "00007". A number of more
  // than five digits would lose its leading ones.
  std::string number = "00000" + std::to_string(message);
  return number.substr(number.size() - 5) + "," + database + ",KOBUSERVE," + requester_address +
         "," + from + ",2,250,99,0," + std::to_string(code) + "," + text;
}

// The subject is fixed here, so this fits only plain HELP requests. The two spaces that open the
// help text in kLanguage are absent from the expected reply.
std::string HelpReply(std::string to, std::string_view serial, std::string asked) {
  ExpectedHeaderFields fields{"KOBUSERVE", to, "KOBUSERVE - HELP!"};
  return ExpectedReplyHeader(fields) + ExpectedKludges(fields, serial) + "Help text for " + asked +
         " here\r\n" + FixtureTrailer();
}

// The block opens with an empty line, which sets it apart from an earlier run's block in the same
// file.
std::string LogHeader() { return "\r\n---------- 03-07-1996 KOBU_E 1.00\r\n"; }

// `indexes` is the message count and the request count, each in two digits: "01/03" is the third
// request of the requester's first message.
std::string LogLine(std::string from, std::string indexes, std::string text) {
  return "R           " + from + " of (2:250/99.0) [" + indexes + "] requested: " + text + "\r\n";
}

TEST(RequestProcessingTest, EveryRecordTakesANumberAndUseWritesNoReply) {
  RunFixture fixture(kLanguage);
  fixture.WriteWorkFile({Record(7, "JOHN SMITH", 0, "HELP"), Record(7, "JOHN SMITH", 2, "COOKING"),
                         Record(7, "JOHN SMITH", 1, "DBLIST")});
  // Numbering goes on from 41, so the three records take 42, 43 and 44. The USE record counts as
  // processed and uses up 43 without writing a file.
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 3);

  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG", "44.MSG"}));
  EXPECT_EQ(fixture.Netmail("42.MSG"), HelpReply("JOHN SMITH", kFirstSerial, "HELP"));
  ExpectedHeaderFields list{"KOBUSERVE", "JOHN SMITH", "DBLIST"};
  // The table takes the place of the whole line that holds %DBLONG%, so "the list" and "is here"
  // do not appear in the reply. The line before it, "Databases:", stays.
  const std::string table =
      "-------- --------------------------------  ------- req  ---------- req\r\n"
      "DBNAME   DESCRIPTION                       TITLES  all  CATEGORIES all\r\n"
      "-------- --------------------------------  ------- ---  ---------- ---\r\n"
      "COOKING  COOKING recipes                        10 yes           4 yes\r\n";
  EXPECT_EQ(fixture.Netmail("44.MSG"), ExpectedReplyHeader(list) +
                                           ExpectedKludges(list, kSecondSerial) + "Databases:\r\n" +
                                           table + FixtureTrailer());
  EXPECT_EQ(fixture.console().text(),
            "JOHN SMITH of (2:250/99.0) [01/01]\nPROCESSING: Sending HELP message\n"
            "JOHN SMITH of (2:250/99.0) [01/02]\nPROCESSING: Change Database to: COOKING\n"
            "JOHN SMITH of (2:250/99.0) [01/03]\nPROCESSING: Sending Database List message\n"
            "\nProcessed 3 request(s) to KOBUSERVE_Enhanced\n\n");
  EXPECT_EQ(fixture.dir().Read("KOBU_E.LOG"), LogHeader() + LogLine("JOHN SMITH", "01/01", "HELP") +
                                                  LogLine("JOHN SMITH", "01/02", "COOKING") +
                                                  LogLine("JOHN SMITH", "01/03", "DBLIST"));
}

TEST(RequestProcessingTest, PerMessageLimitSendsANoticeAndPassesOverTheRest) {
  // The last two arguments are the limits: 5 messages for one requester, then 2 requests in one
  // message.
  RunFixture fixture(kLanguage, {RunFixture::Database{"COOKING"}}, 5, 2);
  // Request 3 of message 7 goes over the limit and gets the notice, and request 4 is dropped. The
  // bytes \xb3 and \xba stand for a comma and a double quote, which come back as such in names and
  // texts on output.
  fixture.WriteWorkFile({Record(7, "JOHN SMITH", 0, "HELP"), Record(7, "JOHN SMITH", 1, "DBLIST"),
                         Record(7, "JOHN SMITH", 0,
                                "Salt\xb3 \xba"
                                "pepper\xba"),
                         Record(7, "JOHN SMITH", 0, "fourth"), Record(8, "JOHN SMITH", 0, "HELP"),
                         Record(9, "ANN \xb3 LEE", 0, "HELP")});
  // Counts the replies in 42, 43 and 47. The notice in 44 is not counted.
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 3);

  // 45 and 46 were used up by the records passed over.
  EXPECT_EQ(fixture.NetmailFiles(),
            (std::vector<std::string>{"42.MSG", "43.MSG", "44.MSG", "47.MSG"}));
  ExpectedHeaderFields notice{"KOBUSERVE", "JOHN SMITH", "[req:03] Salt, \"pepper\""};
  // The serials of the third message start the random sequence again.
  EXPECT_EQ(fixture.Netmail("44.MSG"), ExpectedReplyHeader(notice) +
                                           ExpectedKludges(notice, kFirstSerial) +
                                           "Too many requests.\r\n\r\n" + FixtureTrailer());
  // Message 8 is also from JOHN SMITH and is passed over too, although it is a new message with a
  // single request. Answers start again with the next requester.
  EXPECT_EQ(fixture.Netmail("47.MSG"), HelpReply("ANN , LEE", kSecondSerial, "HELP"));
  // The request that drew the notice is logged like an answered one, but the records passed over
  // after it leave no line in the log or on the console.
  EXPECT_EQ(fixture.dir().Read("KOBU_E.LOG"),
            LogHeader() + LogLine("JOHN SMITH", "01/01", "HELP") +
                LogLine("JOHN SMITH", "01/02", "DBLIST") +
                LogLine("JOHN SMITH", "01/03", "Salt, \"pepper\"") +
                LogLine("ANN , LEE", "01/01", "HELP"));
  const std::string& console = fixture.console().text();
  EXPECT_NE(console.find("JOHN SMITH of (2:250/99.0) [01/03]\nPROCESSING[exceeds max "
                         "requests/message]\n\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find("fourth"), std::string::npos) << console;
  EXPECT_NE(console.find("ANN , LEE of (2:250/99.0) [01/01]"), std::string::npos) << console;
}

TEST(RequestProcessingTest, PerScanLimitCountsConsecutiveMessagesOfOneRequester) {
  // One message is allowed, so the second message in a row from JOHN SMITH gets the notice even
  // though its request count is well under 5.
  RunFixture fixture(kLanguage, {RunFixture::Database{"COOKING"}}, 1, 5);
  fixture.WriteWorkFile({Record(7, "JOHN SMITH", 0, "HELP"), Record(8, "JOHN SMITH", 0, "HELP"),
                         Record(8, "JOHN SMITH", 1, "DBLIST")});
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 1);
  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG", "43.MSG"}));
  ExpectedHeaderFields notice{"KOBUSERVE", "JOHN SMITH", "[msg:02] HELP"};
  // The notice goes out once, for the first record of message 8. The DBLIST record behind it gets
  // neither a reply nor a log line.
  EXPECT_EQ(fixture.Netmail("43.MSG"), ExpectedReplyHeader(notice) +
                                           ExpectedKludges(notice, kSecondSerial) +
                                           "Too many messages.\r\n\r\n" + FixtureTrailer());
  EXPECT_EQ(fixture.dir().Read("KOBU_E.LOG"), LogHeader() + LogLine("JOHN SMITH", "01/01", "HELP") +
                                                  LogLine("JOHN SMITH", "02/01", "HELP"));
}

// Only the requester before counts, not all those seen so far: ANN's second message is again her
// message 01, because BOB's came between, and so it stays within a limit of one.
TEST(RequestProcessingTest, AlternatingRequestersStartTheMessageCountAgain) {
  RunFixture fixture(kLanguage, {RunFixture::Database{"COOKING"}}, 1, 5);
  fixture.WriteWorkFile(
      {Record(10, "ANN", 0, "HELP"), Record(11, "BOB", 0, "HELP"), Record(12, "ANN", 0, "HELP")});
  EXPECT_EQ(ProcessRequests(fixture.run(), 12, ".MSG"), 3);
  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"13.MSG", "14.MSG", "15.MSG"}));
  EXPECT_EQ(fixture.dir().Read("KOBU_E.LOG"), LogHeader() + LogLine("ANN", "01/01", "HELP") +
                                                  LogLine("BOB", "01/01", "HELP") +
                                                  LogLine("ANN", "01/01", "HELP"));
}

TEST(RequestProcessingTest, WhenBothLimitsAreExceededOnlyThePerMessageNoticeIsSent) {
  // With both limits at zero the very first record exceeds both at once, which shows which check
  // comes first. The second record of the message is then passed over without a notice of its own.
  RunFixture fixture(kLanguage, {RunFixture::Database{"COOKING"}}, 0, 0);
  fixture.WriteWorkFile({Record(7, "ANN", 0, "HELP"), Record(7, "ANN", 1, "DBLIST")});
  EXPECT_EQ(ProcessRequests(fixture.run(), 7, ".MSG"), 0);
  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"8.MSG"}));
  // The subject starts at byte 72 of a stored message, after the sender and recipient fields of 36
  // bytes each. "[req:01] HELP" is 13 characters long.
  EXPECT_EQ(fixture.Netmail("8.MSG").substr(72, 13), "[req:01] HELP");
  EXPECT_NE(fixture.Netmail("8.MSG").find("Too many requests."), std::string::npos);
  EXPECT_NE(fixture.console().text().find("\nProcessed 0 request(s) to KOBUSERVE_Enhanced\n"),
            std::string::npos);
}

// The record carries the help code, but its text becomes the subject in place of "KOBUSERVE -
// HELP!", and it also fills %USERASK% in the body. The extension is used in the case given, here
// ".msg".
TEST(RequestProcessingTest, NoValidInstructionIsAnsweredWithHelpUnderItsOwnSubject) {
  RunFixture fixture(kLanguage);
  fixture.WriteWorkFile({Record(3, "ANN", 0, "No valid instruction found!")});
  ProcessRequests(fixture.run(), 3, ".msg");
  ExpectedHeaderFields fields{"KOBUSERVE", "ANN", "No valid instruction found!"};
  EXPECT_EQ(fixture.Netmail("4.msg"),
            ExpectedReplyHeader(fields) + ExpectedKludges(fields, kFirstSerial) +
                "Help text for No valid instruction found! here\r\n" + FixtureTrailer());
}

TEST(RequestProcessingTest, GatewayRequestShowsTheAddressAndLogsTheName) {
  RunFixture fixture(kLanguage);
  // The fifth argument fills the requester address field, which alone marks this as a gateway
  // request.
  fixture.WriteWorkFile({Record(3, "UUCP", 0, "HELP", "001", "joe@example.com")});
  ProcessRequests(fixture.run(), 3, ".MSG");
  EXPECT_NE(fixture.console().text().find(
                "joe@example.com of (2:250/99.0) [01/01]\nPROCESSING InterNet: Sending HELP"),
            std::string::npos)
      << fixture.console().text();
  EXPECT_EQ(fixture.dir().Read("KOBU_E.LOG"), LogHeader() + LogLine("UUCP", "01/01", "HELP"));
  const std::string reply = fixture.Netmail("4.MSG");
  // The recipient field starts at byte 36. It holds a fixed "see@firstline", and the real address
  // goes into a "To:" line ahead of the text, followed by an empty line. The 14 characters
  // compared include the closing NUL, so a longer name would fail.
  EXPECT_EQ(reply.substr(36, 14), std::string("see@firstline") + '\0');
  EXPECT_NE(reply.find("FLAGS DIR\r\nTo: joe@example.com\r\n\r\nHelp text"), std::string::npos);
}

TEST(RequestProcessingTest, UnknownCodeIsLoggedAndShownButNotAnswered) {
  RunFixture fixture(kLanguage);
  std::string record = Record(3, "ANN", 0, "HELP");
  // Searching for ",0,HELP" finds the code and not the 0 that ends the network address, since that
  // one is followed by another 0. Adding 1 steps over the comma.
  record.replace(record.find(",0,HELP") + 1, 1, "x");
  fixture.WriteWorkFile({record});
  EXPECT_EQ(ProcessRequests(fixture.run(), 3, ".MSG"), 0);
  EXPECT_TRUE(fixture.NetmailFiles().empty());
  EXPECT_EQ(fixture.dir().Read("KOBU_E.LOG"), LogHeader() + LogLine("ANN", "01/01", "HELP"));
  EXPECT_NE(fixture.console().text().find("[01/01]\nPROCESSING\nProcessed 0 request(s)"),
            std::string::npos)
      << fixture.console().text();
}

TEST(RequestProcessingTest, EachRunAppendsItsOwnLogBlock) {
  RunFixture fixture(kLanguage);
  fixture.WriteWorkFile({Record(3, "ANN", 0, "HELP")});
  ProcessRequests(fixture.run(), 3, ".MSG");
  // The work file is still there after the first run, so the second answers the same record again.
  // It starts from 4 because the first run wrote 4.MSG.
  ProcessRequests(fixture.run(), 4, ".MSG");
  const std::string block = LogHeader() + LogLine("ANN", "01/01", "HELP");
  EXPECT_EQ(fixture.dir().Read("KOBU_E.LOG"), block + block);
}

TEST(RequestProcessingTest, UseSelectsTheDatabaseForTheTokensOfLaterReplies) {
  RunFixture fixture(
      "$---\r\n$HELPRESP\r\n$---\r\n%MAXR% titles, %MAXC% categories\r\n"
      "$---\r\n$YCAT\r\n$---\r\ny\r\n$---\r\n$YTITLES\r\n$---\r\ny\r\n$---\r\n",
      {RunFixture::Database{"COOKING", "10", "4"}, RunFixture::Database{"DESSERTS", "250", "12"}});
  // The USE record takes number 5, so the two help replies are 4.MSG and 6.MSG.
  fixture.WriteWorkFile({Record(3, "ANN", 0, "HELP"), Record(3, "ANN", 2, "DESSERTS", "002"),
                         Record(3, "ANN", 0, "HELP", "002")});
  ProcessRequests(fixture.run(), 3, ".MSG");
  EXPECT_NE(fixture.Netmail("4.MSG").find("\r\n10 titles, 4 categories\r\n"), std::string::npos);
  EXPECT_NE(fixture.Netmail("6.MSG").find("\r\n250 titles, 12 categories\r\n"), std::string::npos);
  // Rows count from 1, so row 2 is DESSERTS, and the choice is still in place when the run has
  // ended.
  EXPECT_EQ(fixture.run().selected.row, 2);
}

// Each record is answered from the database it names: a USE: answered for
// one message does not carry over to the next message, and within a message
// every record after its USE: names the database chosen.
TEST(RequestProcessingTest, EachRecordIsAnsweredFromTheDatabaseItNames) {
  // In the first case VIC's record names database 001 right after UNA chose 002, so counts left
  // over from her message would show as 250 titles in his reply. The second case goes back to 002
  // as well, to prove the switch works in both directions.
  const struct {
    const char* name;
    std::vector<std::string> records;
    std::vector<std::string> replies;  // the counts each HELP reply shows, in order
  } kCases[] = {
      {"Vic after Una's USE:",
       {Record(3, "UNA", 2, "DESSERTS", "002"), Record(3, "UNA", 0, "HELP", "002"),
        Record(4, "VIC", 0, "HELP", "001")},
       {"250 titles, 12 categories", "10 titles, 4 categories"}},
      {"the first database again after the second",
       {Record(3, "UNA", 0, "HELP", "002"), Record(4, "VIC", 0, "HELP", "001"),
        Record(5, "WYN", 0, "HELP", "002")},
       {"250 titles, 12 categories", "10 titles, 4 categories", "250 titles, 12 categories"}},
  };
  for (const auto& c : kCases) {
    RunFixture fixture(
        "$---\r\n$HELPRESP\r\n$---\r\n%MAXR% titles, %MAXC% categories\r\n"
        "$---\r\n$YCAT\r\n$---\r\ny\r\n$---\r\n$YTITLES\r\n$---\r\ny\r\n$---\r\n",
        {RunFixture::Database{"COOKING", "10", "4"},
         RunFixture::Database{"DESSERTS", "250", "12"}});
    fixture.WriteWorkFile(c.records);
    // Starting from 10 gives every reply a two-digit number, so sorting the names as text or as
    // numbers yields the same order.
    ProcessRequests(fixture.run(), 10, ".MSG");
    std::vector<std::string> replies;
    for (const std::string& name : fixture.NetmailFiles()) {
      const std::string reply = fixture.Netmail(name);
      const std::size_t end = reply.find(" categories\r\n");
      if (end == std::string::npos) continue;
      const std::size_t start = reply.rfind("\r\n", end) + 2;
      // Cuts out the one line with the counts: from just after the line break before it up to the
      // end of " categories", which is 11 characters long.
      replies.push_back(reply.substr(start, end + 11 - start));
    }
    EXPECT_EQ(replies, c.replies) << c.name;
  }
}

}  // namespace
}  // namespace kobu
