#include "importer/database_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/mealmaster_db.h"
#include "common/mealmaster_format.h"
#include "common/mealmaster_writer.h"
#include "host/console.h"
#include "host/files.h"
#include "importer/importer_run.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

namespace fs = std::filesystem;
using testing::HostFileSystem;
using testing::ScopedTempDir;

constexpr LocalDateTime kToday = {2026, 12, 24, 18, 30, 0};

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
  recipes.push_back(Recipe{"NO INGREDIENTS", {""}, 0, "", {}, {"Just wait."}});
  recipes.push_back(Recipe{"NO DIRECTIONS", {""}, 1, "Loaf", {Line(0.75, "c ", "Flour")}, {}});
  Recipe big{"MANY LINES", {"Test"}, 10, "Servings", {}, {}};
  for (int i = 0; i < 60; ++i)
    big.ingredients.push_back(Line(i + 0.5, "ts", "Item " + std::to_string(i)));
  for (int i = 0; i < 39; ++i) big.directions.push_back("Step " + std::to_string(i) + ".");
  recipes.push_back(big);
  return recipes;
}

class DatabaseExportTest : public ::testing::Test {
 protected:
  // Runs KOBUEIMP with the arguments; the console text goes to `output`.
  int Run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    RecordingConsole console;
    FixedClock clock(kToday);
    ImportOptions options;
    options.clock = &clock;
    const int status = RunImporter(arguments, console, HostFileSystem(), options);
    if (output) *output = console.text();
    return status;
  }

  // Exports `original` to a file, imports that into a fresh directory and
  // expects the three database files to be equal byte for byte.
  void ExpectRoundTrip(const fs::path& original, std::size_t recipes) {
    const std::string name = original.filename().string();
    const fs::path text = dir_ / (name + ".mmf");
    const fs::path copy = dir_ / (name + "-copy");
    std::string output;
    ASSERT_EQ(Run({"--export", original.string(), text.string()}, &output), kImportComplete)
        << output;
    EXPECT_EQ(output, std::to_string(recipes) + " recipes exported\n");
    fs::create_directory(copy);
    ASSERT_EQ(Run({copy.string(), text.string()}, &output), kImportComplete) << output;
    EXPECT_EQ(output, std::to_string(recipes) + " recipes read, " + std::to_string(recipes) +
                          " imported, 0 skipped\n");
    for (const char* file : {"INDEX.MME", "INGRED.MME", "DIRECT.MME"}) {
      EXPECT_TRUE(dir_.Read(name + "/" + file) == dir_.Read(name + "-copy/" + file))
          << name << " " << file;
    }
  }

  ScopedTempDir dir_;
};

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
  ImportOptions options;
  options.clock = &clock;
  EXPECT_EQ(RunImporter({"--export", (dir_ / "db").string()}, terminal, HostFileSystem(), options),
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

TEST_F(DatabaseExportTest, EmptyOrMissingDatabaseAndWrongArguments) {
  std::string output;
  EXPECT_EQ(Run({"--export", (dir_ / "none").string(), (dir_ / "out.mmf").string()}, &output),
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

}  // namespace
}  // namespace kobu
