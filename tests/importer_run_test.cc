/*
 * Runs the whole importer in process through RunImporter and judges it by its exit status, its
 * console text and the database it leaves. The tests write input files into a temporary directory,
 * import them, and read the records back with the database's own reading functions. The fixture's
 * console gathers the text of all imports of a test, so tests that compare the full output of
 * several runs make a new console for each run. Record 1 of INDEX.MME holds no recipe, so the
 * first recipe is read as record 2.
 */
#include "importer/importer_run.h"

#include <gtest/gtest.h>

#include <string>

#include "common/mealmaster_db.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/files.h"
#include "importer/mealmaster_text.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

// The importer's clock dates an export and times the progress bar, neither
// of which these imports show.
Clock& ImportClock() {
  // Static because callers get a reference to it. No test moves it, so all of them can share it.
  static FixedClock clock({1996, 3, 7, 9, 5, 3});
  return clock;
}

using testing::HostFileSystem;
using testing::ScopedTempDir;

// Builds one complete recipe. With the default two ingredient lines it is 13 lines long: header,
// blank, title, categories, yield, blank, two ingredients, blank, direction, blank, end line,
// blank. Tests that need a recipe too large for the database pass 120 ingredient lines.
std::string RecipeText(std::string title, std::size_t ingredient_lines = 2) {
  std::string text = "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n \r\n";
  text += "      Title: " + title + "\r\n";
  text += " Categories: Soups, Quick\r\n";
  text += "      Yield: 4 Servings\r\n \r\n";
  for (std::size_t i = 0; i < ingredient_lines; ++i) text += "      1 c  Water\r\n";
  text += " \r\n  Boil the water.\r\n \r\nMMMMM\r\n \r\n";
  return text;
}

class ImporterRunTest : public ::testing::Test {
 protected:
  // File names are relative to the temporary directory. The database is given with a trailing
  // slash here and without one in the tests that call RunImporter themselves, so both forms are
  // exercised.
  int Import(const std::vector<std::string>& files) {
    std::vector<std::string> arguments = {(dir_ / "db").string() + "/"};
    for (const std::string& file : files) arguments.push_back((dir_ / file).string());
    return RunImporter(arguments, console_, HostFileSystem(), ImportClock());
  }

  // The titles of the database's recipes in record order.
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    const std::filesystem::path index = dir_ / "db" / "INDEX.MME";
    // The count takes in record 1, so it is also the number of the last record: two recipes give
    // 3, and the loop reads records 2 and 3. Without recipes nothing is read.
    for (std::size_t n = 2; n <= RecipeRecordCount(HostFileSystem(), index); ++n) {
      titles.push_back(ReadIndexRecord(HostFileSystem(), index, n).title);
    }
    return titles;
  }

  ScopedTempDir dir_;
  RecordingConsole console_;
};

TEST_F(ImporterRunTest, ImportsEveryRecipeAndCreatesTheFiles) {
  std::filesystem::create_directory(dir_ / "db");
  dir_.Write("soups.mmf", RecipeText("Plain Soup") + RecipeText("Other Soup"));
  EXPECT_EQ(Import({"soups.mmf"}), kImportComplete) << console_.text();
  EXPECT_EQ(console_.text(), "2 recipes read, 2 imported, 0 skipped\n");
  EXPECT_EQ(Titles(), (std::vector<std::string>{"PLAIN SOUP", "OTHER SOUP"}));
  // Record 3 is the second recipe. Titles are kept in upper case, while categories and ingredient
  // texts keep their letters as written.
  const Recipe recipe = ReadRecipe(HostFileSystem(), dir_ / "db", 3);
  EXPECT_EQ(recipe.categories, (std::vector<std::string>{"Soups", "Quick"}));
  ASSERT_EQ(recipe.ingredients.size(), 2u);
  EXPECT_EQ(recipe.ingredients[0].text, "Water");
  EXPECT_EQ(recipe.directions, (std::vector<std::string>{"Boil the water."}));
}

TEST_F(ImporterRunTest, AppendsToAnExistingDatabase) {
  std::filesystem::create_directory(dir_ / "db");
  dir_.Write("a.mmf", RecipeText("First"));
  dir_.Write("b.mmf", RecipeText("Second"));
  EXPECT_EQ(Import({"a.mmf"}), kImportComplete);
  // This is a separate run, so the first recipe must survive it and the new one must come after
  // it.
  EXPECT_EQ(Import({"b.mmf"}), kImportComplete);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"FIRST", "SECOND"}));
}

TEST_F(ImporterRunTest, ExitStatusTellsWhatHappened) {
  std::filesystem::create_directory(dir_ / "db");
  dir_.Write("good.mmf", RecipeText("Good"));
  dir_.Write("big.mmf", RecipeText("Too Big", 120) + RecipeText("Fine"));
  // The cases import into one database, one after the other, so the status must come from the
  // run's own files and not from what is already stored. The missing file stands once before and
  // once after another file: it must decide the status in either place.
  const struct {
    std::vector<std::string> files;
    int status;
  } kCases[] = {
      {{"good.mmf"}, kImportComplete},
      {{"big.mmf"}, kImportRecipesSkipped},
      {{"missing.mmf", "good.mmf"}, kImportFileUnreadable},
      {{"big.mmf", "missing.mmf"}, kImportFileUnreadable},  // unreadable wins over skipped
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Import(c.files), c.status) << c.files.front() << "\n" << console_.text();
  }
}

TEST_F(ImporterRunTest, SkippedRecipeIsNamedWithFileAndLine) {
  std::filesystem::create_directory(dir_ / "db");
  const std::string big = RecipeText("Too Big", 120);
  dir_.Write("big.mmf", RecipeText("Fine") + big);
  EXPECT_EQ(Import({"big.mmf"}), kImportRecipesSkipped);
  // The second recipe's header is the line after the first recipe's lines.
  const std::size_t first_lines = 13;
  const std::string expected_prefix =
      (dir_ / "big.mmf").string() + ":" + std::to_string(first_lines + 1) + ": skipped: ";
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // message comes first.
  EXPECT_EQ(console_.text().rfind(expected_prefix, 0), 0u) << console_.text();
  EXPECT_NE(console_.text().find("\n2 recipes read, 1 imported, 1 skipped\n"), std::string::npos);
  EXPECT_EQ(Titles(), std::vector<std::string>{"FINE"})
      << "nothing of the skipped recipe is written";
}

// Long item texts are kept in continuation lines; a recipe that even so does
// not fit is skipped, named by its title, and the summary and exit status
// count it.
TEST_F(ImporterRunTest, LongIngredientTextsAreKeptOrTheRecipeIsSkippedByTitle) {
  std::filesystem::create_directory(dir_ / "db");
  // The ingredient text has 40 characters and takes two ingredient lines in the database, as the
  // end of the test shows. 50 such lines therefore need 100, while the single one needs 2.
  auto recipe = [](std::string title, std::size_t long_lines) {
    std::string text =
        "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n      Title: " + title + "\r\n \r\n";
    for (std::size_t i = 0; i < long_lines; ++i) {
      text += "      1 lb Carrots, peeled and cut into thin sticks\r\n";
    }
    return text + " \r\n  Cook.\r\nMMMMM\r\n";
  };
  dir_.Write("carrots.mmf", recipe("Carrot Feast", 50) + recipe("Carrot Snack", 1));
  EXPECT_EQ(Import({"carrots.mmf"}), kImportRecipesSkipped);
  EXPECT_NE(console_.text().find(": skipped: " + std::string(kTooLargeReason)), std::string::npos)
      << console_.text();
  EXPECT_NE(console_.text().find("): CARROT FEAST\n"), std::string::npos) << console_.text();
  EXPECT_NE(console_.text().find("\n2 recipes read, 1 imported, 1 skipped\n"), std::string::npos);
  EXPECT_EQ(Titles(), std::vector<std::string>{"CARROT SNACK"});
  // The skipped recipe used up no record: Carrot Snack is second in the file but is stored in
  // record 2.
  const Recipe snack = ReadRecipe(HostFileSystem(), dir_ / "db", 2);
  ASSERT_EQ(snack.ingredients.size(), 2u);
  // The text is broken at a blank, after the 28 characters that end in "into". The rest goes into
  // a line of its own that starts with a dash and has quantity 0, so the pound is not counted
  // twice.
  EXPECT_EQ(snack.ingredients[0].text, "Carrots, peeled and cut into");
  EXPECT_EQ(snack.ingredients[1].text, "-thin sticks");
  EXPECT_EQ(snack.ingredients[1].quantity, 0.0);
}

// One recipe with accented letters, written in the given characters: the
// text is the same in every encoding, only its bytes differ.
TEST_F(ImporterRunTest, ControlBytesAreStoredAsBlanksAndCounted) {
  // A planted kludge line and an escape sequence, in a Meal-Master text and
  // in a web recipe: the database holds blanks in their place, so no reply
  // can quote them, and the summary counts them.
  const struct {
    std::string file;
    std::string content;
    // Each text has one control byte in the title, the category, the ingredient and the
    // directions, which makes 4. Line ends are not counted. In the raw string the JSON escapes
    // stay escapes, so the bytes come into being only when the JSON is read.
    std::size_t blanked;
  } kCases[] = {
      {"planted.mmf",
       "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n \r\n"
       "      Title: Boil\x1b[2J Soup\r\n Categories: So\x7fups\r\n"
       "      Yield: 4 Servings\r\n \r\n      1 c  Wa\x07ter\r\n \r\n"
       "  Boil.\r\n  \x01INTL 9:9/9 2:250/101\r\n \r\nMMMMM\r\n",
       4},
      {"planted.json",
       R"({"@type": "Recipe", "name": "Boil\u001b[2J Soup", "recipeCategory": "So\u007fups",
           "recipeIngredient": ["1 cup Wa\u0007ter"],
           "recipeInstructions": "Boil.\n\u0001INTL 9:9/9 2:250/101"})",
       4},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    std::filesystem::create_directory(dir / "db");
    dir.Write(c.file, c.content);
    RecordingConsole console;
    EXPECT_EQ(RunImporter({(dir / "db").string(), (dir / c.file).string()}, console,
                          HostFileSystem(), ImportClock()),
              kImportComplete)
        << c.file << console.text();
    EXPECT_EQ(console.text(), "1 recipes read, 1 imported, 0 skipped, " +
                                  std::to_string(c.blanked) + " control characters made blanks\n")
        << c.file;
    const Recipe recipe = ReadRecipe(HostFileSystem(), dir / "db", 2);
    // Just the escape byte becomes a blank. The printable rest of the sequence stays as ordinary
    // text.
    EXPECT_EQ(recipe.title, "BOIL [2J SOUP") << c.file;
    EXPECT_EQ(recipe.categories.front(), "So ups") << c.file;
    ASSERT_EQ(recipe.ingredients.size(), 1u) << c.file;
    EXPECT_EQ(recipe.ingredients[0].text, "Wa ter") << c.file;
    // The blank in front is the replaced control byte. The indent of the Meal-Master text is not
    // part of the stored line.
    EXPECT_EQ(recipe.directions.back(), " INTL 9:9/9 2:250/101") << c.file;
  }
}

// The bytes that one encoding uses for each special character of the recipe. The tables below fill
// the fields by position, so their order matters.
struct AccentedLetters {
  std::string e_grave, u_circumflex, e_acute, degree, half, apostrophe;
};

// Puts special characters into the title, the ingredients and the directions, so that the
// conversion is checked in all three database files.
std::string AccentedRecipe(const AccentedLetters& l) {
  std::string text = "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n \r\n";
  text += "      Title: Cr" + l.e_grave + "me br" + l.u_circumflex + "l" + l.e_acute + "e\r\n";
  text += " Categories: Desserts\r\n      Yield: 6 Servings\r\n \r\n";
  text += "      2 c  Cr" + l.e_grave + "me fraiche\r\n";
  text += "      1 c  Sugar, " + l.half + " fine\r\n \r\n";
  text +=
      "  Bake at 150" + l.degree + "C; it" + l.apostrophe + "s done when set.\r\n \r\nMMMMM\r\n";
  return text;
}

TEST_F(ImporterRunTest, TheSameRecipeInEveryEncodingGivesTheSameDatabase) {
  const AccentedLetters kCp437 = {"\x8A", "\x96", "\x82", "\xF8", "\xAB", "'"};
  // The UTF-8 text has the curly apostrophe, which code page 437 lacks. It is stored as the plain
  // one and is the 1 character counted in the UTF-8 summaries. The other letters have a byte of
  // their own in code page 437 and are not counted.
  const AccentedLetters kUtf8 = {"\xC3\xA8", "\xC3\xBB", "\xC3\xA9",
                                 "\xC2\xB0", "\xC2\xBD", "\xE2\x80\x99"};
  // Byte 0xE8 is an accented e here but the Greek letter phi in code page 437. The bytes alone do
  // not tell the two encodings apart, so the Latin-1 case names its encoding as an option.
  const AccentedLetters kLatin1 = {"\xE8", "\xFB", "\xE9", "\xB0", "\xBD", "'"};
  // The first case must stay first: its database becomes the reference for the rest. The byte
  // order mark of the third case does not add to the count of changed characters.
  const struct {
    std::string name;
    std::string content;
    std::vector<std::string> options;
    std::string summary;
  } kCases[] = {
      {"cp437", AccentedRecipe(kCp437), {}, "1 recipes read, 1 imported, 0 skipped\n"},
      {"utf8",
       AccentedRecipe(kUtf8),
       {},
       "1 recipes read, 1 imported, 0 skipped, 1 characters transliterated or replaced\n"},
      {"utf8-bom",
       "\xEF\xBB\xBF" + AccentedRecipe(kUtf8),
       {},
       "1 recipes read, 1 imported, 0 skipped, 1 characters transliterated or replaced\n"},
      {"utf8-forced",
       AccentedRecipe(kUtf8),
       {"--encoding=utf-8"},
       "1 recipes read, 1 imported, 0 skipped, 1 characters transliterated or replaced\n"},
      {"latin1",
       AccentedRecipe(kLatin1),
       {"--encoding=latin-1"},
       "1 recipes read, 1 imported, 0 skipped\n"},
      {"cp437-forced",
       AccentedRecipe(kCp437),
       {"--encoding=cp437"},
       "1 recipes read, 1 imported, 0 skipped\n"},
  };
  std::string reference_index;
  std::string reference_lines;
  for (const auto& c : kCases) {
    RecordingConsole console;
    const std::filesystem::path db = dir_ / c.name;
    std::filesystem::create_directory(db);
    dir_.Write(c.name + ".mmf", c.content);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(db.string());
    arguments.push_back((dir_ / (c.name + ".mmf")).string());
    EXPECT_EQ(RunImporter(arguments, console, HostFileSystem(), ImportClock()), kImportComplete)
        << c.name << console.text();
    EXPECT_EQ(console.text(), c.summary) << c.name;
    // The files are compared as raw bytes, so padding and record order must agree as well as the
    // texts.
    const std::string index = dir_.Read(c.name + "/INDEX.MME");
    const std::string lines = dir_.Read(c.name + "/INGRED.MME") + dir_.Read(c.name + "/DIRECT.MME");
    if (reference_index.empty()) {
      reference_index = index;
      reference_lines = lines;
      const Recipe recipe = ReadRecipe(HostFileSystem(), db, 2);
      // The upper-case title keeps the bytes of its accented small letters. The literals here and
      // below are split before E and C because these are hex digits, which would otherwise be read
      // as part of the escape in front.
      EXPECT_EQ(recipe.title,
                "CR\x8AME BR\x96L\x82"
                "E");
      ASSERT_EQ(recipe.ingredients.size(), 2u);
      EXPECT_EQ(recipe.ingredients[0].text, "Cr\x8Ame fraiche");
      EXPECT_EQ(recipe.ingredients[1].text, "Sugar, \xAB fine");
      EXPECT_EQ(recipe.directions, std::vector<std::string>{"Bake at 150\xF8"
                                                            "C; it's done when set."});
    } else {
      EXPECT_EQ(index, reference_index) << c.name;
      EXPECT_EQ(lines, reference_lines) << c.name;
    }
  }
}

TEST_F(ImporterRunTest, WebFilesAreReadBesideTextAndBadOnesAreSkippedByName) {
  std::filesystem::create_directory(dir_ / "db");
  const std::string recipe =
      "{\"@type\": \"Recipe\", \"name\": \"Web Soup\", \"recipeYield\": \"4 servings\", "
      "\"recipeIngredient\": [\"1 cup water\"], \"recipeInstructions\": \"Boil it.\"}";
  dir_.Write("soup.json", recipe);
  dir_.Write("page.HTML", "<html><head><script type=\"application/ld+json\">" + recipe +
                              "</script></head><body>Soup</body></html>");
  dir_.Write("empty.htm", "<html><body>Nothing to cook</body></html>");
  // The text is 20 bytes long and breaks off there, so the error is reported at byte 21, counted
  // from 1.
  dir_.Write("broken.json", "{\"@type\": \"Recipe\", ");
  dir_.Write("text.mmf", RecipeText("Text Soup"));
  // The bad block comes first and its error is at the bracket, byte 2 of the block's own text. The
  // good block after it must still be imported.
  dir_.Write("mixed.htm",
             "<script type=\"application/ld+json\">{]</script>"
             "<script type=\"application/ld+json\">" +
                 recipe + "</script>");
  // The status says that something was skipped although the summary counts 0: the summary counts
  // recipes, while whole files and a block were passed over here.
  EXPECT_EQ(Import({"soup.json", "empty.htm", "broken.json", "page.HTML", "text.mmf", "mixed.htm"}),
            kImportRecipesSkipped);
  EXPECT_EQ(console_.text(),
            (dir_ / "empty.htm").string() + ": skipped: no schema.org Recipe in it\n" +
                (dir_ / "broken.json").string() + ": skipped: malformed JSON (at byte 21)\n" +
                (dir_ / "mixed.htm").string() +
                ": 1 JSON-LD blocks skipped: malformed JSON (at byte 2)\n"
                "4 recipes read, 4 imported, 0 skipped\n");
  // Records follow the order of the arguments, whatever the kind of file.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"WEB SOUP", "WEB SOUP", "TEXT SOUP", "WEB SOUP"}));
  const Recipe web = ReadRecipe(HostFileSystem(), dir_ / "db", 2);
  EXPECT_EQ(web.yield, 4);
  EXPECT_EQ(web.yield_unit, "servings");
  ASSERT_EQ(web.ingredients.size(), 1u);
  // The word "cup" becomes a Meal-Master unit, which is two characters wide and therefore padded
  // with a blank.
  EXPECT_EQ(web.ingredients[0].unit, "c ");
  EXPECT_EQ(web.ingredients[0].text, "water");
  EXPECT_EQ(web.directions, std::vector<std::string>{"Boil it."});
}

// Serves to nest elements past the HTML parser's limit: 10010 against 10000.
std::string Repeated(std::string_view text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST_F(ImporterRunTest, FilesAreReadByWhatTheyHoldAndOneWithoutARecipeIsNamed) {
  const std::string recipe = "{\"@type\": \"Recipe\", \"name\": \"Saved\"}";
  const struct {
    std::string name;
    std::string content;
    int status;
    // What follows the file's path in the message. Empty means that the file is not mentioned at
    // all.
    std::string console;  // before the summary
    // Recipes read and imported. In deep.html the recipe stands before the nested elements and is
    // kept, while in deeper.html it stands inside them and is lost.
    std::size_t recipes;
  } kCases[] = {
      {"page.testhtml",
       "<!DOCTYPE html><script type=\"application/ld+json\">" + recipe + "</script>",
       kImportComplete, "", 1},
      {"page.php",
       "\xEF\xBB\xBF  <html><script type=\"application/ld+json\">" + recipe + "</script>",
       kImportComplete, "", 1},
      {"data.txt", "\n " + recipe, kImportComplete, "", 1},
      // An empty JSON-LD block beside the recipe is no fault.
      {"empty-block.html",
       "<script type=\"application/ld+json\"></script><script type=\"application/ld+json\">" +
           recipe + "</script>",
       kImportComplete, "", 1},
      // Beyond a limit of the HTML parser: what was read is imported, the limit named.
      {"deep.html",
       "<script type=\"application/ld+json\">" + recipe + "</script>" + Repeated("<div>", 10010),
       kImportRecipesSkipped, ": not read beyond a limit: elements nested deeper than 10000\n", 1},
      {"deeper.html",
       Repeated("<div>", 10010) + "<script type=\"application/ld+json\">" + recipe + "</script>",
       kImportRecipesSkipped, ": skipped: elements nested deeper than 10000\n", 0},
      {"notes.txt", "Only some notes, no recipe.\n", kImportRecipesSkipped,
       ": skipped: no recipe in it\n", 0},
      {"page.asp", "<HTML><body>No recipe</body></HTML>", kImportRecipesSkipped,
       ": skipped: no schema.org Recipe in it\n", 0},
  };
  for (const auto& c : kCases) {
    const std::filesystem::path db = dir_ / ("db-" + c.name);
    std::filesystem::create_directory(db);
    dir_.Write(c.name, c.content);
    RecordingConsole console;
    EXPECT_EQ(RunImporter({db.string(), (dir_ / c.name).string()}, console, HostFileSystem(),
                          ImportClock()),
              c.status)
        << c.name;
    const std::string expected = (c.console.empty() ? "" : (dir_ / c.name).string() + c.console) +
                                 std::to_string(c.recipes) + " recipes read, " +
                                 std::to_string(c.recipes) + " imported, 0 skipped\n";
    EXPECT_EQ(console.text(), expected) << c.name;
  }
}

// What a file holds is told once, from its bytes as read: a text whose
// conversion to code page 437 drops a leading zero-width space (and so
// would start like JSON) stays the text it was read as, and the files
// after it keep their own recipes.
TEST_F(ImporterRunTest, AFileIsTakenForWhatItsBytesHoldBeforeItsConversion) {
  dir_.Write("a.txt", "\xE2\x80\x8B{\"@type\": \"Recipe\", \"name\": \"Saved\"}");
  dir_.Write("b.mmf", RecipeText("First") + RecipeText("Second"));
  dir_.Write("c.mmf", RecipeText("Third"));
  std::filesystem::create_directory(dir_ / "db");
  // The file without a recipe goes first, so results credited to the wrong file would show in the
  // titles and their order.
  EXPECT_EQ(Import({"a.txt", "b.mmf", "c.mmf"}), kImportRecipesSkipped);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
  // The zero-width space is the one character the conversion left out.
  EXPECT_EQ(console_.text(),
            (dir_ / "a.txt").string() +
                ": skipped: no recipe in it\n"
                "3 recipes read, 3 imported, 0 skipped, 1 characters transliterated or replaced\n");
}

TEST_F(ImporterRunTest, UnknownOptionOrEncodingShowsTheUsage) {
  // An encoding that is not known, an option without its value, and an option that does not exist.
  for (const char* option : {"--encoding=ebcdic", "--encoding", "--verbose"}) {
    RecordingConsole console;
    // Wrong arguments share their status with unreadable files, so the usage text is needed to
    // tell the two apart.
    EXPECT_EQ(RunImporter({option, "db", "a.mmf"}, console, HostFileSystem(), ImportClock()),
              kImportFileUnreadable)
        << option;
    EXPECT_NE(console.text().find("usage: KOBUEIMP"), std::string::npos) << option;
  }
}

TEST_F(ImporterRunTest, MissingArgumentsShowTheUsage) {
  // A database alone is not enough: at least one file to import must follow it.
  EXPECT_EQ(RunImporter({"db"}, console_, HostFileSystem(), ImportClock()), kImportFileUnreadable);
  EXPECT_NE(console_.text().find("usage: KOBUEIMP"), std::string::npos);
}

}  // namespace
}  // namespace kobu
