// The real recipe corpus through the whole system: imported with KOBUEIMP,
// indexed with KOBUEMNT, recipes asked for by title with GET: and the
// exported recipe of each reply read back with the importer's reader.
//
// GET: answers with the first recipe in record order whose title equals the
// asked text, else with the first whose title contains it. Until the search
// prefers an equal title, a title that appears inside an earlier one brings
// the earlier recipe: such answers are counted on their own (and checked to
// be that earlier recipe), so that the share of right answers can be judged
// with and without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/mealmaster_db.h"
#include "common/stored_message.h"
#include "common/text.h"
#include "importer/mealmaster_text.h"
#include "support/config_text.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/recipe_corpus.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

std::string Config() {
  ConfigText config;
  config.limits = "999,999";
  config.databases = {".\\DB\\,CORPUS,Real recipes,Y,Y"};
  return config.Text();
}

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

// Which recipe GET: with titles[asked] should bring: the first with that
// title; and the first whose title contains it, which the search brings
// while it does not prefer an equal title.
struct Answer {
  std::size_t equal;
  std::size_t containing;
};

Answer ExpectedAnswer(const std::vector<std::string>& titles, std::size_t asked) {
  const std::string wanted = FoldUpper(TrimBlanks(titles[asked]));
  Answer answer{asked, asked};
  for (std::size_t j = titles.size(); j-- > 0;) {
    const std::string title = FoldUpper(TrimBlanks(titles[j]));
    if (title == wanted) answer.equal = j;
    if (title.find(wanted) != std::string::npos) answer.containing = j;
  }
  return answer;
}

// The corpus's text files, in the order they are imported.
std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(RecipeCorpusDirectory())) {
    if (entry.path().extension() != ".md") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A BBS in `dir` with one database holding the corpus: imported with
// KOBUEIMP, indexed with KOBUEMNT.
void ImportCorpus(const ScopedTempDir& dir, const std::vector<std::string>& files) {
  dir.Write("KOBU_E.CFG", Config());
  std::ifstream language(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", std::ios::binary);
  dir.Write("KOBU_E.LNG", std::string(std::istreambuf_iterator<char>(language), {}));
  fs::create_directories(dir / "db");
  fs::create_directories(dir / "netmail");
  std::vector<std::string> import_arguments = {".\\DB\\"};
  import_arguments.insert(import_arguments.end(), files.begin(), files.end());
  const RunResult imported = RunProgram(KOBUEIMP_PATH, import_arguments, dir.path());
  ASSERT_EQ(imported.exit_status, 0) << imported.output;
  ASSERT_EQ(RunProgram(KOBUEMNT_PATH, {}, dir.path()).exit_status, 0);
}

// One GET: message per wanted text, answered by one KOBU_E run. Replies are
// numbered from the number after the last request, in order; the body of
// each (empty when there is none) is returned.
std::vector<std::string> AskWithGet(const ScopedTempDir& dir,
                                    const std::vector<std::string>& wanted) {
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    dir.Write(
        "netmail/" + std::to_string(i + 1) + ".msg",
        MessageFileBytes(NetmailHeader("KOBUSERVE", "Tester " + std::to_string(i + 1), 250, 101),
                         "GET: " + wanted[i] + "\r"));
  }
  const RunResult answered = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path());
  EXPECT_EQ(answered.exit_status, 0) << answered.output.substr(0, 2000);
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const std::string reply = "netmail/" + std::to_string(wanted.size() + i + 1) + ".msg";
    bodies.push_back(dir.Exists(reply) ? dir.Read(reply).substr(190) : std::string());
  }
  return bodies;
}

TEST(RecipeRoundTripTest, EveryRecipeOfTheCorpusComesBackFromGet) {
  KOBU_SKIP_WITHOUT_RECIPE_CORPUS();
  ScopedTempDir dir;
  ImportCorpus(dir, CorpusFiles());
  if (HasFatalFailure()) return;

  // The stored recipes, in record order; one request message per recipe.
  const fs::path index = dir / "db" / "INDEX.MME";
  std::vector<Recipe> stored;
  for (std::size_t n = 2; n <= RecipeRecordCount(HostFileSystem(), index); ++n) {
    stored.push_back(ReadRecipe(HostFileSystem(), dir / "db", n));
  }
  ASSERT_GE(stored.size(), 240u);
  std::vector<std::string> wanted;
  for (const Recipe& recipe : stored) wanted.push_back(recipe.title);
  const std::vector<std::string> replies = AskWithGet(dir, wanted);

  std::size_t exact = 0;
  std::size_t containing = 0;  // answered by an earlier containing title
  std::map<std::string, int> reasons;
  std::string report;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const std::string title = std::string(TrimBlanks(stored[i].title));
    const Answer answer = ExpectedAnswer(wanted, i);
    std::string difference;
    if (replies[i].empty()) {
      difference = "no reply";
    } else {
      const TextReadResult read = ReadMealMasterText(replies[i]);
      if (read.recipes.size() != 1) {
        difference = "reply holds " + std::to_string(read.recipes.size()) + " recipes";
      } else {
        difference = Difference(stored[answer.equal], read.recipes[0].recipe);
        if (!difference.empty() && answer.containing != answer.equal &&
            Difference(stored[answer.containing], read.recipes[0].recipe).empty()) {
          ++containing;
          continue;
        }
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
            << std::round(fraction * 1000) / 10 << "%), " << containing
            << " more came back as the earlier recipe whose title contains theirs\n"
            << report;
  // GET: prefers an equal title, so no recipe comes back as an earlier one
  // whose title contains its own.
  EXPECT_EQ(containing, 0u) << report;
  EXPECT_GE(static_cast<double>(exact), 0.99 * static_cast<double>(stored.size())) << report;
}

// ---------------------------------------------------------------------------
// Every distinct title against the recipe as its source text holds it.

// A recipe of the corpus: as the importer's reader gives it, and the lines
// of its text between the header and the end line.
struct SourceRecipe {
  std::string file;
  Recipe recipe;
  std::vector<std::string_view> body;
};

std::vector<SourceRecipe> ReadSources(const std::vector<std::string>& files,
                                      std::vector<std::string>& contents) {
  std::vector<SourceRecipe> sources;
  contents.reserve(files.size());
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::vector<std::string_view> lines = SplitLines(contents.back());
    for (ParsedRecipe& parsed : ReadMealMasterText(contents.back()).recipes) {
      // The header decides the end line; a next header or the end of the
      // text also ends a recipe.
      const std::string_view header = lines[parsed.line_number - 1];
      const std::string_view end_line = header.starts_with("MMMMM") ? "MMMMM" : "-----";
      std::vector<std::string_view> body;
      for (std::size_t i = parsed.line_number; i < lines.size(); ++i) {
        if (IsRecipeHeader(lines[i]) || TrimTrailingBlanks(lines[i]) == end_line) break;
        body.push_back(lines[i]);
      }
      sources.push_back({fs::path(file).filename().string(), std::move(parsed.recipe), body});
    }
  }
  return sources;
}

// The label word of a label line ("TITLE", "CATEGORIES", "YIELD" or
// "SERVINGS", its colon by column 13), or empty.
std::string LabelWord(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon > 12) return {};
  std::string word = FoldUpper(TrimBlanks(line.substr(0, colon)));
  for (std::string_view label : {"TITLE", "CATEGORIES", "YIELD", "SERVINGS"}) {
    if (word == label) return word;
  }
  return {};
}

// The label lines and blank lines that open a recipe's text end here.
std::size_t LabelBlockEnd(const std::vector<std::string_view>& body) {
  std::size_t end = 0;
  while (end < body.size() && (TrimBlanks(body[end]).empty() || !LabelWord(body[end]).empty())) {
    ++end;
  }
  return end;
}

// The value of the label line `label` of the opening label block, if any.
std::optional<std::string_view> LabelValue(const std::vector<std::string_view>& body,
                                           std::string_view label) {
  for (std::size_t i = 0; i < LabelBlockEnd(body); ++i) {
    if (LabelWord(body[i]) == label) return body[i].substr(body[i].find(':') + 1);
  }
  return std::nullopt;
}

std::string CutTrimmed(std::string_view text, std::size_t width) {
  return std::string(TrimBlanks(TrimBlanks(text).substr(0, width)));
}

// What the label lines of a source text say, within the record's fields:
// the title upper-cased and cut to 60, at most five categories cut to 11
// ("None" is none), the yield number and the unit after it (the word
// "Servings" for a Servings line without one) cut to 10.
std::string LabelDifference(const std::vector<std::string_view>& body, const Recipe& actual) {
  const std::string title = FoldUpper(CutTrimmed(LabelValue(body, "TITLE").value_or(""), 60));
  if (actual.title != title) return "title: \"" + actual.title + "\" for \"" + title + "\"";
  std::vector<std::string> categories;
  std::string_view list = LabelValue(body, "CATEGORIES").value_or("");
  while (!list.empty() || categories.empty()) {
    const std::size_t comma = list.find(',');
    std::string category = CutTrimmed(list.substr(0, comma), kCategoryWidth);
    if (!category.empty() && categories.size() < kMaxCategories) categories.push_back(category);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (categories.empty() || categories == std::vector<std::string>{"None"}) categories = {""};
  if (actual.categories != categories) return "categories";
  std::optional<std::string_view> yield = LabelValue(body, "YIELD");
  const bool servings = !yield;
  if (servings) yield = LabelValue(body, "SERVINGS");
  std::string_view rest = TrimBlanks(yield.value_or(""));
  const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
  const int number = digits == 0 ? 0 : std::stoi(std::string(rest.substr(0, digits)));
  std::string unit = CutTrimmed(rest.substr(digits), kYieldUnitWidth);
  if (servings && yield && unit.empty()) unit = "Servings";
  if (actual.yield != number || actual.yield_unit != unit) {
    return "yield: " + std::to_string(actual.yield) + " " + actual.yield_unit + " for " +
           std::to_string(number) + " " + unit;
  }
  return {};
}

// The words of ingredient and direction lines, counted: blank-separated
// pieces holding a letter, a leading "-" (a continuation) dropped; the
// dashes of a heading line separate words; 0x14 is a blank. Amounts and
// layout are left out, so that only lost or added text shows.
void CountWords(std::string_view line, int sign, std::map<std::string, int>& counts) {
  std::string text(line);
  std::replace(text.begin(), text.end(), '\x14', ' ');
  const std::string_view trimmed = TrimLeadingBlanks(text);
  if (trimmed.starts_with("MMMMM-") || trimmed.starts_with("-----")) {
    std::string heading(trimmed.starts_with("MMMMM") ? trimmed.substr(5) : trimmed);
    std::replace(heading.begin(), heading.end(), '-', ' ');
    std::replace(heading.begin(), heading.end(), '=', ' ');
    text = heading;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    std::string_view word = std::string_view(text).substr(start, end - start);
    while (word.starts_with('-')) word.remove_prefix(1);
    if (std::any_of(word.begin(), word.end(),
                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); })) {
      counts[std::string(word)] += sign;
    }
    pos = end;
  }
}

// The words the export lost or gained against the source's ingredient and
// direction lines (those after the label block), or empty.
std::string WordDifference(const std::vector<std::string_view>& source_body,
                           std::string_view reply) {
  std::map<std::string, int> counts;
  for (std::size_t i = LabelBlockEnd(source_body); i < source_body.size(); ++i) {
    CountWords(source_body[i], 1, counts);
  }
  // Our export: the header, " ", three label lines, an empty line, then the
  // ingredients and directions up to the "Via:" line.
  const std::vector<std::string_view> lines = SplitLines(reply);
  std::size_t header = 0;
  while (header < lines.size() && !lines[header].starts_with("----- Meal-Master(tm) format")) {
    ++header;
  }
  for (std::size_t i = header + 6; i < lines.size() && !lines[i].starts_with("Via: KOBU_E"); ++i) {
    CountWords(lines[i], -1, counts);
  }
  std::string lost;
  std::string gained;
  for (const auto& [word, count] : counts) {
    for (int k = 0; k < count; ++k) lost += " " + word;
    for (int k = 0; k < -count; ++k) gained += " " + word;
  }
  if (lost.empty() && gained.empty()) return {};
  std::string difference = "words:";
  if (!lost.empty()) difference += " lost" + lost.substr(0, 200);
  if (!gained.empty()) {
    difference += (lost.empty() ? " gained" : "; gained") + gained.substr(0, 200);
  }
  return difference;
}

// Asks for every distinct title of the corpus once and compares the
// exported recipe with the first recipe of that title as its text holds it:
// the labels within their fields, every ingredient and direction line as the
// importer's reader stores them (texts cut or continued at their widths,
// amounts as the fraction table shows them, a range as its first value),
// and no word of the ingredients and directions lost or added.
TEST(RecipeRoundTripTest, EveryDistinctTitleComesBackAsItsSourceTextHoldsIt) {
  KOBU_SKIP_WITHOUT_RECIPE_CORPUS();
  const std::vector<std::string> files = CorpusFiles();
  std::vector<std::string> contents;
  const std::vector<SourceRecipe> sources = ReadSources(files, contents);
  ScopedTempDir dir;
  ImportCorpus(dir, files);
  if (HasFatalFailure()) return;
  // The importer keeps every recipe of the corpus, in text order.
  ASSERT_EQ(RecipeRecordCount(HostFileSystem(), dir / "db" / "INDEX.MME"), sources.size() + 1);

  std::vector<std::string> titles;
  for (const SourceRecipe& source : sources) titles.push_back(source.recipe.title);
  std::vector<std::size_t> asked;  // the first recipe of each distinct title
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (ExpectedAnswer(titles, i).equal == i) {
      asked.push_back(i);
      wanted.push_back(std::string(TrimBlanks(titles[i])));
    }
  }
  const std::vector<std::string> replies = AskWithGet(dir, wanted);

  std::size_t right = 0;
  std::size_t containing = 0;  // answered by an earlier containing title
  std::map<std::string, int> reasons;
  std::string report;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    const Answer answer = ExpectedAnswer(titles, asked[k]);
    std::string difference;
    if (replies[k].empty()) {
      difference = "no reply";
    } else {
      const TextReadResult read = ReadMealMasterText(replies[k]);
      if (read.recipes.size() != 1) {
        difference = "reply holds " + std::to_string(read.recipes.size()) + " recipes";
      } else {
        const Recipe& got = read.recipes[0].recipe;
        auto judge = [&](const SourceRecipe& source) {
          std::string found = LabelDifference(source.body, got);
          if (found.empty()) found = Difference(source.recipe, got);
          if (found.empty()) found = WordDifference(source.body, replies[k]);
          return found;
        };
        if (got.title != titles[answer.equal] && answer.containing != answer.equal &&
            got.title == titles[answer.containing]) {
          difference = judge(sources[answer.containing]);
          if (difference.empty()) {
            ++containing;
            report += "  " + wanted[k] + ": answered with the earlier " + got.title + "\n";
            continue;
          }
          difference = "answered with the earlier " + got.title + ", and that " + difference;
        } else {
          difference = judge(sources[answer.equal]);
        }
      }
    }
    if (difference.empty()) {
      ++right;
    } else {
      ++reasons[difference.substr(0, difference.find(':'))];
      report += "  " + wanted[k] + " (" + sources[asked[k]].file + "): " + difference + "\n";
    }
  }
  const auto percent = [&](std::size_t n) {
    return std::round(1000.0 * static_cast<double>(n) / static_cast<double>(asked.size())) / 10;
  };
  std::cout << right << " of " << asked.size() << " distinct titles come back right ("
            << percent(right) << "%); " << containing << " (" << percent(containing)
            << "%) more come back as an earlier recipe whose title contains theirs\n";
  for (const auto& [reason, count] : reasons) std::cout << "  " << count << " x " << reason << "\n";
  std::cout << report;
  ASSERT_GE(asked.size(), 240u);
  // GET: prefers an equal title, so no title is answered by an earlier one
  // that contains it.
  EXPECT_EQ(containing, 0u) << report;
  EXPECT_GE(static_cast<double>(right), 0.99 * static_cast<double>(asked.size())) << report;
}

}  // namespace
}  // namespace kobu::testing
