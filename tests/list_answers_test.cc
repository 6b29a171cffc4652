/*
 * Runs ProcessRequests on work files that ask for the title or category list and compares the
 * netmail written with the expected messages byte for byte. A RunFixture holds the language text,
 * the databases and their index files; KOBU_Et.CDF feeds the title list and KOBU_Ec.CDF the
 * category list. The number passed to ProcessRequests is the last one in use, so a run given 41
 * starts its replies at 42. The page arithmetic, the refusals and the treatment of missing, empty
 * and changed indexes all follow from those inputs.
 */
#include "processor/list_answers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/mealmaster_writer.h"
#include "common/text.h"
#include "processor/request_processing.h"
#include "support/host_file_system.h"
#include "support/run_fixture.h"

namespace kobu {
namespace {

using testing::ExpectedHeaderFields;
using testing::ExpectedReply;
using testing::HostFileSystem;
using testing::kFirstSerial;
using testing::kMoreLine;
using testing::kSecondSerial;
using testing::RecordLine;
using testing::ReplyFields;
using testing::RunFixture;

// The granted and the denied texts differ for each list, so a reply shows which way the request
// went. The length of a header block matters as well: its lines count against the first page.
constexpr std::string_view kLanguage =
    "$---\r\n$KOBUSERVE_USERNAME\r\n$---\r\nKOBUSERVE\r\n"
    "$---\r\n$ALLTITLE\r\n$---\r\nAll titles:\r\nsorted by name\r\n-----\r\n"
    "$---\r\n$YTITLES\r\n$---\r\nyes titles\r\n"
    "$---\r\n$NTITLES\r\n$---\r\nTitles are not sent.\r\n"
    "$---\r\n$ALLCAT\r\n$---\r\nAll categories:\r\n"
    "$---\r\n$YCAT\r\n$---\r\nyes cats\r\n"
    "$---\r\n$NCAT\r\n$---\r\nCategories are not sent.\r\n"
    "$---\r\n$EOF\r\n$---\r\n";

// Must repeat the $ALLTITLE block above line for line. Its three lines are why the first page of a
// title list holds 96 index lines here.
constexpr std::string_view kTitleHeader = "All titles:\r\nsorted by name\r\n-----\r\n";

// Index lines "TITLE LINE 001" .. with CR LF.
std::string IndexLines(int first, int last) {
  // The numbers are padded to three digits, so the line for 58 cannot be mistaken for the start of
  // the line for 582.
  std::string lines;
  for (int i = first; i <= last; ++i) lines += "TITLE LINE " + ThreeDigitText(i) + "\r\n";
  return lines;
}

// The database name is fixed, so a test that uses another database writes its subject out in full.
std::string Page(std::string_view request, int page) {
  return std::string(request) + ", database: COOKING, Page " + std::to_string(page);
}

TEST(ListAnswersTest, TitleListOfTwoHundredLinesFillsThreeMessages) {
  RunFixture fixture(kLanguage);
  // 200 lines are split as 96 + 97 + 7, which makes the third page short.
  fixture.dir().Write("db1/KOBU_Et.CDF", IndexLines(1, 200));
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 6, "TITLES")});
  // The return value counts requests, not messages: three messages, one request.
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 1);

  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG", "43.MSG", "44.MSG"}));
  // 99 - 3 index lines on the first page, 97 on the second, the rest on the third.
  EXPECT_EQ(fixture.Netmail("42.MSG"),
            ExpectedReply(ReplyFields(Page("TITLES", 1)), kFirstSerial,
                          std::string(kTitleHeader) + IndexLines(1, 96) + std::string(kMoreLine)));
  EXPECT_EQ(fixture.Netmail("43.MSG"), ExpectedReply(ReplyFields(Page("TITLES", 2)), kSecondSerial,
                                                     IndexLines(97, 193) + std::string(kMoreLine)));
  // The last page has no line announcing more. The serials take turns, so the third message
  // carries the first one again.
  EXPECT_EQ(fixture.Netmail("44.MSG"),
            ExpectedReply(ReplyFields(Page("TITLES", 3)), kFirstSerial, IndexLines(194, 200)));
  // The console shows one dash per message written, here three.
  EXPECT_NE(fixture.console().text().find(
                "PROCESSING: request for TITLE list [granted]\n---\n\nProcessed 1 request(s)"),
            std::string::npos)
      << fixture.console().text();
}

// One list may take a tenth of the message numbers left: with 67 left (the
// first reply is 32701), six pages, the sixth ending with the cut line in
// place of the rest; the request after it still gets its answer.
TEST(ListAnswersTest, AListTakesAtMostATenthOfTheNumbersLeft) {
  RunFixture fixture(kLanguage);
  fixture.dir().Write("db1/KOBU_Et.CDF", IndexLines(1, 1000));
  fixture.dir().Write("db1/KOBU_Ec.CDF", "BEEF\r\n");
  fixture.WriteWorkFile(
      {RecordLine(7, "ANN COOK", 6, "TITLES"), RecordLine(8, "BEN BAKER", 7, "CATEGORIES")});
  // Numbers end at 32767, so 67 are left after 32700, and a tenth of that, rounded down, gives the
  // list six messages: 32701 to 32706. The category reply follows as 32707.
  EXPECT_EQ(ProcessRequests(fixture.run(), 32700, ".MSG"), 2);
  std::vector<std::string> expected;
  for (int number = 32701; number <= 32707; ++number) {
    expected.push_back(std::to_string(number) + ".MSG");
  }
  EXPECT_EQ(fixture.NetmailFiles(), expected);
  // Pages 2 to 5 hold 97 lines each after the 96 of the first.
  const std::string sixth = fixture.Netmail("32706.MSG");
  // The first five pages hold 96 + 4 * 97 = 484 lines, so the sixth starts at 485 and is filled up
  // to 581. The cut line comes after those 97 lines and does not take the place of one.
  const std::string body = IndexLines(485, 581) + std::string(kListCutText) + "\r\n";
  EXPECT_NE(sixth.find(body + "---\r\n"), std::string::npos) << sixth;
  EXPECT_EQ(sixth.find("TITLE LINE 582"), std::string::npos);
  // Nothing follows the cut page, so it must not promise another.
  EXPECT_EQ(sixth.find(">>MORE>>"), std::string::npos);
  EXPECT_NE(fixture.Netmail("32707.MSG").find("All categories:\r\nBEEF\r\n"), std::string::npos);
}

TEST(ListAnswersTest, NinetyFiveLinesFitOneMessageAndNinetySixLeaveAnEmptySecond) {
  {
    RunFixture fixture(kLanguage);
    // One line fewer than the 96 that fit below the header, so the page never fills and no second
    // message is begun.
    fixture.dir().Write("db1/KOBU_Et.CDF", IndexLines(1, 95));
    fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 6, "TITLES")});
    ProcessRequests(fixture.run(), 41, ".MSG");
    EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG"}));
    EXPECT_EQ(fixture.Netmail("42.MSG"),
              ExpectedReply(ReplyFields(Page("TITLES", 1)), kFirstSerial,
                            std::string(kTitleHeader) + IndexLines(1, 95)));
  }
  {
    RunFixture fixture(kLanguage);
    // The 96th line fills the page, and the next message is begun before the end of the index is
    // noticed. The reader gets the line announcing more and then a page without index lines.
    fixture.dir().Write("db1/KOBU_Et.CDF", IndexLines(1, 96));
    fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 6, "TITLES")});
    ProcessRequests(fixture.run(), 41, ".MSG");
    EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG", "43.MSG"}));
    EXPECT_EQ(
        fixture.Netmail("42.MSG"),
        ExpectedReply(ReplyFields(Page("TITLES", 1)), kFirstSerial,
                      std::string(kTitleHeader) + IndexLines(1, 96) + std::string(kMoreLine)));
    EXPECT_EQ(fixture.Netmail("43.MSG"),
              ExpectedReply(ReplyFields(Page("TITLES", 2)), kSecondSerial, ""));
  }
}

TEST(ListAnswersTest, WithoutAHeaderBlockThePageCountStartsAtZero) {
  RunFixture fixture(
      "$---\r\n$KOBUSERVE_USERNAME\r\n$---\r\nKOBUSERVE\r\n$---\r\n$YTITLES\r\n$---\r\ny\r\n"
      "$---\r\n$YCAT\r\n$---\r\ny\r\n$---\r\n$EOF\r\n$---\r\n");
  // With no $ALLTITLE block nothing is taken off the 99, so the first page holds 99 index lines
  // and the hundredth goes to the second.
  fixture.dir().Write("db1/KOBU_Et.CDF", IndexLines(1, 100));
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 6, "TITLES")});
  ProcessRequests(fixture.run(), 41, ".MSG");
  EXPECT_EQ(fixture.Netmail("42.MSG"), ExpectedReply(ReplyFields(Page("TITLES", 1)), kFirstSerial,
                                                     IndexLines(1, 99) + std::string(kMoreLine)));
  EXPECT_EQ(fixture.Netmail("43.MSG"),
            ExpectedReply(ReplyFields(Page("TITLES", 2)), kSecondSerial, IndexLines(100, 100)));
}

TEST(ListAnswersTest, CategoryListEndsWithAnEmptyLineAndSendsLinesUnchanged) {
  RunFixture fixture(kLanguage);
  // A last line without a line end counts; LF-only lines read alike.
  fixture.dir().Write("db1/KOBU_Ec.CDF", "BEEF,DESSERTS,  pies \nSOUP......\r\nVEGETABLES");
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 7, "CATEGORIES")});
  ProcessRequests(fixture.run(), 41, ".MSG");
  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG"}));
  // The second CR LF after VEGETABLES is the empty line that closes a category list; a title list
  // has none.
  EXPECT_EQ(fixture.Netmail("42.MSG"),
            ExpectedReply(ReplyFields(Page("CATEGORIES", 1)), kFirstSerial,
                          "All categories:\r\nBEEF,DESSERTS,  pies \r\nSOUP......\r\n"
                          "VEGETABLES\r\n\r\n"));
  EXPECT_NE(fixture.console().text().find("request for CATEGORY list [granted]\n-\n"),
            std::string::npos)
      << fixture.console().text();
}

TEST(ListAnswersTest, DeniedListsSendTheRefusalText) {
  RunFixture::Database database{"COOKING"};
  database.all_titles = "N";
  database.all_categories = "Yes";  // only exactly "Y" allows the list
  RunFixture fixture(kLanguage, {database});
  // Both indexes exist and have entries, so the refusals can only come from the database settings.
  fixture.dir().Write("db1/KOBU_Et.CDF", IndexLines(1, 3));
  fixture.dir().Write("db1/KOBU_Ec.CDF", "BEEF\r\n");
  fixture.WriteWorkFile(
      {RecordLine(7, "ANN COOK", 6, "TITLES"), RecordLine(7, "ANN COOK", 7, "CATEGORIES")});
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 2);
  // A refusal is sent without the list's header block, but the subject still has the page number
  // of a granted list.
  EXPECT_EQ(fixture.Netmail("42.MSG"), ExpectedReply(ReplyFields(Page("TITLES", 1)), kFirstSerial,
                                                     "Titles are not sent.\r\n"));
  EXPECT_EQ(fixture.Netmail("43.MSG"),
            ExpectedReply(ReplyFields(Page("CATEGORIES", 1)), kSecondSerial,
                          "Categories are not sent.\r\n"));
  const std::string& console = fixture.console().text();
  EXPECT_NE(console.find("PROCESSING: request for TITLE list [denied]\n"), std::string::npos)
      << console;
  EXPECT_NE(console.find("PROCESSING: request for CATEGORY list [denied]\n"), std::string::npos)
      << console;
}

TEST(ListAnswersTest, MissingOrEmptyIndexAsksForMaintenanceAndLeavesNoEmptyFile) {
  RunFixture fixture(kLanguage);
  fixture.dir().Write("db1/KOBU_Et.CDF", "");  // empty: as if missing, and deleted
  // The category index was never written, so the two requests cover both an empty and a missing
  // index.
  fixture.WriteWorkFile(
      {RecordLine(7, "ANN COOK", 6, "TITLES"), RecordLine(7, "ANN COOK", 7, "CATEGORIES")});
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 2);
  // The request counts as granted: the header goes out as usual and the error line stands where
  // the entries would be. The category reply below lacks its closing empty line in this case.
  EXPECT_EQ(
      fixture.Netmail("42.MSG"),
      ExpectedReply(ReplyFields(Page("TITLES", 1)), kFirstSerial,
                    std::string(kTitleHeader) + "ERROR - SYSOP NEEDS TO RUN MAINTENANCE\r\n"));
  EXPECT_EQ(fixture.Netmail("43.MSG"),
            ExpectedReply(ReplyFields(Page("CATEGORIES", 1)), kSecondSerial,
                          "All categories:\r\nERROR - SYSOP NEEDS TO RUN MAINTENANCE\r\n"));
  EXPECT_FALSE(fixture.dir().Exists("db1/KOBU_Et.CDF"));
  EXPECT_FALSE(fixture.dir().Exists("db1/KOBU_Ec.CDF"));
  // On a host that tells letter case apart, a file left behind could be spelled in capitals, so
  // that name is checked too.
  EXPECT_FALSE(fixture.dir().Exists("db1/KOBU_ET.CDF"));
  EXPECT_NE(fixture.console().text().find(
                "request for TITLE list [granted]\n\nERROR - NEED TO RUN MAINTENANCE!\n\n"),
            std::string::npos)
      << fixture.console().text();
}

TEST(ListAnswersTest, AnIndexWithNoEntriesIsNotAMissingIndex) {
  // The maintenance program writes an index with no entries as one empty
  // line with a count of 0: a database of two recipes without categories
  // (or only blank titles). The lists send their text and that line; the
  // searches find nothing.
  std::string language(kLanguage);
  // The new text begins with a separator and ends with a content line, so the "$---" before $EOF
  // now closes $FAILED. $EOF stays last.
  language.insert(
      language.find("$---\r\n$EOF"),
      "$---\r\n$FOUND\r\n$---\r\nFound:\r\n$---\r\n$FAILED\r\n$---\r\nNothing found.\r\n");
  // Codes 7 and 6 ask for the lists, 5 and 4 for searches. The category list shows two empty
  // lines, the one from the index and its own closing line; the title list shows just the one from
  // the index.
  const struct {
    std::string_view index_name;
    int code;
    std::string_view request;
    std::string subject;
    std::string body;
  } kCases[] = {
      {"KOBU_Ec.CDF", 7, "CATEGORIES", Page("CATEGORIES", 1), "All categories:\r\n\r\n\r\n"},
      {"KOBU_Ec.CDF", 5, "main", "db: COOKING, main", "Nothing found.\r\n"},
      {"KOBU_Et.CDF", 6, "TITLES", Page("TITLES", 1), std::string(kTitleHeader) + "\r\n"},
      {"KOBU_Et.CDF", 4, "stew", "db: COOKING, stew", "Nothing found.\r\n\r\n"},
  };
  for (const auto& c : kCases) {
    RunFixture fixture(language, {RunFixture::Database{"COOKING", "0", "0"}});
    Recipe recipe;
    // A recipe of this title is in the database, yet the search for "stew" finds nothing: the
    // search goes by the index and not by the recipes.
    recipe.title = "Stew";
    // One blank category here and no category at all in the other recipe: both ways for a category
    // index to end up without entries.
    recipe.categories = {""};
    recipe.ingredients = {{1.0, "ea", "thing"}};
    Recipe other = recipe;
    other.title = "Soup";
    other.categories = {};
    std::filesystem::create_directories(fixture.dir() / "db1");
    AppendRecipes(HostFileSystem(), fixture.dir() / "db1", {recipe, other});
    fixture.dir().Write("db1/" + std::string(c.index_name), "\r\n");
    fixture.WriteWorkFile({RecordLine(7, "ANN COOK", c.code, c.request)});
    EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 1) << c.request;
    EXPECT_EQ(fixture.Netmail("42.MSG"),
              ExpectedReply(ReplyFields(c.subject), kFirstSerial, c.body))
        << c.request;
    // Two bytes are enough for the index to be kept, while a file of zero bytes is deleted.
    EXPECT_EQ(fixture.dir().Read("db1/" + std::string(c.index_name)), "\r\n") << c.request;
    EXPECT_EQ(fixture.console().text().find("MAINTENANCE"), std::string::npos)
        << c.request << fixture.console().text();
  }
}

TEST(ListAnswersTest, SubjectNamesTheRecordsDatabase) {
  RunFixture fixture(kLanguage, {RunFixture::Database{"COOKING"}, RunFixture::Database{"BAKING"}});
  // A lower-case index name is found as well.
  fixture.dir().Write("db2/kobu_et.cdf", "BREAD\r\n");
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 2, "BAKING", "002"),
                         RecordLine(7, "ANN COOK", 6, "TITLES", "002")});
  ProcessRequests(fixture.run(), 41, ".MSG");
  // The first record leaves no message behind, so there is no 42.MSG. The list reply gets number
  // 43 and still carries the first serial, so serials count the messages written and not the
  // numbers.
  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"43.MSG"}));
  EXPECT_EQ(fixture.Netmail("43.MSG"),
            ExpectedReply(ReplyFields("TITLES, database: BAKING, Page 1"), kFirstSerial,
                          std::string(kTitleHeader) + "BREAD\r\n"));
}

TEST(ListAnswersTest, AnIndexFileIsReadOncePerRun) {
  RunFixture fixture(kLanguage);
  fixture.dir().Write("db1/KOBU_Et.CDF", "FIRST\r\n");
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 6, "TITLES")});
  ProcessRequests(fixture.run(), 41, ".MSG");
  fixture.dir().Write("db1/KOBU_Et.CDF", "CHANGED\r\n");
  // The same run object and the same work file are used again, so the request is answered a second
  // time, now as 43.MSG. It still lists FIRST: the index text is kept with the run, and a change
  // on disk is not seen until a new run.
  ProcessRequests(fixture.run(), 42, ".MSG");
  EXPECT_EQ(fixture.Netmail("43.MSG"), ExpectedReply(ReplyFields(Page("TITLES", 1)), kSecondSerial,
                                                     std::string(kTitleHeader) + "FIRST\r\n"));
}

}  // namespace
}  // namespace kobu
