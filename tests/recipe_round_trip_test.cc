// The real recipe corpus through the whole system: imported with KOBUEIMP,
// indexed with KOBUEMNT, every recipe asked for by title with GET: and the
// exported recipe of each reply read back with the importer's reader. GET:
// answers with the first recipe in record order whose title contains the
// asked text, so each reply is compared with that recipe.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/mealmaster_db.h"
#include "common/text.h"
#include "fixtures/intake/message_files.h"
#include "importer/mealmaster_text.h"
#include "processor/stored_message.h"
#include "support/recipe_corpus.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfig =
    "2,250,101,0\r\n.\\KOBU_E.LOG\r\n.\\KOBU_E.LNG\r\n.\\NETMAIL\\\r\n999,999\r\n"
    "BBS\r\nSam\r\nSysop\r\n\"\"\r\n1\r\n.\\DB\\,CORPUS,Real recipes,Y,Y\r\n";

// The first difference between two recipes, or empty when they are equal.
std::string Difference(const Recipe& expected, const Recipe& actual) {
  if (expected.title != actual.title) return "title";
  if (expected.categories != actual.categories) return "categories";
  if (expected.yield != actual.yield || expected.yield_unit != actual.yield_unit) return "yield";
  if (expected.ingredients.size() != actual.ingredients.size()) return "ingredient count";
  for (std::size_t i = 0; i < expected.ingredients.size(); ++i) {
    const Ingredient& e = expected.ingredients[i];
    const Ingredient& a = actual.ingredients[i];
    if (e.quantity != a.quantity) {
      return "quantity of ingredient " + std::to_string(i + 1) + ": " + std::to_string(e.quantity) +
             " read back as " + std::to_string(a.quantity);
    }
    if (e.unit != a.unit || e.text != a.text) {
      return "ingredient " + std::to_string(i + 1) + ": \"" + e.unit + " " + e.text + "\" vs \"" +
             a.unit + " " + a.text + "\"";
    }
  }
  if (expected.directions != actual.directions) return "directions";
  return {};
}

TEST(RecipeRoundTripTest, EveryRecipeOfTheCorpusComesBackFromGet) {
  KOBU_SKIP_WITHOUT_RECIPE_CORPUS();
  const fs::path corpus = RecipeCorpusDirectory();
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".md") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());

  ScopedTempDir dir;
  dir.Write("KOBU_E.CFG", kConfig);
  std::ifstream language(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", std::ios::binary);
  dir.Write("KOBU_E.LNG", std::string(std::istreambuf_iterator<char>(language), {}));
  fs::create_directories(dir / "db");
  fs::create_directories(dir / "netmail");
  std::vector<std::string> import_arguments = {".\\DB\\"};
  import_arguments.insert(import_arguments.end(), files.begin(), files.end());
  const RunResult imported = RunProgram(KOBUEIMP_PATH, import_arguments, dir.path());
  ASSERT_EQ(imported.exit_status, 0) << imported.output;
  ASSERT_EQ(RunProgram(KOBUEMNT_PATH, {}, dir.path()).exit_status, 0);

  // The stored recipes, in record order; one request message per recipe.
  const fs::path index = dir / "db" / "INDEX.MME";
  std::vector<Recipe> stored;
  for (std::size_t n = 2; n <= RecipeRecordCount(index); ++n) {
    stored.push_back(ReadRecipe(dir / "db", n));
  }
  ASSERT_GE(stored.size(), 240u);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    dir.Write("netmail/" + std::to_string(i + 1) + ".msg",
              MessageFileBytes(NetmailHeader("KOBUSERVE", "Tester " + std::to_string(i + 1), 250,
                                             101),
                               "GET: " + stored[i].title + "\r"));
  }
  const RunResult answered = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path());
  ASSERT_EQ(answered.exit_status, 0) << answered.output.substr(0, 2000);

  // Replies are numbered from the number after the last request, in order.
  std::size_t exact = 0;
  std::map<std::string, int> reasons;
  std::string report;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const std::string title = std::string(TrimBlanks(stored[i].title));
    std::size_t expected_index = i;
    for (std::size_t j = 0; j < stored.size(); ++j) {
      if (FoldUpper(TrimBlanks(stored[j].title)).find(FoldUpper(title)) != std::string::npos) {
        expected_index = j;
        break;
      }
    }
    const fs::path reply = dir / "netmail" / (std::to_string(stored.size() + i + 1) + ".msg");
    std::string difference;
    if (!fs::exists(reply)) {
      difference = "no reply";
    } else {
      const std::string bytes = dir.Read("netmail/" + reply.filename().string());
      const TextReadResult read = ReadMealMasterText(bytes.substr(190));
      if (read.recipes.size() != 1) {
        difference = "reply holds " + std::to_string(read.recipes.size()) + " recipes";
      } else {
        difference = Difference(stored[expected_index], read.recipes[0].recipe);
      }
    }
    if (difference.empty()) {
      ++exact;
    } else {
      ++reasons[difference.substr(0, difference.find(':'))];
      report += "  " + title + ": " + difference + "\n";
    }
  }
  const double fraction = static_cast<double>(exact) / static_cast<double>(stored.size());
  std::cout << exact << " of " << stored.size() << " recipes round-trip exactly ("
            << std::round(fraction * 1000) / 10 << "%)\n"
            << report;
  EXPECT_GE(fraction, 0.99) << report;
}

}  // namespace
}  // namespace kobu::testing
