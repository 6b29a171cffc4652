#include "importer/database_export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/mealmaster_db.h"
#include "common/mealmaster_export.h"
#include "common/mealmaster_format.h"
#include "common/mealmaster_writer.h"
#include "host/console.h"
#include "host/files.h"
#include "importer/importer_run.h"
#include "importer/mealmaster_text.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::FaultOperation;
using testing::HostFileSystem;
using testing::ScopedTempDir;

// Shows up as 12-24-2026 in the "Via:" line that closes each exported recipe, so the expected
// strings hold on whatever day the tests run. The time of day does not appear there.
constexpr LocalDateTime kToday = {2026, 12, 24, 18, 30, 0};

// The quantity is narrowed to float here, so 1.0 / 3 is held as the nearest float and callers can
// write plain doubles.
Ingredient Line(double quantity, std::string unit, std::string text) {
  return Ingredient{static_cast<float>(quantity), std::move(unit), std::move(text)};
}

// Recipes as the importer stores them, with the shapes the format holds:
// fractions, headings, continuation lines, no ingredients, empty lines in
// the directions, five categories or none, a negative yield, code page 437
// letters.
std::vector<Recipe> GeneratedRecipes() {
  std::vector<Recipe> recipes;
  Recipe soup{"PLAIN SOUP", {"Soups", "Quick"}, 4, "Servings", {}, {}};
  // Units are two characters wide, filled up with a space ("c ") or blank where a line has none ("
  // "). Keep that width in new lines.
  soup.ingredients = {Line(1.5, "c ", "Water"),
                      Line(1.0 / 3, "ts", "Salt"),
                      Line(0.125, "tb", "Pepper"),
                      Line(0, "  ", "-freshly ground"),
                      Line(kHeadingQuantity, "  ", "GARNISH"),
                      Line(12, "lg", "Croutons"),
                      Line(2.3f, "oz", "Cheese"),
                      Line(1000, "g ", "Bones")};
  soup.directions = {"Boil the water.", "", "Season and serve."};
  recipes.push_back(soup);
  // The literals are split after \x82 and \xF8 because a hex escape takes in every hex digit that
  // follows: "\x82E" would be read as one number too large for a char.
  recipes.push_back(
      Recipe{"CR\x8AME BR\x96L\x82"
             "E",
             {"Desserts", "French", "Baking", "Custard", "Classic"},
             -6,
             "Ramekins",
             {Line(2, "c ", "Cr\x8Ame")},
             {"Bake at 150\xF8"
              "C.",
              std::string(75, 'x')}});
  // Having no category is written as one empty string, not as an empty list.
  recipes.push_back(Recipe{"NO INGREDIENTS", {""}, 0, "", {}, {"Just wait."}});
  recipes.push_back(Recipe{"NO DIRECTIONS", {""}, 1, "Loaf", {Line(0.75, "c ", "Flour")}, {}});
  Recipe big{"MANY LINES", {"Test"}, 10, "Servings", {}, {}};
  // Quantities run from 0.5 to 59.5 and each text carries its number, so a lost or swapped line
  // changes the result.
  for (int i = 0; i < 60; ++i)
    big.ingredients.push_back(Line(i + 0.5, "ts", "Item " + std::to_string(i)));
  for (int i = 0; i < 39; ++i) big.directions.push_back("Step " + std::to_string(i) + ".");
  recipes.push_back(big);
  return recipes;
}

class DatabaseExportTest : public ::testing::Test {
 protected:
  // Runs KOBUEIMP with the arguments; the console text goes to `output`.
  int Run(const std::vector<std::string>& arguments, std::string* output = nullptr,
          FileSystem& files = HostFileSystem()) {
    RecordingConsole console;
    FixedClock clock(kToday);
    const int status = RunImporter(arguments, console, files, clock);
    if (output) *output = console.text();
    return status;
  }

  // Exports `original` to a file, imports that into a fresh directory and
  // expects the three database files to be equal byte for byte.
  void ExpectRoundTrip(const fs::path& original, std::size_t recipes) {
    // The files are compared below by paths relative to dir_, so `original` must lie directly in
    // dir_. Two calls in one test need different names, as the text file and the copy are named
    // after it.
    const std::string name = original.filename().string();
    const fs::path text = dir_ / (name + ".mmf");
    const fs::path copy = dir_ / (name + "-copy");
    std::string output;
    // A failed ASSERT leaves this helper only; the test that called it goes on with its next
    // statement.
    ASSERT_EQ(Run({"--export", original.string(), text.string()}, &output), kImportComplete)
        << output;
    EXPECT_EQ(output, std::to_string(recipes) + " recipes exported\n");
    fs::create_directory(copy);
    ASSERT_EQ(Run({copy.string(), text.string()}, &output), kImportComplete) << output;
    EXPECT_EQ(output, std::to_string(recipes) + " recipes read, " + std::to_string(recipes) +
                          " imported, 0 skipped\n");
    for (const char* file : {"INDEX.MME", "INGRED.MME", "DIRECT.MME"}) {
      // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message, which
      // names the database and the file instead.
      EXPECT_TRUE(dir_.Read(name + "/" + file) == dir_.Read(name + "-copy/" + file))
          << name << " " << file;
    }
  }

  ScopedTempDir dir_;
};

// The quantity 2.5 is printed as "2 1/2", and the empty second category still gets its separator,
// hence "Baking, " with nothing after it.
TEST_F(DatabaseExportTest, OneRecipeAsGetMailsItWithoutTheReply) {
  const Recipe recipe{
      "PIE", {"Baking", ""}, 8, "Slices", {Line(2.5, "c ", "Flour")}, {"Mix.", "Bake."}};
  EXPECT_EQ(ExportedRecipeText(recipe, kToday),
            "----- Meal-Master(tm) format via KOBU_E 1.00 - FidoNet recipe robot\r\n"
            " \r\n"
            "    Title: PIE\r\n"
            "Categories: Baking, \r\n"
            "    Yield: 8 Slices\r\n"
            "\r\n"
            "  2 1/2 c  Flour\r\n"
            "\r\n"
            "Mix.\r\n"
            "Bake.\r\n"
            "Via: KOBU_E , 12-24-2026\r\n"
            "MMMMM\r\n"
            "\r\n");
}

TEST(ExactQuantityTextTest, WritesWhatGetCannotSpellSoThatItReadsBack) {
  const struct {
    float quantity;
    const char* text;
  } kCases[] = {
      {1.5f, "1 1/2"},              // GET:'s own text reads back
      {0.25f, "  1/4"},             // its fraction names too
      {2.0f, "2"},                  // and whole numbers
      {0.0f, " "},                  // and nothing
      {-1.5f, "-2 1/2"},            // a negative one as floor and fraction
      {0.5625f, ".5625"},           // GET: shows " 1/2"
      {14.54f, "14.54"},            // GET: shows "14 1/2"
      {0.333f, ".3330"},            // ".333" would read as a third
      {2.3f, "2.299"},              // GET:'s three decimals read back as 2.3
      {-0.2f, "-1.799"},            // -1 and .799, read back as .8
      {1234.5677f, "1234.5677"},    // longer than 7 characters
      {123456789.0f, "123456792"},  // the float's own whole number
      {1e-7f, ".0000001"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ExactQuantityText(c.quantity), c.text) << c.quantity;
    EXPECT_EQ(static_cast<float>(ParseQuantity(ExactQuantityText(c.quantity))), c.quantity)
        << c.quantity;
  }
  // A quantity longer than its 7 characters moves the unit and the text.
  EXPECT_EQ(IngredientLine(Line(1234.5677, "c ", "Flour"), ExactQuantityText),
            "1234.5677 c  Flour");
  EXPECT_EQ(IngredientLine(Line(0.5625, "ts", "Salt"), ExactQuantityText), "  .5625 ts Salt");
  // The heading rule stays GET:'s.
  EXPECT_EQ(IngredientLine(Line(kHeadingQuantity, "  ", "FILLING"), ExactQuantityText),
            HeadingLine("FILLING"));
}

// Recipes whose ingredients hold every form of quantity: GET:'s fractions,
// whole numbers, decimals it cannot spell, negative ones, tiny and large
// ones, and single-precision values spread over their whole range.
std::vector<Recipe> EveryQuantityForm() {
  std::vector<float> quantities = {0.5625f, 14.54f,    0.333f,   1.0f / 3,     2.0f / 3, 0.125f,
                                   0.0625f, 1.0f / 32, 1e-7f,    123456789.0f, 1e9f,     -0.2f,
                                   -1.5f,   -1000.25f, 29999.5f, 30000.25f,    0.1f,     7.0f / 9};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> exponent(-20.0, 29.0);
  std::bernoulli_distribution negative(0.2);
  for (int i = 0; i < 3000; ++i) {
    const double magnitude = std::exp2(exponent(random));
    quantities.push_back(static_cast<float>(negative(random) ? -magnitude : magnitude));
  }
  for (int whole = 0; whole < 40; ++whole) {
    for (int sixteenth = 0; sixteenth < 16; ++sixteenth) {
      quantities.push_back(static_cast<float>(whole + sixteenth / 16.0));
    }
  }
  std::vector<Recipe> recipes;
  for (std::size_t first = 0; first < quantities.size(); first += kMaxIngredientLines) {
    Recipe recipe{"QUANTITIES " + std::to_string(first), {"Test"}, 1, "Batch", {}, {"Mix."}};
    for (std::size_t i = first; i < std::min(quantities.size(), first + kMaxIngredientLines); ++i) {
      recipe.ingredients.push_back(Line(quantities[i], "c ", "Item " + std::to_string(i)));
    }
    recipes.push_back(recipe);
  }
  return recipes;
}

TEST_F(DatabaseExportTest, EveryQuantityFormComesBackIdentical) {
  fs::create_directory(dir_ / "quantities");
  AppendRecipes(HostFileSystem(), dir_ / "quantities", EveryQuantityForm());
  ExpectRoundTrip(dir_ / "quantities", EveryQuantityForm().size());
}

TEST_F(DatabaseExportTest, GeneratedDatabaseComesBackIdentical) {
  fs::create_directory(dir_ / "generated");
  AppendRecipes(HostFileSystem(), dir_ / "generated", GeneratedRecipes());
  ExpectRoundTrip(dir_ / "generated", GeneratedRecipes().size());
}

TEST_F(DatabaseExportTest, SampleDatabasesComeBackIdentical) {
  const fs::path examples = fs::path(KOBU_SOURCE_DIR) / "examples" / "recipes";
  const struct {
    std::string name;
    std::vector<std::string> files;
    std::size_t recipes;
  } kCases[] = {
      {"cooking", {"cooking.mmf", "kasespatzle.json"}, 25},
      {"desserts", {"desserts.mmf", "creme-brulee-utf8.mmf"}, 13},
  };
  for (const auto& c : kCases) {
    fs::create_directory(dir_ / c.name);
    std::vector<std::string> arguments = {(dir_ / c.name).string()};
    for (const std::string& file : c.files) arguments.push_back((examples / file).string());
    std::string output;
    ASSERT_EQ(Run(arguments, &output), kImportComplete) << c.name << output;
    // Just the start of the summary is compared here. ExpectRoundTrip then demands the same number
    // of exported recipes, so a recipe that was read but not stored would fail there.
    ASSERT_TRUE(output.starts_with(std::to_string(c.recipes) + " recipes read")) << output;
    ExpectRoundTrip(dir_ / c.name, c.recipes);
  }
}

TEST_F(DatabaseExportTest, WritesToStandardOutputWithoutASummary) {
  const std::vector<Recipe> recipes = GeneratedRecipes();
  fs::create_directory(dir_ / "db");
  AppendRecipes(HostFileSystem(), dir_ / "db", recipes);
  std::string expected;
  for (const Recipe& recipe : recipes) expected += ExportedRecipeText(recipe, kToday);
  std::string output;
  EXPECT_EQ(Run({"--export", (dir_ / "db").string()}, &output), kImportComplete);
  EXPECT_TRUE(output == expected);

  // A terminal gets the lines without their CR, which it would show as "?".
  RecordingConsole terminal;
  terminal.set_terminal(true);
  FixedClock clock(kToday);
  EXPECT_EQ(RunImporter({"--export", (dir_ / "db").string()}, terminal, HostFileSystem(), clock),
            kImportComplete);
  std::string without_cr = expected;
  std::erase(without_cr, '\r');
  EXPECT_TRUE(terminal.text() == without_cr);
}

// The text of every recipe as ReadRecipe gives it, the reader GET: uses.
std::string TextByReadRecipe(const fs::path& directory) {
  std::string text;
  const std::size_t last = RecipeRecordCount(HostFileSystem(), directory / "INDEX.MME");
  for (std::size_t n = 2; n <= last; ++n)
    text += ExportedRecipeText(ReadRecipe(HostFileSystem(), directory, n), kToday);
  return text;
}

std::string ExportText(const fs::path& directory) {
  std::string text;
  ExportDatabase(HostFileSystem(), directory, kToday,
                 [&](std::string_view piece) { text += piece; });
  return text;
}

TEST_F(DatabaseExportTest, ReadsWhatTheDatabaseReaderReads) {
  fs::create_directory(dir_ / "db");
  AppendRecipes(HostFileSystem(), dir_ / "db", GeneratedRecipes());
  EXPECT_TRUE(ExportText(dir_ / "db") == TextByReadRecipe(dir_ / "db"));
  // Files named in lower case, and lines cut off: the slots that refer past
  // the end of a file are skipped, as the reader skips them.
  fs::rename(dir_ / "db" / "INGRED.MME", dir_ / "db" / "ingred.mme");
  fs::resize_file(dir_ / "db" / "ingred.mme", 20 * kIngredientRecordSize + 5);
  fs::resize_file(dir_ / "db" / "DIRECT.MME", 3 * kDirectionRecordSize);
  const std::string text = ExportText(dir_ / "db");
  EXPECT_TRUE(text == TextByReadRecipe(dir_ / "db"));
  // Record 1 holds no line, the first three recipes take records 2 to 11 and
  // "Item i" is record 12 + i: record 20, the last one left, is "Item 8".
  EXPECT_NE(text.find(" Item 8\r\n"), std::string::npos);
  EXPECT_EQ(text.find(" Item 9\r\n"), std::string::npos);
}

TEST_F(DatabaseExportTest, AnEmptyDatabaseGivesAnEmptyFileAndWrongArgumentsTheUsage) {
  std::string output;
  fs::create_directory(dir_ / "empty");
  AppendRecipes(HostFileSystem(), dir_ / "empty", {});
  EXPECT_EQ(Run({"--export", (dir_ / "empty").string(), (dir_ / "out.mmf").string()}, &output),
            kImportComplete);
  EXPECT_EQ(output, "0 recipes exported\n");
  EXPECT_EQ(dir_.Read("out.mmf"), "");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--export"},
        std::vector<std::string>{"--export", "a", "b", "c"}}) {
    EXPECT_EQ(Run(arguments, &output), kImportFileUnreadable) << arguments.size();
    EXPECT_NE(output.find("usage: KOBUEIMP"), std::string::npos) << arguments.size();
  }
}

// The export never destroys a file: not the backup it would replace when
// the database directory is mistyped, not the target of a symbolic link,
// not a file of the database itself; and the old file stays whole until
// the new one is complete.
TEST_F(DatabaseExportTest, TheExportReplacesOnlyARegularFileAndOnlyWhenComplete) {
  constexpr std::string_view kBackup = "the backup of last week\r\n";
  const struct {
    std::string name;
    std::string database;                            // the database directory given, in dir_
    std::string file;                                // the text file given, in dir_
    std::function<void(const ScopedTempDir&)> make;  // what lies there before
    std::string error;                               // the end of the error line; empty: exported
  } kCases[] = {
      {"mistyped directory", "dbb", "backup.mmf", {}, ": no database in it (no INDEX.MME))"},
      {"directory without a database", "other", "backup.mmf",
       [](const ScopedTempDir& d) { fs::create_directory(d / "other"); },
       ": no database in it (no INDEX.MME))"},
      {"symbolic link", "db", "link.mmf",
       [](const ScopedTempDir& d) { fs::create_symlink(d / "backup.mmf", d / "link.mmf"); },
       ": a symbolic link, not written through)"},
      {"directory", "db", "folder",
       [](const ScopedTempDir& d) { fs::create_directory(d / "folder"); }, ": not a regular file)"},
      {"the index itself", "db", "db/INDEX.MME", {}, ": a file of the database)"},
      {"the index in another case", "db", "db/index.mme", {}, ": a file of the database)"},
      {"a database file not yet there", "db", "db/KOBU_Et.CDF", {}, ": a file of the database)"},
      {"a database file in a directory of another case",
       "DB",
       "DB/kobu_et.cdf",
       {},
       ": a file of the database)"},
      // The files that keep the database's writers safe: a lock or journal
      // written over would stop every run or roll the database back.
      {"the writers' lock", "db", "db/KOBU_E.LCK", {}, ": a file of the database)"},
      {"the import journal", "db", "db/KOBUEIMP.JNL", {}, ": a file of the database)"},
      {"the index set's commit", "db", "db/kobuemnt.jnl", {}, ": a file of the database)"},
      {"the search columns", "db", "db/KOBU_ES.COL", {}, ": a file of the database)"},
      {"an index temporary", "db", "db/KOBU_Et.CDF.$$$", {}, ": a file of the database)"},
      {"another link of the index", "db", "index-link",
       [](const ScopedTempDir& d) { fs::create_hard_link(d / "db/INDEX.MME", d / "index-link"); },
       ": a file of the database)"},
      {"an old export", "db", "backup.mmf", {}, ""},
      {"a new file", "db", "new.mmf", {}, ""},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    fs::create_directory(dir / "db");
    AppendRecipes(HostFileSystem(), dir / "db", GeneratedRecipes());
    dir.Write("backup.mmf", kBackup);
    if (c.make) c.make(dir);
    std::string database_before;
    for (std::string_view name : {kIndexFileName, kIngredientFileName, kDirectionFileName}) {
      database_before += dir.Read("db/" + std::string(name));
    }
    const bool existed = fs::exists(fs::symlink_status(dir / c.file));

    std::string output;
    const int status =
        Run({"--export", (dir / c.database).string(), (dir / c.file).string()}, &output);
    std::string database_after;
    for (std::string_view name : {kIndexFileName, kIngredientFileName, kDirectionFileName}) {
      database_after += dir.Read("db/" + std::string(name));
    }
    EXPECT_EQ(database_after, database_before) << c.name;
    EXPECT_EQ(dir.Read("backup.mmf"), c.name == "an old export" ? ExportText(dir / "db") : kBackup)
        << c.name;
    EXPECT_FALSE(dir.Exists(c.file + ".$$$")) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(status, kImportComplete) << c.name << output;
      EXPECT_EQ(output, "5 recipes exported\n") << c.name;
      EXPECT_EQ(dir.Read(c.file), ExportText(dir / "db")) << c.name;
      continue;
    }
    EXPECT_EQ(status, kImportFileUnreadable) << c.name << output;
    // The error names the directory or the file as given.
    const std::string named =
        (dir / (c.error.starts_with(": no database") ? c.database : c.file)).string();
    EXPECT_TRUE(output.ends_with("(" + named + c.error + "\n")) << c.name << "\n" << output;
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.file)), existed) << c.name;
    if (c.name == "symbolic link") {
      EXPECT_TRUE(fs::is_symlink(dir / c.file)) << c.name;
    }
  }
}

TEST_F(DatabaseExportTest, AFailedWriteLeavesTheOldFileWholeAndNoTemporary) {
  fs::create_directory(dir_ / "db");
  AppendRecipes(HostFileSystem(), dir_ / "db", GeneratedRecipes());
  dir_.Write("backup.mmf", "old\r\n");
  const struct {
    FaultOperation operation;
    int error;
  } kCases[] = {{FaultOperation::kWrite, ENOSPC},
                {FaultOperation::kSync, EIO},
                {FaultOperation::kRename, EACCES}};
  for (const auto& c : kCases) {
    FaultFileSystem faults(HostFileSystem());
    faults.FailNth(c.operation, 1, c.error);
    std::string output;
    EXPECT_EQ(
        Run({"--export", (dir_ / "db").string(), (dir_ / "backup.mmf").string()}, &output, faults),
        kImportFileUnreadable)
        << static_cast<int>(c.operation) << output;
    EXPECT_EQ(dir_.Read("backup.mmf"), "old\r\n") << static_cast<int>(c.operation);
    EXPECT_FALSE(dir_.Exists("backup.mmf.$$$")) << static_cast<int>(c.operation);
  }
}

}  // namespace
}  // namespace kobu
