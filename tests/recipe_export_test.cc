/*
 * Checks how a stored recipe becomes Meal-Master text, first piece by piece and then through whole
 * GET: runs. The earlier tests call the text functions directly, from a single quantity up to the
 * text of the work file. The later ones write databases and a file of request lines into a
 * RunFixture, call ProcessRequests on its run, and then look at the reply messages, the console
 * text and the export left in KOBUEWRK.TMP. Databases and request lines must be in place before
 * ProcessRequests, and a run keeps an index it has read for later calls.
 */
#include "processor/recipe_export.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/continued_recipe.h"
#include "common/mealmaster_export.h"
#include "common/mealmaster_writer.h"
#include "processor/request_processing.h"
#include "support/host_file_system.h"
#include "support/run_fixture.h"
#include "support/small_recipe.h"

namespace kobu {
namespace {

using testing::ExpectedHeaderFields;
using testing::ExpectedReply;
using testing::HostFileSystem;
using testing::kFirstSerial;
using testing::kSecondSerial;
using testing::RecordLine;
using testing::RunFixture;
using testing::SmallRecipe;

// Quantities are single-precision values, as the database holds them.
double Single(float value) { return static_cast<double>(value); }

// The whole part and the fraction are shown separately. The fraction is cut to a point and three
// digits, and a known key found in these gives a common fraction: 0.55 becomes ".550", which holds
// ".5" and shows as 1/2, while ".600" holds no key and stays decimal. The whole part is the floor,
// so -0.5 is -1 plus .5. A quantity of zero gives one blank, not an empty text.
TEST(RecipeExportTest, QuantityTexts) {
  const struct {
    double quantity;
    std::string_view expected;
  } kCases[] = {
      {Single(2.0f), "2"},
      {Single(1.5f), "1 1/2"},
      {Single(0.25f), "  1/4"},
      {Single(1.2f), "1.200"},  // 1.2000000476837158
      {Single(0.0f), " "},
      {Single(30000.0f), "30000"},
      {Single(12345.5f), "12345 1/2"},
      {Single(0.75f), "  3/4"},
      {Single(0.66f), "  2/3"},  // .6600000262260437
      {Single(0.3f), " .300"},   // .3000000119209290
      {Single(1.0f / 3.0f), "  1/3"},
      {Single(0.125f), "  1/8"},
      {Single(0.0625f), "  1/16"},
      {Single(0.375f), "  3/8"},
      {Single(1.0f / 6.0f), "  1/6"},
      {Single(1.0f / 7.0f), "  1/7"},
      {Single(1.0f / 9.0f), "  1/9"},
      {Single(1.0f / 24.0f), "  1/32"},  // .0416... holds the key ".041"
      {Single(0.03125f), " .031"},       // no key occurs in ".031"
      {Single(0.55f), "  1/2"},          // ".550" holds ".5"
      {Single(0.6f), " .600"},
      {Single(0.05f), " .050"},
      {Single(3.1f), "3.099"},    // 3.0999999046325684
      {Single(-0.5f), "-1 1/2"},  // floor(-0.5) is -1
      {Single(-2.0f), "-2"},
      {-0.0, " "},
      // Below 0.01 the four characters come from the plain decimal text.
      {Single(0.001f), " .001"},
      {Single(0.00001f), " "},    // ".000" has the value 0
      {Single(2.004f), "2.003"},  // 2.0039999485015869: cut, not rounded
      {Single(130000.5f), "130000 1/2"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(QuantityText(c.quantity), c.expected) << c.quantity;
  }
}

// The sixteen digits count from the first one that is not zero: .001000000047497451 has two zeros
// and then sixteen digits. Trailing zeros are dropped, and zero itself is "0" without a point. An
// exponent would spoil QuantityText, which takes the first four characters of a fraction as they
// stand.
TEST(RecipeExportTest, FractionDecimalTextHasSixteenDigitsAndNoExponent) {
  const struct {
    double fraction;
    std::string_view expected;
  } kCases[] = {
      {0.0, "0"},
      {0.5, ".5"},
      {0.25, ".25"},
      {0.0625, ".0625"},
      {Single(1.0f / 3.0f), ".3333333432674408"},
      {Single(0.001f), ".001000000047497451"},
      {Single(1.00001f) - 1.0, ".00001001358032226562"},
      {0.00000095367431640625, ".00000095367431640625"},  // 2^-20
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FractionDecimalText(c.fraction), c.expected) << c.fraction;
  }
}

// The quantity takes seven columns, set to the right, then come a blank, the unit, a blank and the
// text. A longer quantity keeps its last seven characters: "12345 1/2" shows as "345 1/2". A line
// that holds "30000" anywhere becomes a heading, even when the digits come from the text, as in
// "30000 grains of rice" with a quantity of 1.
TEST(RecipeExportTest, IngredientLines) {
  const struct {
    Ingredient ingredient;
    std::string_view expected;
  } kCases[] = {
      {{Single(2.0f), "ts", "salt"}, "      2 ts salt"},
      {{Single(1.5f), "c ", "flour, sifted"}, "  1 1/2 c  flour, sifted"},
      {{Single(12345.5f), "g ", "water"}, "345 1/2 g  water"},
      {{0.0, "  ", "-finely chopped"}, "           -finely chopped"},
      {{Single(30000.0f), "  ", "SAUCE"}, "-----SAUCE=============================="},
      {{Single(30000.0f), "  ", "FILLING"}, "-----FILLING============================"},
      {{Single(1.0f), "  ", "30000 grains of rice"}, "-----30000 grains of rice==============="},
      {{Single(30000.0f), "  ", "A HEADING TEXT OF TWENTY-EIGHT"},
       "-----A HEADING TEXT OF TWENTY-EIGHT====="},
      {{Single(130000.5f), "ml", "milk"}, "000 1/2 ml milk"},  // the 7 shown hold no "30000"
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IngredientLine(c.ingredient), c.expected) << c.ingredient.text;
  }
  EXPECT_EQ(HeadingLine("SAUCE").size(), 40u);
  // A heading is always 40 wide: five dashes and the five letters of "SAUCE" leave 30 equal signs.
  // A text over 35 characters is cut, as the next check shows.
  EXPECT_EQ(HeadingLine("SAUCE"), "-----SAUCE" + std::string(30, '='));
  EXPECT_EQ(HeadingLine(std::string(40, 'x')), "-----" + std::string(35, 'x'));
}

Recipe ApplePie() {
  Recipe recipe;
  // The blanks after the title, the empty direction and the indented one are there to show that
  // the export keeps them; only the letter case of the title changes.
  recipe.title = "Apple Pie  ";
  recipe.categories = {"Desserts", "Pies"};
  recipe.yield = 8;
  recipe.yield_unit = "Servings";
  recipe.ingredients = {{Single(2.0f), "c ", "flour"},
                        {Single(30000.0f), "  ", "FILLING"},
                        {Single(0.75f), "c ", "sugar"}};
  recipe.directions = {"Mix the flour.", "", "  Bake for 45 minutes."};
  return recipe;
}

// The lines that set off the ingredients are "\r\n" elements, while an empty direction stays an
// empty string. The two look the same only once ExportWorkFileText has written them.
TEST(RecipeExportTest, ExportLinesOfARecipe) {
  const std::vector<std::string> expected = {
      "----- Meal-Master(tm) format via KOBU_E 1.00 - FidoNet recipe robot",
      " ",
      "    Title: APPLE PIE  ",
      "Categories: Desserts, Pies",
      "    Yield: 8 Servings",
      "\r\n",
      "      2 c  flour",
      "-----FILLING============================",
      "    3/4 c  sugar",
      "\r\n",
      "Mix the flour.",
      "",
      "  Bake for 45 minutes.",
  };
  EXPECT_EQ(ExportLines(ApplePie()), expected);
}

// The place before the yield number is a blank or the minus sign, so 4 gives "Yield: 4" and -1
// gives "Yield:-1". The blank before the unit stays even when the unit is empty. Categories are
// joined as they are, so an empty first one leaves ", Beef".
TEST(RecipeExportTest, CategoriesAndYieldLines) {
  const struct {
    std::vector<std::string> categories;
    int yield;
    std::string_view unit;
    std::string_view categories_line;
    std::string_view yield_line;
  } kCases[] = {
      // The reader gives category 1 and those up to the first empty one.
      {{"Main dish"}, 4, "Servings", "Categories: Main dish", "    Yield: 4 Servings"},
      {{"", "Beef"}, 0, "", "Categories: , Beef", "    Yield: 0 "},
      {{""}, -1, "Pints", "Categories: ", "    Yield:-1 Pints"},
      {{"a", "b", "c", "d", "e"}, 32767, "x", "Categories: a, b, c, d, e", "    Yield: 32767 x"},
      {{"Soup"}, -32768, "Bowls", "Categories: Soup", "    Yield:-32768 Bowls"},
  };
  for (const auto& c : kCases) {
    Recipe recipe;
    recipe.title = "t";
    recipe.categories = c.categories;
    recipe.yield = c.yield;
    recipe.yield_unit = std::string(c.unit);
    const std::vector<std::string> lines = ExportLines(recipe);
    // With no ingredients and no directions, seven lines remain: header, blank line, title,
    // categories, yield and the two separators. The assertion also guards the indexing below.
    ASSERT_EQ(lines.size(), 7u) << c.categories_line;
    EXPECT_EQ(lines[3], c.categories_line);
    EXPECT_EQ(lines[4], c.yield_line);
  }
}

// An element that is already "\r\n" must not get a second line end, so it and the empty string
// each give one empty line. With the gateway prefix, every line starts with a semicolon, the empty
// ones and the two closing lines included. The date is month, day and year with leading zeros; the
// time is not shown.
TEST(RecipeExportTest, WorkFileTextEndsWithTheViaLineAndMmmmm) {
  const LocalDateTime today{1996, 3, 7, 9, 5, 3};
  const std::vector<std::string> lines = {"first", "\r\n", "", "last"};
  EXPECT_EQ(ExportWorkFileText(lines, GatewayPrefix::kNo, today),
            "first\r\n\r\n\r\nlast\r\nVia: KOBU_E , 03-07-1996\r\nMMMMM\r\n");
  EXPECT_EQ(ExportWorkFileText(lines, GatewayPrefix::kYes, today),
            ";first\r\n;\r\n;\r\n;last\r\n;Via: KOBU_E , 03-07-1996\r\n;MMMMM\r\n");
}

// --- GET: answers ------------------------------------------------------------

constexpr std::string_view kLanguage =
    "$---\r\n$KOBUSERVE_USERNAME\r\n$---\r\nKOBUSERVE\r\n"
    "$---\r\n$FOUND\r\n$---\r\nHere is your recipe:\r\n"
    "$---\r\n$FAILED\r\n$---\r\nNo such recipe.\r\n"
    "$---\r\n$YTITLES\r\n$---\r\ny\r\n$---\r\n$YCAT\r\n$---\r\ny\r\n$---\r\n$EOF\r\n$---\r\n";

// Unlike ApplePie, the title has blanks on both sides, which the search ignores and the export
// keeps, and the last quantity is too long for its seven columns.
Recipe StoredApplePie() {
  Recipe recipe;
  recipe.title = "  Apple Pie  ";
  recipe.categories = {"Desserts", "Pies"};
  recipe.yield = 8;
  recipe.yield_unit = "Servings";
  recipe.ingredients = {{Single(2.0f), "c ", "flour"},
                        {Single(30000.0f), "  ", "FILLING"},
                        {Single(0.75f), "c ", "sugar"},
                        {Single(12345.5f), "g ", "apples"}};
  recipe.directions = {"Mix the flour.", "", "Bake for 45 minutes."};
  return recipe;
}

// The export of StoredApplePie, each line after `prefix`.
std::string ApplePieExport(std::string_view prefix) {
  // These are the lines as they stand in the file, so the separators appear as empty strings here
  // and get their line end, like the others, in the loop below.
  const std::vector<std::string_view> lines = {
      "----- Meal-Master(tm) format via KOBU_E 1.00 - FidoNet recipe robot",
      " ",
      "    Title:   APPLE PIE  ",
      "Categories: Desserts, Pies",
      "    Yield: 8 Servings",
      "",
      "      2 c  flour",
      "-----FILLING============================",
      "    3/4 c  sugar",
      "345 1/2 g  apples",
      "",
      "Mix the flour.",
      "",
      "Bake for 45 minutes.",
      "Via: KOBU_E , 03-07-1996",
      "MMMMM",
  };
  std::string text;
  for (std::string_view line : lines) text += std::string(prefix) + std::string(line) + "\r\n";
  return text;
}

TEST(SendRecipeTest, FoundRecipeIsExportedIntoTheReply) {
  RunFixture fixture(kLanguage);
  // "Apple Pie Deluxe" also contains the wanted text but comes later and is not equal to it, so it
  // must not be sent.
  fixture.WriteDatabase(
      {SmallRecipe("Green Salad"), StoredApplePie(), SmallRecipe("Apple Pie Deluxe")});
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 3, "  apple PIE ")});
  // 41 is the last message number in use, so the first reply becomes 42.MSG.
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 1);

  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG"}));
  // The subject repeats the request as it was typed, with its blanks and letter case; folding and
  // trimming serve the search alone.
  ExpectedHeaderFields fields{"KOBUSERVE", "ANN COOK", "db: COOKING,   apple PIE "};
  EXPECT_EQ(fixture.Netmail("42.MSG"),
            ExpectedReply(fields, kFirstSerial,
                          "Here is your recipe:\r\n" + ApplePieExport("") + "\r\n"));
  // The work file stays behind after the run and holds the export alone, without the greeting and
  // the closing empty line of the reply.
  EXPECT_EQ(fixture.dir().Read("KOBUEWRK.TMP"), ApplePieExport(""));
  EXPECT_NE(fixture.console().text().find("PROCESSING: request for Title:   apple PIE \n"
                                          "Found!  Writing NetMail to ANN COOK\n"),
            std::string::npos)
      << fixture.console().text();
}

TEST(SendRecipeTest, ARecipeLongerThanARecordIsSentWhole) {
  // 18 ingredients and 112 direction lines: three records' worth with a
  // title that fills its field, so the continuation marks cut it.
  Recipe whole = SmallRecipe(std::string(55, 'L') + " STEW", {"Stews"});
  for (int i = 1; i <= 18; ++i)
    whole.ingredients.push_back({1.0, "c ", "item " + std::to_string(i)});
  for (int i = 1; i <= 112; ++i) whole.directions.push_back("Step line " + std::to_string(i) + ".");
  std::vector<Recipe> records = SplitIntoRecords(whole);
  ASSERT_EQ(records.size(), 2u);
  records.insert(records.begin(), SmallRecipe("Before"));
  records.push_back(
      SmallRecipe(ContinuedTitle(whole.title, 3)));  // not next in line: another recipe
  RunFixture fixture(kLanguage);
  fixture.WriteDatabase(records);
  // The request is the end of the 60-character title, so the recipe is found as a title that
  // contains the text, not as an equal one.
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 3, "l stew")});
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 1);
  const std::string reply = fixture.Netmail("42.MSG");
  // The position is carried from one search to the next and on into the directions, so the lines
  // must also appear in order. It stays at the start of a match, because neighbouring step lines
  // share a CR LF that the next search needs. The CR LF at the end keeps "item 1" from matching
  // "item 10".
  std::size_t at = 0;
  for (int i = 1; i <= 18; ++i) {
    at = reply.find("      1 c  item " + std::to_string(i) + "\r\n", at);
    ASSERT_NE(at, std::string::npos) << i;
  }
  for (int i = 1; i <= 112; ++i) {
    at = reply.find("\r\nStep line " + std::to_string(i) + ".\r\n", at);
    ASSERT_NE(at, std::string::npos) << i;
  }
  // The joined recipe must carry the plain title; a continuation mark here would mean that the
  // title of a later record got into the reply.
  EXPECT_EQ(reply.find(" (2)"), std::string::npos);
  EXPECT_EQ(reply.find(" (3)"), std::string::npos);
}

// For a request from UUCP the header names "see@firstline" and the real address goes into a "To:"
// line at the top of the text. Only the exported lines get the semicolon, not the notice or the
// greeting.
TEST(SendRecipeTest, GatewayMailPrefixesEveryExportedLineWithASemicolon) {
  RunFixture fixture(kLanguage);
  fixture.WriteDatabase({StoredApplePie()});
  fixture.WriteWorkFile({RecordLine(7, "UUCP", 3, "apple pie", "001", "joe@example.com")});
  ProcessRequests(fixture.run(), 41, ".MSG");

  ExpectedHeaderFields fields{"KOBUSERVE", "see@firstline", "db: COOKING, apple pie"};
  EXPECT_EQ(fixture.Netmail("42.MSG"),
            ExpectedReply(fields, kFirstSerial,
                          "To: joe@example.com\r\n\r\n"
                          "To preserve MM spacing in Internet Email, every line is prefixed by a "
                          "semicolon.\r\n\r\n"
                          "Here is your recipe:\r\n" +
                              ApplePieExport(";") + "\r\n"));
  EXPECT_EQ(fixture.dir().Read("KOBUEWRK.TMP"), ApplePieExport(";"));
  EXPECT_NE(fixture.console().text().find("Found!  Writing NetMail to UUCP\n"), std::string::npos)
      << fixture.console().text();
}

TEST(SendRecipeTest, NotFoundReplyAndNoWorkFile) {
  RunFixture fixture(kLanguage);
  fixture.WriteDatabase({StoredApplePie()});
  // An export left from before must be gone when nothing is found, or it could be taken for the
  // result of this request. ExportedHead relies on this: to it, no work file means no recipe
  // found.
  fixture.dir().Write("KOBUEWRK.TMP", "an earlier export\r\n");
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 3, "Quiche")});
  ProcessRequests(fixture.run(), 41, ".MSG");
  ExpectedHeaderFields fields{"KOBUSERVE", "ANN COOK", "Can't Find: Quiche"};
  EXPECT_EQ(fixture.Netmail("42.MSG"), ExpectedReply(fields, kFirstSerial, "No such recipe.\r\n"));
  EXPECT_FALSE(fixture.dir().Exists("KOBUEWRK.TMP"));
  EXPECT_NE(fixture.console().text().find("request for Title: Quiche\n"
                                          "Not Found!  Writing NetMail to ANN COOK\n"),
            std::string::npos)
      << fixture.console().text();
}

// The title and categories lines of what GET: exports, or nothing.
std::optional<std::string> ExportedHead(const std::vector<Recipe>& recipes,
                                        std::string_view request) {
  RunFixture fixture(kLanguage);
  fixture.WriteDatabase(recipes);
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 3, request)});
  ProcessRequests(fixture.run(), 41, ".MSG");
  if (!fixture.dir().Exists("KOBUEWRK.TMP")) return std::nullopt;
  const std::string text = fixture.dir().Read("KOBUEWRK.TMP");
  const std::size_t title = text.find("    Title: ");
  const std::size_t yield = text.find("\r\n    Yield:");
  // 11 is the length of "    Title: ". The result starts at the title itself and ends before the
  // line break ahead of the yield, for example "APPLE PIE\r\nCategories: First".
  return text.substr(title + 11, yield - title - 11);
}

// An equal title anywhere in the database comes before one that only contains the text. For "bean
// dip", the first record contains it, but the second equals it once folded and trimmed and is
// exported, with its own blanks still around the title.
TEST(SendRecipeTest, WhichRecipeIsExported) {
  const struct {
    std::vector<Recipe> recipes;
    std::string_view request;
    std::optional<std::string> head;  // title, CR LF, categories line
  } kCases[] = {
      // The first match in record order wins.
      {{SmallRecipe("Apple Pie", {"First"}), SmallRecipe("APPLE PIE", {"Second"})},
       "apple pie",
       "APPLE PIE\r\nCategories: First"},
      // Without an equal title, the first title that contains the text.
      {{SmallRecipe("Apple Crumble"), SmallRecipe("Mom's Apple Pie", {"Pies"})},
       "APPLE PIE",
       "MOM'S APPLE PIE\r\nCategories: Pies"},
      // An equal title (folded and trimmed) wins over an earlier containing one.
      {{SmallRecipe("Apple Crumble"), SmallRecipe("Mom's Apple Pie", {"Pies"}),
        SmallRecipe("Apple Pie")},
       "APPLE PIE",
       "APPLE PIE\r\nCategories: Misc"},
      {{SmallRecipe("Bean Dip a la Dr. Pepper"), SmallRecipe("  Bean Dip ", {"Dips"})},
       "bean dip",
       "  BEAN DIP \r\nCategories: Dips"},
      // Of two equal titles after a containing one, the first.
      {{SmallRecipe("Appetizer Cheese Ball"), SmallRecipe("Cheese Ball", {"First"}),
        SmallRecipe("CHEESE BALL", {"Second"})},
       "  Cheese ball",
       "CHEESE BALL\r\nCategories: First"},
      // An equal title in another letter case, between containing ones.
      {{SmallRecipe("Salsa Verde Dip"), SmallRecipe("salsa verde", {"Sauces"}),
        SmallRecipe("Salsa Verde II")},
       "SALSA VERDE",
       "SALSA VERDE\r\nCategories: Sauces"},
      // An empty wanted text equals no title: a blank title is not taken.
      {{SmallRecipe("Rye Bread"), SmallRecipe("  ")}, "   ", "RYE BREAD\r\nCategories: Misc"},
      // Blanks around both are ignored, inner blanks are not.
      {{SmallRecipe("Chili  Beans"), SmallRecipe("Chili Beans Supreme")},
       "chili beans",
       "CHILI BEANS SUPREME\r\nCategories: Misc"},
      {{SmallRecipe("Chili Beans")}, "chili  beans", std::nullopt},
      {{SmallRecipe("   Bread   ")}, "  BREAD  ", "   BREAD   \r\nCategories: Misc"},
      // An empty request takes the first title that is not blank.
      {{SmallRecipe("   "), SmallRecipe("Bread")}, "", "BREAD\r\nCategories: Misc"},
      {{SmallRecipe(""), SmallRecipe("  ")}, "", std::nullopt},
      // Categories up to the first empty one; an empty first one is shown.
      {{SmallRecipe("Stew", {"Main dish", "", "Beef"})}, "stew", "STEW\r\nCategories: Main dish"},
      {{SmallRecipe("Stew", {"", "Beef"})}, "stew", "STEW\r\nCategories: , Beef"},
      {{}, "stew", std::nullopt},
  };
  for (const auto& c : kCases) {
    // An absent value equals only another absent value, so a request that finds nothing cannot
    // pass for one that exported an empty title.
    EXPECT_EQ(ExportedHead(c.recipes, c.request), c.head) << c.request;
  }
}

TEST(SendRecipeTest, RequestsOfARunAreAnsweredFromTheDatabaseEachOneUses) {
  // The searches of a run are made ahead in one pass per database; each
  // request still gets the answer of the database selected when it comes.
  RunFixture fixture(kLanguage, {RunFixture::Database{"COOKING"}, RunFixture::Database{"BAKING"}});
  fixture.WriteDatabase({SmallRecipe("Apple Pie"), SmallRecipe("Rye Bread")});
  fixture.WriteDatabase(
      {SmallRecipe("Apple Strudel"), SmallRecipe("Rye Bread Deluxe"), SmallRecipe("Rye")}, "db2");
  fixture.WriteWorkFile(
      {RecordLine(7, "ANN COOK", 3, "apple"), RecordLine(7, "ANN COOK", 2, "BAKING", "002"),
       RecordLine(7, "ANN COOK", 3, "apple", "002"), RecordLine(7, "ANN COOK", 3, "rye", "002"),
       RecordLine(8, "BOB BAKER", 3, "rye bread", "002"),
       RecordLine(8, "BOB BAKER", 2, "COOKING", "001"), RecordLine(8, "BOB BAKER", 3, "rye", "001"),
       RecordLine(8, "BOB BAKER", 3, "Apple", "001")});
  // The result counts the requests handled, not the replies: the two that select a database are
  // among the eight.
  EXPECT_EQ(ProcessRequests(fixture.run(), 41, ".MSG"), 8);
  const struct {
    std::string_view file;
    std::string_view subject;
    std::string_view title;
  } kCases[] = {
      {"42.MSG", "db: COOKING, apple", "APPLE PIE"},
      {"44.MSG", "db: BAKING, apple", "APPLE STRUDEL"},
      {"45.MSG", "db: BAKING, rye", "RYE"},  // the equal title
      {"46.MSG", "db: BAKING, rye bread", "RYE BREAD DELUXE"},
      {"48.MSG", "db: COOKING, rye", "RYE BREAD"},
      {"49.MSG", "db: COOKING, Apple", "APPLE PIE"},
  };
  // Selecting a database writes no reply here but still uses up a message number, hence the gaps
  // at 43 and 47.
  EXPECT_EQ(fixture.NetmailFiles(),
            (std::vector<std::string>{"42.MSG", "44.MSG", "45.MSG", "46.MSG", "48.MSG", "49.MSG"}));
  for (const auto& c : kCases) {
    const std::string reply = fixture.Netmail(c.file);
    // In a stored FidoNet message the subject starts at byte 72, after two name fields of 36 bytes
    // each. The closing zero byte is compared as well, so "db: BAKING, rye bread" cannot pass for
    // "db: BAKING, rye".
    EXPECT_EQ(reply.substr(72, c.subject.size() + 1), std::string(c.subject) + '\0') << c.file;
    // The line end after the title matters in the same way: without it "RYE" would also match "RYE
    // BREAD DELUXE".
    EXPECT_NE(reply.find("    Title: " + std::string(c.title) + "\r\n"), std::string::npos)
        << c.file;
  }
}

TEST(SendRecipeTest, MissingOrRecipelessIndexFindsNothing) {
  for (bool first_record_only : {false, true}) {
    RunFixture fixture(kLanguage);
    if (first_record_only) fixture.dir().Write("db1/INDEX.MME", std::string(634, '\0'));
    // An empty request would take any title that is not blank, so finding nothing shows that there
    // was no recipe at all, not merely no match.
    fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 3, "")});
    ProcessRequests(fixture.run(), 41, ".MSG");
    ExpectedHeaderFields fields{"KOBUSERVE", "ANN COOK", "Can't Find: "};
    EXPECT_EQ(fixture.Netmail("42.MSG"), ExpectedReply(fields, kFirstSerial, "No such recipe.\r\n"))
        << first_record_only;
  }
}

TEST(SendRecipeTest, TheIndexIsReadOncePerRunAndPerDatabase) {
  RunFixture fixture(kLanguage, {RunFixture::Database{"COOKING"}, RunFixture::Database{"BAKING"}});
  fixture.WriteDatabase({SmallRecipe("Apple Pie")});
  fixture.WriteDatabase({SmallRecipe("Rye Bread")}, "db2");
  fixture.WriteWorkFile({RecordLine(7, "ANN COOK", 3, "pie")});
  // This first call makes the run read the index of db1; the second call below uses the same run
  // and so the same titles.
  ProcessRequests(fixture.run(), 41, ".MSG");
  // A recipe added during the run is not seen; the other database is read
  // when a USE: selects it.
  AppendRecipes(HostFileSystem(), fixture.dir() / "db1", {SmallRecipe("Cherry Pie")});
  fixture.WriteWorkFile({RecordLine(8, "ANN COOK", 3, "cherry"),
                         RecordLine(8, "ANN COOK", 2, "BAKING", "002"),
                         RecordLine(8, "ANN COOK", 3, "rye", "002")});
  ProcessRequests(fixture.run(), 42, ".MSG");
  // 42.MSG is from the first call. The second starts after 42, and its request for the other
  // database takes 44 without a reply.
  EXPECT_EQ(fixture.NetmailFiles(), (std::vector<std::string>{"42.MSG", "43.MSG", "45.MSG"}));
  // "Cherry Pie" is in the file by now, so a reply that finds it would mean the index had been
  // read again.
  EXPECT_NE(fixture.Netmail("43.MSG").find("Can't Find: cherry"), std::string::npos);
  EXPECT_NE(fixture.Netmail("45.MSG").find("db: BAKING, rye"), std::string::npos);
  EXPECT_NE(fixture.Netmail("45.MSG").find("    Title: RYE BREAD\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kobu
