/*
 * Checks title searches from a request down to the column of texts they run on. The first tests
 * write a title index and a work file of requests into a fixture, call ProcessRequests, then
 * compare the netmail, KOBUEWRK.TMP and the console with what is expected. The SearchColumn tests
 * fill a column directly: texts are added, EndGroup closes a group, and Search reports the numbers
 * of matching groups to a callback. The last test joins the two levels, asking DatabaseFiles for
 * matches and comparing them with a direct search of the same column.
 */
#include "processor/title_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "processor/database_files.h"
#include "processor/index_entries.h"
#include "processor/request_processing.h"
#include "support/run_fixture.h"

namespace kobu {
namespace {

using testing::ExpectedHeaderFields;
using testing::ExpectedReply;
using testing::kFirstSerial;
using testing::kMoreLine;
using testing::kSecondSerial;
using testing::RecordLine;
using testing::ReplyFields;
using testing::RunFixture;

// Each name stands between two $--- lines and its text follows. The replies are compared byte for
// byte, so a change to the $FOUND or $FAILED text must be made in the expectations too.
constexpr std::string_view kLanguage =
    "$---\r\n$KOBUSERVE_USERNAME\r\n$---\r\nKOBUSERVE\r\n"
    "$---\r\n$FOUND\r\n$---\r\nHere is what I found:\r\n\r\n"
    "$---\r\n$FAILED\r\n$---\r\nNothing found.\r\n"
    "$---\r\n$YTITLES\r\n$---\r\ny\r\n$---\r\n$YCAT\r\n$---\r\ny\r\n$---\r\n$EOF\r\n$---\r\n";

// Must equal the $FOUND text above, its blank line included.
constexpr std::string_view kFound = "Here is what I found:\r\n\r\n";

// A title of 40 characters.
std::string Title40(int i) { return "APPLE CAKE " + ThreeDigitText(i) + std::string(26, 'Q'); }

// Serves both as index content and as expected output. Each line is 42 bytes: 11 for "APPLE CAKE
// ", 3 digits, 26 times Q and CR LF. Two such titles never share a line of the list, as 40 + 40 is
// over its limit of 70.
std::string TitleLines(int first, int last) {
  std::string lines;
  for (int i = first; i <= last; ++i) lines += Title40(i) + "\r\n";
  return lines;
}

// The pages hold 89, 97 and 14 titles, 200 together. The first has fewer than the second because
// the found text stands only there: 89 lines are 3738 bytes, 97 are 4074.
TEST(TitleSearchTest, TwoHundredTitlesOfFortyCharactersFillThreeMessages) {
  RunFixture fixture(kLanguage);
  fixture.dir().Write("db1/KOBU_Et.CDF", TitleLines(1, 200));
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 4, "apple")});
  // The result counts requests, not messages: one request gives 1 here although three files are
  // written. Their numbers go on from the 41 passed in.
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 1);

  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG", "43.MSG", "44.MSG"}));
  EXPECT_EQ(fixture.Netmail("42.MSG"),
            ExpectedReply(ReplyFields("db: COOKING, apple"), kFirstSerial,
                          std::string(kFound) + TitleLines(1, 89) + std::string(kMoreLine)));
  EXPECT_EQ(fixture.Netmail("43.MSG"),
            ExpectedReply(ReplyFields("db: COOKING, apple, Page 2"), kSecondSerial,
                          TitleLines(90, 186) + std::string(kMoreLine)));
  EXPECT_EQ(fixture.Netmail("44.MSG"), ExpectedReply(ReplyFields("db: COOKING, apple, Page 3"),
                                                     kFirstSerial, TitleLines(187, 200) + "\r\n"));
  // The work file holds all the matches, one to a line, without the found text or the page breaks
  // of the messages.
  EXPECT_EQ(fixture.dir().Read("KOBUEWRK.TMP"), TitleLines(1, 200));
  EXPECT_NE(fixture.console().text().find("PROCESSING: request for Titles containing: apple\n"
                                          "Done!  Writing NetMail\n\nProcessed 1 request(s)"),
            std::string::npos)
      << fixture.console().text();
}

TEST(TitleSearchTest, ListLinesTakeTitlesWhileTheyStayBelowSeventy) {
  RunFixture fixture(kLanguage);
  // The lengths sit at the limit: 30 + 38 = 68 lets d join c, though the finished line with its ",
  // " is 70 long, while 31 + 39 = 70 puts f on a new line.
  const std::string a(30, 'A'), b(30, 'B'), c(30, 'C'), d(38, 'D'), e(31, 'E'), f(39, 'F');
  // The length test counts the line as it stands, ", " included, but not the
  // ", " that would join the next title: 0 + 30, 30 + 30 and 30 + 38 pass,
  // 61 + 30, 70 + 31 and 31 + 39 do not.
  fixture.dir().Write("db1/KOBU_Et.CDF",
                      a + "," + b + "\r\n" + c + "\r\n" + d + "," + e + "\r\n" + f + "\r\n");
  // The empty request matches each of the titles, so the whole index is listed in its order.
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 4, "")});
  ProcessRequests(fixture.run(), 41, ".MSG");
  EXPECT_EQ(fixture.Netmail("42.MSG"),
            ExpectedReply(ReplyFields("db: COOKING, "), kFirstSerial,
                          std::string(kFound) + a + ", " + b + "\r\n" + c + ", " + d + "\r\n" + e +
                              "\r\n" + f + "\r\n\r\n"));
}

// A match is a piece of text inside one entry, with case ignored. Blanks in the middle count, so
// two in the entry do not match one in the request, and a request holding a comma finds nothing
// because commas split entries.
TEST(TitleSearchTest, WhichEntriesMatch) {
  const struct {
    std::string_view index;
    std::string_view request;
    std::string_view found;  // the work file
  } kCases[] = {
      {"APPLE PIE,APPLE TART\r\n", "tart", "APPLE TART\r\n"},
      // The request keeps its blanks; entries lose theirs.
      {"APPLE PIE,PIE CRUST\r\n", "PIE ", "PIE CRUST\r\n"},
      {"APPLE PIE,PIE CRUST\r\n", " PIE", "APPLE PIE\r\n"},
      {" apple pie , Cherry Pie\r\n", "pie", "APPLE PIE\r\nCHERRY PIE\r\n"},
      // An empty request finds every entry that is not empty.
      {"A,,B\r\n\r\nC", "", "A\r\nB\r\nC\r\n"},
      {"\"QUOTED\" PIE,PLAIN\n", "QUOTED\"", "\"QUOTED\" PIE\r\n"},
      {"CHILI  BEANS\r\n", "chili beans", ""},
      {"APPLE PIE\r\n", "APPLE PIE,", ""},
  };
  // A new fixture for each case keeps the index and work file of one from reaching the next.
  for (const auto& c : kCases) {
    RunFixture fixture(kLanguage);
    fixture.dir().Write("db1/KOBU_Et.CDF", c.index);
    fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 4, c.request)});
    ProcessRequests(fixture.run(), 41, ".MSG");
    EXPECT_EQ(fixture.dir().Read("KOBUEWRK.TMP"), c.found) << c.index << "|" << c.request;
  }
}

TEST(TitleSearchTest, NoMatchSendsTheFailedText) {
  RunFixture fixture(kLanguage);
  fixture.dir().Write("db1/KOBU_Et.CDF", "APPLE PIE\r\n");
  // Old content is put there first, so that the empty file expected at the end shows it was
  // cleared even though nothing matched.
  fixture.dir().Write("KOBUEWRK.TMP", "left from an earlier request\r\n");
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 4, "Quiche")});
  ProcessRequests(fixture.run(), 41, ".MSG");
  EXPECT_EQ(fixture.Netmail("42.MSG"), ExpectedReply(ReplyFields("db: COOKING, Quiche"),
                                                     kFirstSerial, "Nothing found.\r\n\r\n"));
  EXPECT_EQ(fixture.dir().Read("KOBUEWRK.TMP"), "");
}

TEST(TitleSearchTest, EmptyTitleIndexIsDeletedAndEveryRequestAsksForMaintenance) {
  RunFixture fixture(kLanguage);
  fixture.dir().Write("db1/KOBU_Et.CDF", "");
  fixture.WriteWorkFile(
      {RecordLine(7, "ANN COOK", 4, "pie"), RecordLine(7, "ANN COOK", 4, "cake")});
  // Both requests count as processed although neither gets a reply.
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 2);
  EXPECT_TRUE(fixture.NetmailFiles().empty());
  EXPECT_FALSE(fixture.dir().Exists("db1/KOBU_Et.CDF"));
  const std::string message = "\n\nERROR - NEED TO RUN MAINTENANCE!\n\n";
  const std::string& console = fixture.console().text();
  // The message must follow each request's own text, so the second request has to report it as
  // well, after the index file is gone.
  EXPECT_NE(console.find("containing: pie" + message), std::string::npos) << console;
  EXPECT_NE(console.find("containing: cake" + message), std::string::npos) << console;
}

// Both rounds expect the same progress counters: the calls are counted without a terminal too, and
// just the drawing is left out.
TEST(TitleSearchTest, SpinnerTurnsOnlyOnATerminal) {
  std::string index;
  for (int i = 0; i < 30; ++i) index += "TITLE " + ThreeDigitText(i) + "\r\n";
  for (bool terminal : {false, true}) {
    RunFixture fixture(kLanguage);
    fixture.console().set_terminal(terminal);
    fixture.dir().Write("db1/KOBU_Et.CDF", index);
    fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 4, "title")});
    ProcessRequests(fixture.run(), 41, ".MSG");
    EXPECT_EQ(fixture.console().text().find("Scanning: -") != std::string::npos, terminal)
        << fixture.console().text();
    // 30 entries: one turn and four calls on, across the request.
    EXPECT_EQ(fixture.run().progress.glyph_index(), 1);
    EXPECT_EQ(fixture.run().progress.call_counter(), 4);
  }
}

TEST(SearchColumnTest, FindsEachGroupOnceInOrderAsTextByTextWould) {
  SearchColumn column;
  // Groups are numbered from 0 as they are closed. The last one holds "BEE" and "F" as separate
  // texts, so "BEE" finds it and "BEEF" must not: a match may not run from one text into the next.
  const std::vector<std::vector<std::string>> groups = {
      {"MAIN DISH", "BEEF"}, {"DESSERTS"}, {"", "BEEF STEW"}, {"BEEF\nX"}, {""}, {"BEE", "F"}};
  for (const auto& texts : groups) {
    for (const std::string& text : texts) column.Add(text);
    column.EndGroup();
  }
  const struct {
    std::string_view needle;
    std::vector<std::size_t> expected;
  } kCases[] = {{"BEEF", {0, 2, 3}},    {"BEE", {0, 2, 3, 5}},
                {"E", {0, 1, 2, 3, 5}}, {"", {0, 1, 2, 3, 5}},  // empty texts are never found
                {"F\nX", {3}},                                  // a needle holding the separator
                {"EF\nBE", {}},         {"BEEF", {0, 2, 3}},
                {"DISH", {0}},          {"Z", {}}};
  // "E" occurs twice in "BEEF", yet group 0 is reported once. Group 4 has just an empty text, so
  // even the empty needle passes it by. "BEEF" is asked twice to show that a search leaves the
  // column unchanged.
  for (const auto& c : kCases) {
    std::vector<std::size_t> found;
    column.Search(c.needle, [&](std::size_t g) {
      found.push_back(g);
      return true;
    });
    EXPECT_EQ(found, c.expected) << c.needle;
  }
  // Returning false ends the search: groups 2 and 3 match as well but are not reported.
  std::vector<std::size_t> first;
  column.Search("BEEF", [&](std::size_t g) {
    first.push_back(g);
    return false;
  });
  EXPECT_EQ(first, (std::vector<std::size_t>{0}));
  EXPECT_EQ(column.group_count(), 6u);
  EXPECT_EQ(column.text_count(), 9u);
  // Texts are numbered through the whole column, not within a group. Groups 0 and 1 hold 2 + 1
  // texts, so group 2 starts at text 3, which is its empty one.
  EXPECT_EQ(column.text(3), "");
  EXPECT_EQ(column.text(4), "BEEF STEW");
  EXPECT_EQ(column.first_text(2), 3u);
}

// Columns whose first groups hold one text each and a later one more or
// none: every group keeps its texts and the searches find them.
TEST(SearchColumnTest, GroupsOfOneTextBeforeOthersKeepTheirTexts) {
  const struct {
    std::vector<std::vector<std::string>> groups;
    std::string_view needle;
    std::vector<std::size_t> expected;
  } kCases[] = {
      {{{"APPLE"}, {"PEAR"}, {"APPLE PIE"}}, "APPLE", {0, 2}},
      {{{"APPLE"}, {"PEAR"}, {"FIG", "APPLE"}, {"APPLE"}}, "APPLE", {0, 2, 3}},
      {{{"APPLE"}, {}, {"APPLE"}}, "APPLE", {0, 2}},
      {{{"PEAR"}, {"FIG"}, {"PEAR", "APPLE", "X"}, {"APPLE"}}, "APPLE", {2, 3}},
      {{{"PEAR"}, {"FIG"}, {"PEAR", "APPLE", "X"}, {"APPLE"}}, "X", {2}},
  };
  for (const auto& c : kCases) {
    SearchColumn column;
    std::size_t texts = 0;
    for (const auto& group : c.groups) {
      for (const std::string& text : group) column.Add(text);
      column.EndGroup();
      texts += group.size();
    }
    // These are ASSERTs because the loop below uses the expected number of groups to index the
    // column.
    ASSERT_EQ(column.group_count(), c.groups.size()) << c.needle;
    ASSERT_EQ(column.text_count(), texts) << c.needle;
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
      std::vector<std::string> held;
      // A group ends where the next begins, so the last group needs first_text(group_count()) to
      // give the end of the column. For APPLE, an empty group and APPLE the starts are 0, 1, 1 and
      // the end is 2.
      for (std::size_t t = column.first_text(g); t < column.first_text(g + 1); ++t) {
        held.emplace_back(column.text(t));
      }
      EXPECT_EQ(held, c.groups[g]) << c.needle << " group " << g;
    }
    std::vector<std::size_t> found;
    column.Search(c.needle, [&](std::size_t g) {
      found.push_back(g);
      return true;
    });
    EXPECT_EQ(found, c.expected) << c.needle;
    const std::string_view needles[] = {c.needle};
    for (std::size_t pieces : {1, 2, 3}) {
      // The groups found must be the same, and in the same order, however many pieces are used.
      // Room for one group beyond those expected lets a wrong extra one show up.
      const std::vector<SearchColumn::NeedleHits> shared =
          column.FindAll(needles, c.expected.size() + 1, false, pieces);
      EXPECT_EQ(shared[0].groups, c.expected) << c.needle << " in " << pieces << " pieces";
      EXPECT_FALSE(shared[0].more) << c.needle;
    }
  }
}

// Each entry is a group of its own, so group numbers are entry numbers. The comma at the line's
// end and the blank line each leave an empty entry, which keeps its place in the numbering.
TEST(SearchColumnTest, IndexEntriesSplitAtCommasTrimAndFold) {
  const SearchColumn entries = IndexEntries("apple pie , Cherry,\r\n\r\nlast");
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < entries.text_count(); ++i) texts.emplace_back(entries.text(i));
  EXPECT_EQ(texts, (std::vector<std::string>{"APPLE PIE", "CHERRY", "", "", "LAST"}));
  EXPECT_EQ(entries.group_count(), 5u);
}

TEST(DatabaseFilesTest, NotedSearchesGiveWhatTheirOwnSearchGives) {
  RunFixture fixture(kLanguage);
  std::string index;
  for (int i = 0; i < 3000; ++i) {
    // Line i gives entries 2i and 2i + 1: TART first, then CAKE for even i or PIE for odd. "PIE 1"
    // is therefore in 1 + 5 + 50 + 500 = 556 entries, from the numbers 1, 11 to 19, 100 to 199 and
    // 1000 to 1999.
    index += "TART " + std::to_string(i) + (i % 2 == 0 ? ",CAKE " : ",PIE ") + std::to_string(i) +
             "\r\n";
  }
  fixture.dir().Write("db1/KOBU_Et.CDF", index);
  DatabaseFiles& files = fixture.run().database_cache.For(fixture.run().selected.directory);
  // The reference search runs on the column `files` itself provides, so the entry numbers of both
  // sides can be compared directly.
  const SearchColumn& entries = *files.TitleEntries();
  auto own_search = [&](std::string_view needle) {
    std::vector<std::size_t> found;
    entries.Search(needle, [&](std::size_t entry) {
      found.push_back(entry);
      return true;
    });
    return found;
  };
  // "TART" finds more entries than a noted search keeps; "PIE 1" some
  // hundreds; "ZZZ" none, noted once and asked twice; "CAKE 7" not noted.
  for (std::string_view text : {"TART", "PIE 1", "PIE 1", "TART", "ZZZ"}) {
    files.PlanSearch(SearchKind::kTitleEntry, std::string(text));
  }
  // The questions come in another order than the plans, with repeats and one that was never
  // planned; none of this may change an answer.
  for (std::string_view text : {"TART", "PIE 1", "CAKE 7", "PIE 1", "TART", "ZZZ", "ZZZ"}) {
    const std::vector<std::size_t> expected = own_search(text);
    // Guards the test itself: were a needle other than "ZZZ" to find nothing, comparing two empty
    // lists would prove little.
    EXPECT_FALSE(expected.empty() && text != "ZZZ") << text;
    EXPECT_EQ(files.TitleEntriesContaining(text), expected) << text;
  }
  EXPECT_EQ(own_search("TART").size(), 3000u);
}

}  // namespace
}  // namespace kobu
