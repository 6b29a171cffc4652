/*
 * Drives the reply writer against a temporary directory and compares the message files left there
 * with text built by fixture helpers. Most tests follow one path: TakeMessageNumber moves to the
 * next number, PrepareReply settles whom the reply goes to, StartReply gives the subject, text is
 * appended, and FinishReply makes the file appear. PageBreak, in between, closes one message and
 * opens the next. A fixed clock and a fixed sequence of random draws make dates and serials
 * predictable. Some tests put a fault-injecting file system underneath, to show which files
 * survive a failure or a power cut.
 */
#include "processor/reply_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/fatal_error.h"
#include "host/files.h"
#include "host/random_source.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/run_fixture.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;

using ::kobu::testing::ExpectedHeaderFields;
using ::kobu::testing::ExpectedKludges;
using ::kobu::testing::ExpectedReplyHeader;
using ::kobu::testing::FixtureSerialDraws;
using ::kobu::testing::kFirstSerial;
using ::kobu::testing::kSecondSerial;
using ::kobu::testing::ScopedTempDir;

// The trailer as the run builds it for 2:250/101.0 on 12-23-2026.
const std::string kTrailer =
    std::string(
        "---\r\n* Origin: KOBU_E1.00 - FidoNet recipe robot, 12-23-2026 (2:250/101.0)\r\n") +
    '\0';

// gtest builds a new fixture for each test, so every test starts with its own directory and with
// the draws at their beginning. A test that loops over several writers shares both between its
// rounds, and has to clean up or bring its own where that matters.
class ReplyWriterTest : public ::testing::Test {
 protected:
  // Day, hour, minute and second are all below ten, so the date in a header shows the zero
  // padding: "07 Mar 96  09:05:03".
  ReplyWriterTest() : clock_({1996, 3, 7, 9, 5, 3}), random_(FixtureSerialDraws()) {}

  // The point is the only part of the writer's own address that varies between tests. The
  // extension is written exactly as given, so its case decides the spelling of the file name.
  ReplyWriterSettings Settings(std::string point = "0", std::string extension = ".MSG") {
    ReplyWriterSettings settings;
    settings.own_address = {"2", "250", "101", point};
    // The area is a path that ends in a backslash, to which the writer adds the file name. The
    // files still land directly in dir_, where the tests look them up by their bare names.
    settings.netmail_area = dir_.path().string() + "\\";
    settings.message_trailer = kTrailer;
    settings.extension = extension;
    return settings;
  }

  // The first two values are the name the request was written to and the name it came from. A
  // reply turns them round: the first becomes its sender, the second its recipient. A requester
  // address that is not empty makes the reply gateway mail.
  static ReplyAddressee Requester(std::string point = "3", std::string requester_address = "") {
    return {"KOBUSERVE", "JOHN SMITH", requester_address, "2", "250", "99", point, ""};
  }

  ScopedTempDir dir_;
  FixedClock clock_;
  SequenceRandom random_;
};

// One record's answer of many pages (a long list) is synced by the writer
// itself: a power cut loses only the replies after the last sync.
TEST_F(ReplyWriterTest, AtMostTheUnsyncedRepliesAreLostToAPowerCutAlsoWithinOneRecord) {
  testing::FaultFileSystem files(HostFileSystem());
  // Three more than the limit, so that one sync falls due and three replies follow it without
  // reaching the next.
  constexpr int kPages = ReplyWriter::kMostUnsyncedReplies + 3;
  {
    // The writer is gone before the power cut. The count of files kept below therefore also shows
    // that its destruction does not sync the last three replies.
    ReplyWriter writer(files, Settings(), 41, clock_, random_);
    writer.TakeMessageNumber();
    writer.PrepareReply(Requester());
    writer.StartReply("KOBUSERVE - LIST");
    for (int page = 1; page < kPages; ++page) {
      writer.AppendText("line\r\n");
      writer.PageBreak("KOBUSERVE - LIST");
      // The break has just finished this page, so one reply fewer than the limit is written and no
      // sync may have happened yet. The next reply makes the limit full.
      if (page == ReplyWriter::kMostUnsyncedReplies - 1) {
        EXPECT_EQ(files.Count(testing::FaultOperation::kSync), 0) << "synced too early";
      }
    }
    writer.FinishReply(EmptyLineFirst::kNo);
  }
  files.PowerCut();
  int kept = 0;
  // The first reply has number 42, so the run wrote 42 up to 41 + kPages. With a limit of 10, for
  // example, that would be 42 to 54, of which 42 to 51 survive.
  for (int number = 42; number < 42 + kPages; ++number) {
    if (dir_.Exists(std::to_string(number) + ".MSG")) ++kept;
  }
  EXPECT_EQ(kept, ReplyWriter::kMostUnsyncedReplies);
  // The count alone would also fit a gap in the numbers. Together with the last number synced it
  // shows that the survivors are the oldest replies, without a hole.
  EXPECT_TRUE(dir_.Exists(std::to_string(41 + ReplyWriter::kMostUnsyncedReplies) + ".MSG"));
}

TEST_F(ReplyWriterTest, HelpReplyToAPointCarriesTopt) {
  ReplyWriter writer(HostFileSystem(), Settings(), 41, clock_, random_);
  writer.TakeMessageNumber();
  writer.PrepareReply(Requester());
  writer.StartReply("KOBUSERVE - HELP!");
  // Leading blanks of a response line are dropped and trailing ones kept, while an empty line
  // stays as a bare line end. The expected text below shows all three.
  ResponseText block{true, {"   Welcome!", "", "Two trailing  "}};
  writer.WriteResponseText(block, ReplyTimeValues{});
  writer.FinishReply(EmptyLineFirst::kNo);

  ExpectedHeaderFields fields{"KOBUSERVE", "JOHN SMITH", "KOBUSERVE - HELP!"};
  fields.dest_point = 3;
  const std::string kludges = ExpectedKludges(fields, kFirstSerial);
  // The expected kludges come from a helper, so their start and end are compared with literal
  // bytes too. Otherwise an error made alike in helper and writer would go unnoticed.
  EXPECT_TRUE(kludges.starts_with("\x01INTL 2:250/99.3 2:250/101.0 \r\n")) << kludges;
  EXPECT_TRUE(kludges.ends_with("\r\n\x01TOPT 3\r\n")) << "TOPT is the last kludge";
  EXPECT_EQ(dir_.Read("42.MSG"), ExpectedReplyHeader(fields) + kludges +
                                     "Welcome!\r\n\r\nTwo trailing  \r\n" + kTrailer);
  EXPECT_EQ(writer.highest_message_number(), 42);
  // The temporary name must not outlive FinishReply, whichever way the file system let the reply
  // be written.
  EXPECT_FALSE(dir_.Exists("KOBU_E.$$$"));
}

// The mirror image of the test before: here the writer has a point and the requester has none. The
// own point shows in INTL and MSGID, and no TOPT line follows.
TEST_F(ReplyWriterTest, ReplyToANodeHasNoToptAndOwnPointInMsgid) {
  ReplyWriter writer(HostFileSystem(), Settings("7"), 1, clock_, random_);
  writer.TakeMessageNumber();
  writer.PrepareReply(Requester("0"));
  writer.StartReply("Subject");
  // No text was added, so the empty line asked for here is all that stands between the kludges and
  // the trailer.
  writer.FinishReply(EmptyLineFirst::kYes);

  ExpectedHeaderFields fields{"KOBUSERVE", "JOHN SMITH", "Subject"};
  fields.orig_point = 7;
  const std::string kludges = ExpectedKludges(fields, kFirstSerial);
  EXPECT_TRUE(kludges.starts_with(
      "\x01INTL 2:250/99.0 2:250/101.7 \r\n\x01MSGID: 2:250/101.7 3f0a9c1e\r\n"))
      << kludges;
  EXPECT_EQ(dir_.Read("2.MSG"), ExpectedReplyHeader(fields) + kludges + "\r\n" + kTrailer);
}

// The requester's address does not go into the name field of the header. The name there is a fixed
// one, and the address stands in a "To: " line at the start of the text, followed by an empty
// line.
TEST_F(ReplyWriterTest, GatewayReplyGoesToSeeFirstLineWithToLines) {
  ReplyWriter writer(HostFileSystem(), Settings(), 9, clock_, random_);
  writer.TakeMessageNumber();
  writer.PrepareReply(Requester("0", "joe@example.com"));
  EXPECT_TRUE(writer.gateway_mail());
  writer.StartReply("S");
  writer.AppendText("body\r\n");
  writer.FinishReply(EmptyLineFirst::kNo);

  ExpectedHeaderFields fields{"KOBUSERVE", "see@firstline", "S"};
  EXPECT_EQ(dir_.Read("10.MSG"), ExpectedReplyHeader(fields) +
                                     ExpectedKludges(fields, kFirstSerial) +
                                     "To: joe@example.com\r\n\r\n" + "body\r\n" + kTrailer);
}

// A gateway that named whom its replies go to (its "magic name") gets them
// under that name, with the "To: " first line it reads the address from.
TEST_F(ReplyWriterTest, GatewayReplyGoesToTheNameTheGatewayAskedFor) {
  ReplyWriter writer(HostFileSystem(), Settings(), 9, clock_, random_);
  writer.TakeMessageNumber();
  ReplyAddressee addressee = Requester("1", "pat@example.org");
  addressee.reply_to_name = "UUCP";
  writer.PrepareReply(addressee);
  EXPECT_TRUE(writer.gateway_mail());
  writer.StartReply("S");
  writer.AppendText("body\r\n");
  // The break ends the first message with the MORE line and the trailer, then opens the second to
  // the same addressee. Both pages must carry the "To: " line, since each is a message of its own
  // for the gateway.
  writer.PageBreak("S2");
  writer.FinishReply(EmptyLineFirst::kNo);

  ExpectedHeaderFields first{"KOBUSERVE", "UUCP", "S", 2, 250, 99, 1};
  EXPECT_EQ(dir_.Read("10.MSG"), ExpectedReplyHeader(first) + ExpectedKludges(first, kFirstSerial) +
                                     "To: pat@example.org\r\n\r\n" + "body\r\n" +
                                     "\r\n>>MORE>>\r\n" + kTrailer);
  ExpectedHeaderFields second{"KOBUSERVE", "UUCP", "S2", 2, 250, 99, 1};
  EXPECT_EQ(dir_.Read("11.MSG"), ExpectedReplyHeader(second) +
                                     ExpectedKludges(second, kSecondSerial) +
                                     "To: pat@example.org\r\n\r\n" + kTrailer);
}

// A single TakeMessageNumber serves all three pages: each PageBreak moves on to the next number
// itself, giving 42, 43 and 44.
TEST_F(ReplyWriterTest, PageBreaksContinueInNewMessagesWithNewSerials) {
  ReplyWriter writer(HostFileSystem(), Settings(), 41, clock_, random_);
  writer.TakeMessageNumber();
  writer.PrepareReply(Requester("0", "joe@example.com"));
  writer.StartReply("List, Page 1");
  writer.AppendText("one\r\n");
  writer.PageBreak("List, Page 2");
  // A page opened by a break starts its line count at two, before anything is appended. The list
  // test below depends on this start as well.
  EXPECT_EQ(writer.page_line_count(), 2);
  writer.AppendText("two\r\n");
  writer.PageBreak("List, Page 3");
  writer.FinishReply(EmptyLineFirst::kNo);

  auto expected_page = [&](std::string subject, std::string_view serial, std::string body) {
    ExpectedHeaderFields fields{"KOBUSERVE", "see@firstline", subject};
    return ExpectedReplyHeader(fields) + ExpectedKludges(fields, serial) +
           "To: joe@example.com\r\n\r\n" + body;
  };
  EXPECT_EQ(dir_.Read("42.MSG"),
            expected_page("List, Page 1", kFirstSerial, "one\r\n\r\n>>MORE>>\r\n" + kTrailer));
  EXPECT_EQ(dir_.Read("43.MSG"),
            expected_page("List, Page 2", kSecondSerial, "two\r\n\r\n>>MORE>>\r\n" + kTrailer));
  // The fixture's draws make two serials and then begin again, so the third page carries the first
  // serial. Nothing was appended to it, yet it is still written as a complete message.
  EXPECT_EQ(dir_.Read("44.MSG"), expected_page("List, Page 3", kFirstSerial, kTrailer));
}

TEST_F(ReplyWriterTest, NulsInTheTextBecomeBlanksAndOnlyTheTrailerEndsInOne) {
  ReplyWriter writer(HostFileSystem(), Settings(), 9, clock_, random_);
  writer.TakeMessageNumber();
  // The length is passed because a string built from the literal alone would end at the NUL. The
  // 16 bytes are 3 before it, the NUL itself and 12 after it.
  writer.PrepareReply(Requester("0", std::string("joe\0@example.com", 16)));
  writer.StartReply("S");
  writer.AppendText(std::string("ab\0cd\0\r\n", 8));
  writer.PageBreak("S2");
  // A text of one NUL gives one blank, so the only NUL in the text of this page is the one that
  // closes the trailer.
  writer.AppendText(std::string("\0", 1));
  writer.FinishReply(EmptyLineFirst::kNo);

  ExpectedHeaderFields first{"KOBUSERVE", "see@firstline", "S"};
  EXPECT_EQ(dir_.Read("10.MSG"), ExpectedReplyHeader(first) + ExpectedKludges(first, kFirstSerial) +
                                     "To: joe @example.com\r\n\r\n" + "ab cd \r\n" +
                                     "\r\n>>MORE>>\r\n" + kTrailer);
  ExpectedHeaderFields second{"KOBUSERVE", "see@firstline", "S2"};
  EXPECT_EQ(dir_.Read("11.MSG"), ExpectedReplyHeader(second) +
                                     ExpectedKludges(second, kSecondSerial) +
                                     "To: joe @example.com\r\n\r\n" + " " + kTrailer);
}

TEST_F(ReplyWriterTest, EveryControlByteFromOutsideIsAQuestionMark) {
  // Every byte below 128: in the text a NUL is a blank, TAB, CR and LF stay,
  // every other C0 byte and DEL is "?"; in the subject and the names only
  // TAB stays and a NUL ends the field. A line of text or of a response
  // text that begins with the byte (a planted kludge) then begins with "?".
  for (int byte = 0; byte < 128; ++byte) {
    const char c = static_cast<char>(byte);
    const bool control = byte < 32 || byte == 127;
    const char in_text = c == '\0'                                          ? ' '
                         : (control && c != '\t' && c != '\r' && c != '\n') ? '?'
                                                                            : c;
    // A NUL passes unchanged here, and the bytes behind it are still written, which is why the
    // comparisons below find the letters after it. LF shows the difference from the text: it stays
    // a line end there but becomes "?" here.
    const char in_subject = (control && c != '\t' && c != '\0') ? '?' : c;
    // A directory for each byte keeps number 1 free, so each round finds its reply in 1.MSG.
    ScopedTempDir dir;
    ReplyWriterSettings settings = Settings();
    settings.netmail_area = dir.path().string() + "\\";
    ReplyWriter writer(HostFileSystem(), settings, 0, clock_, random_);
    writer.TakeMessageNumber();
    ReplyAddressee addressee = Requester("0");
    addressee.to_name = std::string("KOBU") + c + "SERVE";
    addressee.from_name = std::string("JOHN") + c + "SMITH";
    writer.PrepareReply(addressee);
    writer.StartReply(std::string("S") + c + "T");
    writer.AppendText(std::string(1, c) + "INTL 9:9/9 2:250/101\r\n");
    // The same byte is tried through both ways into the text, since AppendText and
    // WriteResponseText each have to keep a line from starting with a kludge byte.
    writer.WriteResponseText(ResponseText{true, {std::string(1, c) + "MSGID: x"}},
                             ReplyTimeValues{});
    writer.FinishReply(EmptyLineFirst::kNo);

    const std::string file = dir.Read("1.MSG");
    const std::string subject = std::string("S") + in_subject + "T";
    EXPECT_EQ(file.substr(72, subject.size()), subject) << byte;
    // The names the request brought, in the header: as the subject.
    EXPECT_EQ(file.substr(0, 10), std::string("KOBU") + in_subject + "SERVE") << byte;
    EXPECT_EQ(file.substr(36, 10), std::string("JOHN") + in_subject + "SMITH") << byte;
    ExpectedHeaderFields fields{"KOBUSERVE", "JOHN SMITH", "S"};
    // Header and kludges are only measured here, not compared. The writers share the fixture's
    // draws, so the serial differs from round to round, but its length does not.
    const std::size_t body =
        ExpectedReplyHeader(fields).size() + ExpectedKludges(fields, kFirstSerial).size();
    // WriteResponseText drops a leading blank before the NUL becomes one.
    const std::string response_start = byte == ' ' ? "" : std::string(1, in_text);
    EXPECT_EQ(file.substr(body), std::string(1, in_text) + "INTL 9:9/9 2:250/101\r\n" +
                                     response_start + "MSGID: x\r\n" + kTrailer)
        << byte;
  }
}

TEST_F(ReplyWriterTest, ListLinesPassingTheLimitStartTheNextPage) {
  ReplyWriter writer(HostFileSystem(), Settings(), 41, clock_, random_);
  writer.TakeMessageNumber();
  writer.PrepareReply(Requester("0"));
  writer.StartReply("List, Page 1");
  // One line above the list; a page ends when a line makes the count pass 3.
  writer.StartPages(1, 3, [](int page) { return "List, Page " + std::to_string(page); });
  const struct {
    std::string_view line;
    bool new_page;
    int page;
  } kCases[] = {{"a", false, 1}, {"b", false, 1}, {"c", true, 2}, {"d", false, 2}, {"e", true, 3}};
  for (const auto& c : kCases) {
    EXPECT_EQ(writer.AppendListLine(c.line), c.new_page) << c.line;
    EXPECT_EQ(writer.page_number(), c.page) << c.line;
  }
  writer.FinishReply(EmptyLineFirst::kNo);

  auto expected_page = [&](std::string subject, std::string_view serial, std::string body) {
    ExpectedHeaderFields fields{"KOBUSERVE", "JOHN SMITH", subject};
    return ExpectedReplyHeader(fields) + ExpectedKludges(fields, serial) + body;
  };
  const std::string more = "\r\n>>MORE>>\r\n" + kTrailer;
  EXPECT_EQ(dir_.Read("42.MSG"),
            expected_page("List, Page 1", kFirstSerial, "a\r\nb\r\nc\r\n" + more));
  EXPECT_EQ(dir_.Read("43.MSG"), expected_page("List, Page 2", kSecondSerial, "d\r\ne\r\n" + more));
  // The last line passed the limit and so opened page 3, which stays empty. A list that ends
  // exactly at a break leaves a last message with only a trailer.
  EXPECT_EQ(dir_.Read("44.MSG"), expected_page("List, Page 3", kFirstSerial, kTrailer));
}

TEST_F(ReplyWriterTest, NamesAndSubjectAreCutToTheirFields) {
  ReplyWriter writer(HostFileSystem(), Settings(), 0, clock_, random_);
  writer.TakeMessageNumber();
  ReplyAddressee addressee = Requester("0");
  addressee.from_name = std::string(40, 'N');
  // This name fills its field exactly, while the sender's is four bytes too long. Both take all 36
  // bytes, so a full field has no closing NUL and must be read by its width.
  addressee.to_name = std::string(36, 'T');
  writer.PrepareReply(addressee);
  writer.StartReply(std::string(80, 'S'));
  writer.AppendText("");
  writer.FinishReply(EmptyLineFirst::kNo);
  const std::string file = dir_.Read("1.MSG");
  EXPECT_EQ(file.substr(0, 36), std::string(36, 'T'));
  EXPECT_EQ(file.substr(36, 36), std::string(36, 'N'));
  EXPECT_EQ(file.substr(72, 72), std::string(72, 'S'));
  // The date is 19 characters long and its field 20 bytes, so here there is always room for the
  // NUL.
  EXPECT_EQ(file.substr(144, 20), std::string("07 Mar 96  09:05:03") + '\0');
}

TEST_F(ReplyWriterTest, EveryRecordTakesANumberAndExistingFilesArePassedBy) {
  dir_.Write("44.msg", "written by another program");
  ReplyWriter writer(HostFileSystem(), Settings(), 41, clock_, random_);
  // The three calls lead from 41 to 44. That number is taken by a file whose name differs only in
  // case, so the reply goes to 45, and 42 and 43 stay unused.
  writer.TakeMessageNumber();  // a USE: record: no reply
  writer.TakeMessageNumber();
  writer.TakeMessageNumber();
  writer.PrepareReply(Requester());
  writer.StartReply("S");
  writer.FinishReply(EmptyLineFirst::kNo);
  EXPECT_FALSE(dir_.Exists("42.MSG"));
  EXPECT_FALSE(dir_.Exists("43.MSG"));
  EXPECT_EQ(dir_.Read("44.msg"), "written by another program");
  EXPECT_TRUE(dir_.Exists("45.MSG"));
  EXPECT_EQ(writer.highest_message_number(), 45);
}

TEST_F(ReplyWriterTest, ANumberTakenInEitherSpellingIsPassedBy) {
  const struct {
    std::string existing;
    std::string extension;
  } kCases[] = {{"44.MSG", ".MSG"}, {"44.msg", ".MSG"}, {"44.MSG", ".msg"}, {"44.msg", ".msg"}};
  for (const auto& c : kCases) {
    dir_.Write(c.existing, "written by another program");
    ReplyWriter writer(HostFileSystem(), Settings("0", c.extension), 43, clock_, random_);
    writer.TakeMessageNumber();
    writer.PrepareReply(Requester());
    writer.StartReply("S");
    writer.FinishReply(EmptyLineFirst::kNo);
    EXPECT_EQ(dir_.Read(c.existing), "written by another program") << c.existing << c.extension;
    EXPECT_TRUE(dir_.Exists("45" + c.extension)) << c.existing << c.extension;
    EXPECT_EQ(writer.highest_message_number(), 45) << c.existing << c.extension;
    EXPECT_FALSE(dir_.Exists("KOBU_E.$$$")) << c.existing << c.extension;
    // Both files go before the next case; a 45 left behind would push that reply on to 46.
    std::filesystem::remove(dir_.path() / c.existing);
    std::filesystem::remove(dir_.path() / ("45" + c.extension));
  }
}

// Numbers above the scan's listing were free in every spelling: a reply is
// given one without a look for its other spellings, so a file of the other
// spelling made since stands beside it; one of the very name is passed by.
// Neither is ever written over.
TEST_F(ReplyWriterTest, ANumberFreeInTheListingIsGivenWithoutALookForItsOtherSpellings) {
  const struct {
    std::string made_since;
    std::string reply;
  } kCases[] = {{"44.msg", "44.MSG"}, {"44.MSG", "45.MSG"}};
  for (const auto& c : kCases) {
    ReplyWriter writer(HostFileSystem(), Settings(), 43, clock_, random_);
    writer.set_listed_free_above(43);
    // Written after the writer was told of the listing, so it knows nothing of this file. For
    // 44.msg the reply simply takes 44.MSG; for 44.MSG the name itself is occupied and the reply
    // moves on to 45.MSG.
    dir_.Write(c.made_since, "written by another program");
    writer.TakeMessageNumber();
    writer.PrepareReply(Requester());
    writer.StartReply("S");
    writer.FinishReply(EmptyLineFirst::kNo);
    EXPECT_EQ(dir_.Read(c.made_since), "written by another program") << c.made_since;
    // Ends the test when the reply is missing, because the comparison of its contents below would
    // then prove nothing.
    ASSERT_TRUE(dir_.Exists(c.reply)) << c.made_since;
    EXPECT_NE(dir_.Read(c.reply), "written by another program") << c.made_since;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove(entry.path());
    }
  }
}

// A reply is written without a name where the file system makes unnamed
// files, else under the temporary name: either way it appears whole under
// its number or not at all, and nothing else is left.
TEST_F(ReplyWriterTest, AReplyAppearsWholeOrNotAtAllWithOrWithoutUnnamedFiles) {
  using ::kobu::testing::FaultFileSystem;
  using ::kobu::testing::FaultOperation;
  // Each case runs in both modes with the same result. "link denied" thus shows that a reply
  // written under the temporary name also gets its number through a link.
  const struct {
    const char* name;
    FaultOperation kind;
    int error;     // 0: no fault
    int expected;  // the error number of the run, 0 for none
  } kCases[] = {
      {"no fault", FaultOperation::kWrite, 0, 0},
      {"disk full", FaultOperation::kWrite, ENOSPC, kErrorDiskFull},
      {"link denied", FaultOperation::kLink, EACCES, kErrorPermissionDenied},
      {"create denied", FaultOperation::kOpen, EACCES, kErrorPermissionDenied},
  };
  ExpectedHeaderFields fields{"KOBUSERVE", "JOHN SMITH", "S"};
  fields.dest_point = 3;
  const std::string expected_reply =
      ExpectedReplyHeader(fields) + ExpectedKludges(fields, kFirstSerial) + "Text\r\n" + kTrailer;
  for (bool unnamed_files : {true, false}) {
    for (const auto& c : kCases) {
      const std::string trace = std::string(c.name) + (unnamed_files ? ", unnamed" : ", named");
      FaultFileSystem files(HostFileSystem());
      if (!unnamed_files) files.WithoutUnnamedFiles();
      if (c.error != 0) files.FailNth(c.kind, 1, c.error);
      // A new source for each run, so that every reply carries the first serial, with which the
      // expected text was built once before the loops.
      SequenceRandom random(FixtureSerialDraws());
      ReplyWriter writer(files, Settings(), 41, clock_, random);
      writer.TakeMessageNumber();
      writer.PrepareReply(Requester());
      writer.StartReply("S");
      writer.AppendText("Text\r\n");
      int error = 0;
      // Only FinishReply stands inside the try. An error from one of the earlier calls would
      // escape and fail the test, so even a refused open has to show itself here.
      try {
        writer.FinishReply(EmptyLineFirst::kNo);
      } catch (const FatalError& e) {
        error = e.number();
      }
      EXPECT_EQ(error, c.expected) << trace;
      if (c.expected == 0) {
        EXPECT_EQ(dir_.Read("42.MSG"), expected_reply) << trace;
        std::filesystem::remove(dir_.path() / "42.MSG");
      }
      // The writer still exists at this point, so the clearing up after a failure must be done by
      // FinishReply itself and cannot be left to a destructor. A successful reply was removed just
      // above, so anything found here is a leftover.
      EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << trace;
    }
  }
}

TEST_F(ReplyWriterTest, ExtensionFollowsTheNetmailDirectory) {
  ReplyWriter writer(HostFileSystem(), Settings("0", ".msg"), 17, clock_, random_);
  writer.TakeMessageNumber();
  writer.PrepareReply(Requester());
  writer.StartReply("S");
  writer.FinishReply(EmptyLineFirst::kNo);
  EXPECT_TRUE(dir_.Exists("18.msg"));
}

// Taking 32768 is no error in itself; the run ends only when a reply is to be filed under it. The
// calls before the try must therefore pass.
TEST_F(ReplyWriterTest, NumberBeyond32767EndsTheRunWithoutAFile) {
  ReplyWriter writer(HostFileSystem(), Settings(), 32767, clock_, random_);
  writer.TakeMessageNumber();
  writer.PrepareReply(Requester());
  writer.StartReply("S");
  try {
    writer.FinishReply(EmptyLineFirst::kNo);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), kErrorOverflow);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(ReplyWriterTest, AddressOutside16BitsIsAnOverflow) {
  ReplyWriter writer(HostFileSystem(), Settings(), 1, clock_, random_);
  writer.TakeMessageNumber();
  ReplyAddressee addressee = Requester();
  // 40000 would fit an unsigned 16-bit field, but the limit is that of a signed one, 32767. The
  // parts of an address arrive as text, and PrepareReply already refuses the number, before a
  // subject or any text is given.
  addressee.net = "40000";
  try {
    writer.PrepareReply(addressee);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), kErrorOverflow);
  }
}

// The form used in the header: day and time padded with zeros, the English month in three letters,
// the year cut to two digits, and two blanks before the time.
TEST(MessageDateTimeTest, DayMonthYearAndTime) {
  EXPECT_EQ(MessageDateTime({1996, 3, 7, 9, 5, 3}), "07 Mar 96  09:05:03");
  EXPECT_EQ(MessageDateTime({2026, 12, 23, 23, 59, 0}), "23 Dec 26  23:59:00");
}

}  // namespace
}  // namespace kobu
