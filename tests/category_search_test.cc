/*
 * Runs category requests through ProcessRequests and checks which recipes they find and what the
 * sender gets back. Each test builds a RunFixture from the language text, writes a database (one
 * pass leaves it out) and a work file holding one request, then makes the call. Results are read
 * back from the netmail files, the title list in KOBUEWRK.TMP and the console text. The fixture's
 * files must be in place before the call, since the request is answered during it.
 */
#include "processor/category_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/mealmaster_writer.h"
#include "common/text.h"
#include "processor/request_processing.h"
#include "support/run_fixture.h"
#include "support/small_recipe.h"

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
using testing::SmallRecipe;

// The FOUND text opens a successful reply and the FAILED text is the whole body of an unsuccessful
// one, so the replies expected below repeat both word for word.
constexpr std::string_view kLanguage =
    "$---\r\n$KOBUSERVE_USERNAME\r\n$---\r\nKOBUSERVE\r\n"
    "$---\r\n$FOUND\r\n$---\r\nFiled there:\r\n"
    "$---\r\n$FAILED\r\n$---\r\nNothing filed there.\r\n"
    "$---\r\n$YTITLES\r\n$---\r\ny\r\n$---\r\n$YCAT\r\n$---\r\ny\r\n$---\r\n$EOF\r\n$---\r\n";

// Built on the first call and shared as const by the tests. The order matters: expected title
// lists follow it. Pot Roast and Late Filed belong together: an empty category ends the search of
// a recipe, except in first place, so "beef" misses Pot Roast while "soup" still finds Late Filed.
const std::vector<Recipe>& Kitchen() {
  static const std::vector<Recipe> recipes = {
      SmallRecipe("Beef Stew", {"Main dish", "Beef"}),
      SmallRecipe("Lemon Tart", {"Desserts"}),              // read right after a Beef recipe
      SmallRecipe("Pot Roast", {"Main dish", "", "Beef"}),  // Beef after the first empty one
      SmallRecipe("  Salt, Pepper Steak ", {"Grill", "Quick", "Beef"}),
      SmallRecipe("Beef Stew", {"BEEF"}),  // the same title again
      SmallRecipe("Star Cake", {"Cakes*"}),
      SmallRecipe("Nothing Filed", {""}),
      SmallRecipe("Late Filed", {"", "Soup"}),
  };
  return recipes;
}

TEST(CategorySearchTest, FoundTitlesAreListedOncePerRecipe) {
  RunFixture fixture(kLanguage);
  fixture.WriteDatabase(Kitchen());
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 5, "beef ")});
  // With 41 as the number passed in, the reply becomes 42.MSG; the return value is the one request
  // handled.
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 1);

  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG"}));
  // The request "beef " matches without its trailing space, yet the subject keeps it. Titles are
  // joined by ", ", so a comma inside a title turns into "~" here, while the work file keeps it.
  EXPECT_EQ(fixture.Netmail("42.MSG"),
            ExpectedReply(ReplyFields("db: COOKING, beef "), kFirstSerial,
                          "Filed there:\r\nBEEF STEW, SALT~ PEPPER STEAK, BEEF STEW\r\n\r\n"));
  EXPECT_EQ(fixture.dir().Read("KOBUEWRK.TMP"), "BEEF STEW\r\nSALT, PEPPER STEAK\r\nBEEF STEW\r\n");
  EXPECT_NE(fixture.console().text().find("PROCESSING: request for WildCard Category: beef \n"
                                          "Found!  Writing NetMail to ANN COOK\n"),
            std::string::npos)
      << fixture.console().text();
}

// Matching ignores case and outer spaces and accepts part of a category: " dish " finds "Main
// dish". The "*" is an ordinary character, found only in "Cakes*".
TEST(CategorySearchTest, WhichRecipesMatch) {
  const struct {
    std::string_view request;
    std::string_view found;  // the work file
  } kCases[] = {
      {"BEE", "BEEF STEW\r\nSALT, PEPPER STEAK\r\nBEEF STEW\r\n"},
      {" dish ", "BEEF STEW\r\nPOT ROAST\r\n"},
      {"desserts", "LEMON TART\r\n"},
      {"*", "STAR CAKE\r\n"},
      {"soup", "LATE FILED\r\n"},
      {"QUICK BEEF", ""},  // categories are tested one by one
      // An empty request: every recipe with a non-empty category tested.
      {"",
       "BEEF STEW\r\nLEMON TART\r\nPOT ROAST\r\nSALT, PEPPER STEAK\r\nBEEF STEW\r\n"
       "STAR CAKE\r\nLATE FILED\r\n"},
  };
  for (const auto& c : kCases) {
    // A new fixture for each case keeps titles and message numbers of one request out of the next.
    RunFixture fixture(kLanguage);
    fixture.WriteDatabase(Kitchen());
    fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 5, c.request)});
    ProcessRequests(fixture.run(), 41, ".MSG");
    EXPECT_EQ(fixture.dir().Read("KOBUEWRK.TMP"), c.found) << c.request;
  }
}

TEST(CategorySearchTest, ContinuationSubjectsHaveNoDatabasePart) {
  std::vector<Recipe> recipes;
  std::string lines;
  for (int i = 1; i <= 200; ++i) {
    // 12 + 3 + 25 characters make 40, or 42 with the line end. The fixed length lets a range of
    // titles be cut out by arithmetic.
    const std::string title = "SOUP NUMBER " + ThreeDigitText(i) + std::string(25, 'S');  // 40
    recipes.push_back(SmallRecipe(title, {"Soups"}));
    lines += title + "\r\n";
  }
  RunFixture fixture(kLanguage);
  fixture.WriteDatabase(recipes);
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 5, "soup")});
  ProcessRequests(fixture.run(), 41, ".MSG");

  // Cuts titles first to last, counted from 1 and both included. titles(90, 186) starts at 89 * 42
  // = 3738 and takes 97 * 42 = 4074 characters.
  const auto titles = [&](int first, int last) {
    return lines.substr(static_cast<std::size_t>(first - 1) * 42,
                        static_cast<std::size_t>(last - first + 1) * 42);
  };
  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG", "43.MSG", "44.MSG"}));
  EXPECT_EQ(fixture.Netmail("42.MSG"),
            ExpectedReply(ReplyFields("db: COOKING, soup"), kFirstSerial,
                          "Filed there:\r\n" + titles(1, 89) + std::string(kMoreLine)));
  EXPECT_EQ(fixture.Netmail("43.MSG"), ExpectedReply(ReplyFields("soup, Page 2"), kSecondSerial,
                                                     titles(90, 186) + std::string(kMoreLine)));
  // Only the last page ends with an empty line; the earlier ones end with kMoreLine. The serial
  // goes back to the first value on the third message.
  EXPECT_EQ(fixture.Netmail("44.MSG"),
            ExpectedReply(ReplyFields("soup, Page 3"), kFirstSerial, titles(187, 200) + "\r\n"));
}

TEST(CategorySearchTest, NothingFoundSendsTheFailedTextWithoutAnEmptyLine) {
  // A missing database must give the same reply as one without a match.
  for (bool with_database : {true, false}) {
    RunFixture fixture(kLanguage);
    if (with_database) fixture.WriteDatabase(Kitchen());
    fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 5, "Breakfast")});
    ProcessRequests(fixture.run(), 41, ".MSG");
    EXPECT_EQ(fixture.Netmail("42.MSG"), ExpectedReply(ReplyFields("db: COOKING, Breakfast"),
                                                       kFirstSerial, "Nothing filed there.\r\n"))
        << with_database;
    EXPECT_EQ(fixture.dir().Read("KOBUEWRK.TMP"), "") << with_database;
    EXPECT_NE(fixture.console().text().find("Category: Breakfast\n"
                                            "Not Found!  Writing NetMail to ANN COOK\n"),
              std::string::npos)
        << fixture.console().text();
  }
}

TEST(CategorySearchTest, SpinnerCountsEveryRecordAndIsLeftStanding) {
  std::vector<Recipe> recipes(27, SmallRecipe("Toast", {"Breakfast"}));
  RunFixture fixture(kLanguage);
  fixture.console().set_terminal(true);
  fixture.WriteDatabase(recipes);
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 5, "lunch")});
  ProcessRequests(fixture.run(), 41, ".MSG");
  // The counters are read after the run, when all 27 recipes have been passed without a match.
  EXPECT_EQ(fixture.run().progress.glyph_index(), 1);
  EXPECT_EQ(fixture.run().progress.call_counter(), 1);
  // Not cleared: the console line follows the spinner.
  EXPECT_NE(fixture.console().text().find("Scanning: -Not Found!  Writing NetMail to ANN COOK\n"),
            std::string::npos)
      << fixture.console().text();
}

}  // namespace
}  // namespace kobu
