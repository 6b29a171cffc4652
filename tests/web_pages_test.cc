// The saved web pages of tests/web_pages/: each page's recipes (JSON-LD,
// microdata, RDFa; several languages and shapes) against what its
// .expected file says the export must show: lines "title: ", "yield: " (the
// export's yield line), "ingredient: " and "direction: " (export lines, in
// this order within the recipe), and "count: " (the recipes of the page).
// The expected texts hold only letters code page 437 has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/continued_recipe.h"
#include "common/mealmaster_export.h"
#include "host/clock.h"
#include "host/console.h"
#include "importer/importer_run.h"
#include "importer/text_encoding.h"
#include "importer/web_recipe.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

namespace fs = std::filesystem;

const fs::path kPages = fs::path(KOBU_SOURCE_DIR) / "tests" / "web_pages";

// Binary mode keeps the bytes as they lie on disk, line ends included. A file that cannot be
// opened gives an empty string and no error, so a page with recipes but without its .expected file
// fails at the last check of its round.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Sorted because directory_iterator gives entries in no set order; failures and the importer's
// arguments then come in the same order on each machine.
std::vector<fs::path> Pages() {
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(kPages)) {
    if (entry.path().extension() == ".html") pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// An expected text in the export's bytes.
std::string InCodePage437(std::string_view text) {
  const Cp437Text converted = ConvertToCp437(text, TextEncoding::kUtf8);
  // A letter replaced here could equal the same replacement in the export and hide a loss, so it
  // fails the test by itself.
  EXPECT_EQ(converted.replaced, 0u) << "expected text with a letter code page 437 lacks: " << text;
  return converted.text;
}

TEST(WebPagesTest, EveryPageGivesItsExpectedLines) {
  const std::vector<fs::path> pages = Pages();
  // An empty or half-copied directory would otherwise pass with little or nothing compared.
  ASSERT_GE(pages.size(), 30u);
  for (const fs::path& page : pages) {
    const std::string name = page.filename().string();
    const WebReadResult result = ReadWebPageRecipes(ReadWhole(page));
    EXPECT_EQ(result.malformed_blocks, 0u) << name;
    EXPECT_TRUE(result.skipped.empty()) << name;
    std::vector<std::vector<std::string>> exports;
    std::vector<std::string> titles;
    for (const WebRecipe& web : result.recipes) {
      // The continuation records are joined back on first, so expected lines may come from any
      // part of a long recipe.
      Recipe whole = web.recipe;
      for (const Recipe& continuation : web.continuations) AppendContinuation(whole, continuation);
      exports.push_back(ExportLines(whole));
      titles.push_back(whole.title);
    }
    // replace_extension changes the path it is called on, hence the copy of `page`.
    std::istringstream expected(ReadWhole(fs::path(page).replace_extension(".expected")));
    std::string line;
    int recipe = -1;
    std::size_t next = 0;  // the export line the next expected line is looked for from
    while (std::getline(expected, line)) {
      const std::size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos) << name << ": " << line;
      const std::string kind = line.substr(0, colon);
      const std::string text = InCodePage437(line.substr(colon + 2));
      // Handled before the check for a title, so a page without recipes can consist of "count: 0"
      // alone.
      if (kind == "count") {
        EXPECT_EQ(result.recipes.size(), std::stoul(text)) << name;
        continue;
      }
      if (kind == "title") {
        // A title moves on to the next recipe, and the search starts again at the top of that
        // recipe's export.
        ++recipe;
        next = 0;
        ASSERT_LT(static_cast<std::size_t>(recipe), titles.size()) << name << ": " << line;
        EXPECT_EQ(titles[recipe], text) << name;
        continue;
      }
      ASSERT_GE(recipe, 0) << name << ": a line before the first title";
      const std::vector<std::string>& lines = exports[recipe];
      if (kind == "yield") {
        ASSERT_GT(lines.size(), 4u) << name;
        EXPECT_EQ(lines[4], text) << name;
        continue;
      }
      ASSERT_TRUE(kind == "ingredient" || kind == "direction") << name << ": " << line;
      const auto found =
          std::find(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end(), text);
      EXPECT_NE(found, lines.end()) << name << ": no line \"" << text << "\" in its place";
      // After a miss the place stays put, so the lines that follow are still looked for.
      if (found != lines.end()) next = static_cast<std::size_t>(found - lines.begin()) + 1;
    }
    // `recipe` is the index of the last title read, one less than the number of titles; without
    // titles it is -1 and the page must give no recipe.
    EXPECT_EQ(static_cast<std::size_t>(recipe + 1), titles.size())
        << name << ": recipes not expected";
  }
}

TEST(WebPagesTest, EveryPageImports) {
  const testing::ScopedTempDir dir;
  fs::create_directory(dir / "db");
  // The database directory goes first, then the pages, all imported in one run.
  std::vector<std::string> arguments{(dir / "db").string()};
  for (const fs::path& page : Pages()) arguments.push_back(page.string());
  RecordingConsole console;
  FixedClock clock({1996, 3, 7, 9, 5, 3});
  EXPECT_EQ(RunImporter(arguments, console, testing::HostFileSystem(), clock), kImportComplete)
      << console.text();
}

}  // namespace
}  // namespace kobu
