/*
 * Feeds small JSON-LD texts and web pages to the recipe reader and checks the records that come
 * back, with the counts of malformed blocks, skipped recipes and replaced letters. RecipeJson
 * wraps the members under test in a recipe, and OnlyRecipe reads that text and insists on one
 * recipe and no malformed block. ReadJsonLdRecipes takes bare JSON, while ReadWebPageRecipes first
 * finds the script blocks of a page and numbers the recipes across them. Expected texts are in
 * code page 437, the inputs in UTF-8, so the same letter has different bytes on the two sides.
 */
#include "importer/web_recipe.h"

#include <gtest/gtest.h>

#include <string>

#include "importer/mealmaster_text.h"

namespace kobu {
namespace {

// A JSON-LD recipe with the given members (JSON text after the name).
std::string RecipeJson(std::string_view members, std::string_view name = "Test Dish") {
  // Name and members go in as they stand, without JSON escaping: a quote or backslash in them must
  // already be escaped by the caller. `members` needs no leading comma, since one is added when it
  // is not empty.
  std::string json = "{\"@context\": \"https://schema.org\", \"@type\": \"Recipe\", \"name\": \"";
  json += name;
  json += "\"";
  if (!members.empty()) json += ", " + std::string(members);
  return json + "}";
}

Recipe OnlyRecipe(std::string_view json) {
  const WebReadResult result = ReadJsonLdRecipes(json);
  EXPECT_EQ(result.recipes.size(), 1u) << json;
  EXPECT_EQ(result.malformed_blocks, 0u) << json;
  // The EXPECTs above do not stop the function, and gtest's ASSERT cannot be used where a value is
  // returned. An empty Recipe keeps front() off an empty vector, and the caller's checks go on.
  return result.recipes.empty() ? Recipe{} : result.recipes.front().recipe;
}

// Titles lose tags, have entities decoded, are cut at 60 characters and get capitals for plain
// letters, while accented ones stay small (\x8A, \x96, \x82). Categories are split at commas,
// cuisines follow them, repeats are dropped and five are kept: a, b, c, d, e of six. No category
// at all gives one empty string, not an empty list. Some literals are split because a hex escape
// swallows every hex digit after it: "\xA9e" would be one escape.
TEST(WebRecipeTest, TitleAndCategories) {
  const struct {
    std::string name;
    std::string members;
    std::string title;
    std::vector<std::string> categories;
  } kCases[] = {
      {"Apple Pie", "", "APPLE PIE", {""}},
      {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e",
       "",
       "CR\x8AME BR\x96L\x82"
       "E",
       {""}},
      {"Tom &amp; Jerry&#39;s <b>Stew</b>", "", "TOM & JERRY'S STEW", {""}},
      {std::string(70, 'a'), "", std::string(60, 'A'), {""}},
      {"X", "\"recipeCategory\": \"Dessert\"", "X", {"Dessert"}},
      {"X",
       "\"recipeCategory\": [\"Dessert\", \"Baking\"], \"recipeCuisine\": \"French\"",
       "X",
       {"Dessert", "Baking", "French"}},
      {"X",
       "\"recipeCategory\": \"Main course, Dinner\", \"recipeCuisine\": [\"Italian\"]",
       "X",
       {"Main course", "Dinner", "Italian"}},
      {"X",
       "\"recipeCategory\": [\"a\", \"b\", \"c\", \"d\"], \"recipeCuisine\": [\"e\", \"f\"]",
       "X",
       {"a", "b", "c", "d", "e"}},
      {"X", "\"recipeCategory\": [\"Soup\", \"Soup\"], \"recipeCuisine\": \"Soup\"", "X", {"Soup"}},
      {"X", "\"recipeCategory\": \"Vegetarian dishes\"", "X", {"Vegetarian"}},
  };
  for (const auto& c : kCases) {
    const Recipe recipe = OnlyRecipe(RecipeJson(c.members, c.name));
    EXPECT_EQ(recipe.title, c.title) << c.name << c.members;
    EXPECT_EQ(recipe.categories, c.categories) << c.name << c.members;
  }
}

// The first number becomes the yield, with fractions dropped (2.5 gives 2) and the value held
// within 0 and 32767. The rest becomes the unit, or "Servings" when nothing is left, cut to 10
// characters. An upper end moves into the unit as "-6", whether written with a hyphen, an en dash
// or "to"; in "4 - a lot" no number follows, so the text stays as it is. Of a list, the entry with
// a unit wins over the bare "4" before it. Text without a number gives 0 and stays as the unit.
TEST(WebRecipeTest, YieldShapes) {
  const struct {
    std::string yield;
    int number;
    std::string unit;
  } kCases[] = {
      {"\"4 servings\"", 4, "servings"},
      {"4", 4, "Servings"},
      {"4.0", 4, "Servings"},
      {"2.5", 2, "Servings"},
      {"-3", 0, "Servings"},
      {"1e9", 32767, "Servings"},
      {"\"4\"", 4, "Servings"},
      {"[\"4\", \"4 servings\"]", 4, "servings"},
      {"[\"6\"]", 6, "Servings"},
      {"\"12 cookies\"", 12, "cookies"},
      {"\"4-6 portions\"", 4, "-6 portion"},  // the upper end kept, the unit cut to 10
      {"\"3 to 4 servings\"", 3, "-4 serving"},
      {"\"2 - 3\"", 2, "-3 Serving"},
      {"\"6\xE2\x80\x93"
       "8 pancakes\"",
       6, "-8 pancake"},
      {"\"Serves 4-6\"", 4, "-6 Serving"},
      {"\"4 - a lot\"", 4, "- a lot"},
      {"\"Serves 8\"", 8, "Servings"},
      {"\"1 loaf (about 12 slices)\"", 1, "loaf (abou"},
      {"\"99999 crumbs\"", 32767, "crumbs"},
      {"\"a few\"", 0, "a few"},
  };
  for (const auto& c : kCases) {
    const Recipe recipe = OnlyRecipe(RecipeJson("\"recipeYield\": " + c.yield));
    EXPECT_EQ(recipe.yield, c.number) << c.yield;
    EXPECT_EQ(recipe.yield_unit, c.unit) << c.yield;
  }
  // No yield member at all reads as 0, the same number as a yield without digits.
  EXPECT_EQ(OnlyRecipe(RecipeJson("")).yield, 0);
}

TEST(WebRecipeTest, IngredientLines) {
  // Nine entries give eight lines: the empty one and the lone "-" are dropped, and the last one
  // takes two. Leading hyphens are removed from "- pepper" and "--- nutmeg", because a stored text
  // that starts with "-" continues the line above, as "-whichever is at hand" does. Such a line
  // has quantity 0 and a blank unit. Units are two characters wide, padded with a blank: "c " for
  // cups.
  const Recipe recipe = OnlyRecipe(RecipeJson(
      "\"recipeIngredient\": [\"1 1/2 cups flour\", \"2 tablespoons\", \"salt to taste\", "
      "\"3 large eggs, beaten &amp; strained\", \"\", \"- pepper\", \"--- nutmeg\", \"-\", "
      "\"1 cup crème fraîche or sour cream, whichever is at hand\"]"));
  const struct {
    double quantity;
    std::string unit;
    std::string text;
  } kExpected[] = {
      {1.5, "c ", "flour"},
      {2, "tb", ""},
      {0, "  ", "salt to taste"},
      {3, "lg", "eggs, beaten & strained"},
      {0, "  ", "pepper"},  // never a continuation line
      {0, "  ", "nutmeg"},
      {1, "c ",
       "cr\x8Ame fra\x8C"
       "che or sour cream,"},  // 28 characters, cut at a blank
      {0, "  ", "-whichever is at hand"},
  };
  // Stops here on a wrong count, since the loop indexes the ingredients by the expected rows.
  ASSERT_EQ(recipe.ingredients.size(), std::size(kExpected));
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    EXPECT_EQ(recipe.ingredients[i].quantity, kExpected[i].quantity) << i;
    EXPECT_EQ(recipe.ingredients[i].unit, kExpected[i].unit) << i;
    EXPECT_EQ(recipe.ingredients[i].text, kExpected[i].text) << i;
  }
}

// Paragraphs, line ends and steps each start a new direction with an empty line between them. A
// section's name is written in capitals directly above its first step, without an empty line, and
// an empty line parts it from the section before. A step without text falls back on its name. An
// empty list leaves no directions, not one empty line.
TEST(WebRecipeTest, InstructionShapes) {
  // One word longer than a line: with no blank to break at, it is cut hard after 75 characters and
  // leaves 25.
  const std::string long_step(100, 'x');
  // The wrap falls after "coats", which ends at exactly 75 characters, so a line may be filled to
  // the limit; the blank at the break is dropped.
  const std::string words =
      "Stir the sauce over a low heat for ten minutes, until it thickens and coats the back of "
      "a spoon.";
  const struct {
    std::string instructions;
    std::vector<std::string> directions;
  } kCases[] = {
      {"\"Mix well. Bake.\"", {"Mix well. Bake."}},
      {"\"<p>Mix well.</p><p>Bake &amp; cool.</p>\"", {"Mix well.", "", "Bake & cool."}},
      {"\"Mix well.\\nBake.\"", {"Mix well.", "", "Bake."}},
      {"[\"Mix.\", \"Bake.\"]", {"Mix.", "", "Bake."}},
      {"[{\"@type\": \"HowToStep\", \"text\": \"Mix.\"}, {\"@type\": \"HowToStep\", \"text\": "
       "\"Bake.\"}]",
       {"Mix.", "", "Bake."}},
      {"[{\"@type\": \"HowToStep\", \"name\": \"Only a name.\"}]", {"Only a name."}},
      {"[{\"@type\": \"HowToSection\", \"name\": \"The dough\", \"itemListElement\": ["
       "{\"@type\": \"HowToStep\", \"text\": \"Knead.\"}, {\"@type\": \"HowToStep\", \"text\": "
       "\"Rest.\"}]}, {\"@type\": \"HowToSection\", \"name\": \"Filling\", \"itemListElement\": "
       "[{\"@type\": \"HowToStep\", \"text\": \"Stir.\"}]}]",
       {"THE DOUGH", "Knead.", "", "Rest.", "", "FILLING", "Stir."}},
      {"{\"@type\": \"ItemList\", \"itemListElement\": [{\"@type\": \"HowToStep\", \"text\": "
       "\"One.\"}]}",
       {"One."}},
      {"\"" + words + "\"",
       {"Stir the sauce over a low heat for ten minutes, until it thickens and coats",
        "the back of a spoon."}},
      {"\"" + long_step + "\"", {std::string(75, 'x'), std::string(25, 'x')}},
      {"[]", {}},
  };
  for (const auto& c : kCases) {
    const Recipe recipe = OnlyRecipe(RecipeJson("\"recipeInstructions\": " + c.instructions));
    EXPECT_EQ(recipe.directions, c.directions) << c.instructions;
  }
}

// Recipes are found in a list, in a graph or below another node such as mainEntity, and come out
// in document order. The type may be one of several or a full address. Valid JSON without a
// recipe, even a list of plain values, gives nothing and is not counted as malformed.
TEST(WebRecipeTest, FindsRecipesWhereverTheDocumentHoldsThem) {
  const struct {
    std::string json;
    std::vector<std::string> titles;
  } kCases[] = {
      {RecipeJson("", "One"), {"ONE"}},
      {"[" + RecipeJson("", "One") + ", " + RecipeJson("", "Two") + "]", {"ONE", "TWO"}},
      {"{\"@context\": \"https://schema.org\", \"@graph\": [{\"@type\": \"WebPage\", \"name\": "
       "\"Page\"}, " +
           RecipeJson("", "In Graph") + "]}",
       {"IN GRAPH"}},
      {"{\"@type\": \"WebPage\", \"mainEntity\": " + RecipeJson("", "Main") + "}", {"MAIN"}},
      {"{\"@type\": [\"Recipe\", \"NewsArticle\"], \"name\": \"Typed twice\"}", {"TYPED TWICE"}},
      {"{\"@type\": \"http://schema.org/Recipe\", \"name\": \"Full type\"}", {"FULL TYPE"}},
      {"{\"@type\": \"WebPage\", \"name\": \"No recipe\"}", {}},
      {"[1, \"text\", null, {}]", {}},
  };
  for (const auto& c : kCases) {
    const WebReadResult result = ReadJsonLdRecipes(c.json);
    std::vector<std::string> titles;
    for (const WebRecipe& recipe : result.recipes) titles.push_back(recipe.recipe.title);
    EXPECT_EQ(titles, c.titles) << c.json;
    EXPECT_EQ(result.malformed_blocks, 0u) << c.json;
  }
}

// Two failures are kept apart: text that is not JSON counts as a malformed block, while a recipe
// without a usable name parses but is skipped. A name of blanks is as good as none. Only the first
// kind is checked for an error text, which must begin with the place.
TEST(WebRecipeTest, MalformedJsonAndRecipesThatCannotBeStored) {
  const struct {
    std::string json;
    std::size_t malformed;
    std::size_t skipped;
  } kCases[] = {
      {"{\"@type\": \"Recipe\", \"name\": ", 1, 0},
      {"not json at all", 1, 0},
      {"{\"name\": \"caf\xE9\"}", 1, 0},  // JSON text is UTF-8
      {"", 1, 0},
      {"{\"@type\": \"Recipe\"}", 0, 1},  // no name
      {"{\"@type\": \"Recipe\", \"name\": \"  \"}", 0, 1},
  };
  for (const auto& c : kCases) {
    const WebReadResult result = ReadJsonLdRecipes(c.json);
    EXPECT_TRUE(result.recipes.empty()) << c.json;
    EXPECT_EQ(result.malformed_blocks, c.malformed) << c.json;
    EXPECT_EQ(result.skipped.size(), c.skipped) << c.json;
    if (c.malformed > 0) {
      EXPECT_TRUE(result.first_error.starts_with("at byte ")) << c.json;
    }
  }
  // Sixty steps with an empty line between each two make 119 directions. The first record takes 99
  // of them and the continuation the other 20, so no line is lost at the break.
  std::string many_steps;
  for (int i = 0; i < 60; ++i) many_steps += std::string(i ? ", " : "") + "\"Step.\"";
  // A recipe longer than a record is kept whole, in records that continue it.
  const WebReadResult big =
      ReadJsonLdRecipes(RecipeJson("\"recipeInstructions\": [" + many_steps + "]"));
  EXPECT_TRUE(big.skipped.empty());
  ASSERT_EQ(big.recipes.size(), 1u);
  EXPECT_EQ(big.recipes[0].recipe.directions.size(), 99u);  // of 60 steps and 59 empty lines
  ASSERT_EQ(big.recipes[0].continuations.size(), 1u);
  EXPECT_EQ(big.recipes[0].continuations[0].title, "TEST DISH (2)");
  EXPECT_EQ(big.recipes[0].continuations[0].directions.size(), 20u);
}

TEST(WebRecipeTest, PageWithSeveralBlocksAndRecipes) {
  const std::string page =
      "<!DOCTYPE html><html><head><title>Recipes</title>"
      "<script type=\"application/ld+json\">" +
      RecipeJson("", "First") +
      "</script>"
      "<script type=\"application/ld+json\">{\"@graph\": [" +
      RecipeJson("", "Second") + ", " + RecipeJson("", "Third") +
      "]}</script>"
      "<script type=\"application/ld+json\">{\"@type\": \"Organization\"}</script>"
      "</head><body><p>Text</p></body></html>";
  // Recipes of all blocks go into one list in page order. The block of another type adds nothing,
  // and numbering runs on across blocks: "Third" is the second recipe of its block but number 3 of
  // the page.
  const WebReadResult result = ReadWebPageRecipes(page);
  ASSERT_EQ(result.recipes.size(), 3u);
  EXPECT_EQ(result.recipes[0].recipe.title, "FIRST");
  EXPECT_EQ(result.recipes[2].recipe.title, "THIRD");
  EXPECT_EQ(result.recipes[2].number, 3u);

  const WebReadResult none = ReadWebPageRecipes("<html><body>No recipe</body></html>");
  EXPECT_TRUE(none.recipes.empty());
  EXPECT_EQ(none.malformed_blocks, 0u);

  // A block that does not parse is counted and passed over; the recipes of the blocks after it are
  // still read.
  const WebReadResult broken = ReadWebPageRecipes(
      "<script type=\"application/ld+json\">{broken</script>"
      "<script type=\"application/ld+json\">" +
      RecipeJson("", "Good") + "</script>");
  EXPECT_EQ(broken.malformed_blocks, 1u);
  ASSERT_EQ(broken.recipes.size(), 1u);
  EXPECT_EQ(broken.recipes[0].recipe.title, "GOOD");
}

TEST(WebRecipeTest, JsonLdAsBrowsersReadIt) {
  const struct {
    std::string block;
    std::vector<std::string> titles;
  } kCases[] = {
      // Raw line ends and tabs inside strings.
      {"{\"@type\": \"Recipe\", \"name\": \"Two\nlines\tand a tab\"}", {"TWO LINES AND A TAB"}},
      {"{\"@type\": \"Recipe\", \"name\": \"Bell\x07\"}", {"BELL"}},  // no control byte is kept
      // Comment and CDATA wrappers, comments.
      {"// <![CDATA[\n" + RecipeJson("", "Wrapped") + "\n// ]]>", {"WRAPPED"}},
      {"<!--\n" + RecipeJson("", "Commented") + "\n-->", {"COMMENTED"}},
      {"<![CDATA[" + RecipeJson("", "Cdata") + "]]>", {"CDATA"}},
      {"/* made by hand */ " + RecipeJson("", "Block comment"), {"BLOCK COMMENT"}},
      // The type in any case, and in a list.
      {"{\"@type\": \"recipe\", \"name\": \"Lower\"}", {"LOWER"}},
      {"{\"@type\": [\"Thing\", \"schema:RECIPE\"], \"name\": \"Listed\"}", {"LISTED"}},
      // A graph written as an object of its nodes.
      {"{\"@graph\": {\"0\": {\"@type\": \"WebPage\"}, \"1\": " + RecipeJson("", "Keyed") + "}}",
       {"KEYED"}},
      // An empty block is no error.
      {"", {}},
      {"  \n ", {}},
  };
  // Each block must give its titles without being counted as malformed, so a lenient reading that
  // drops the recipe fails here as well.
  for (const auto& c : kCases) {
    const WebReadResult result =
        ReadWebPageRecipes("<script type=\"application/ld+json\">" + c.block + "</script>");
    std::vector<std::string> titles;
    for (const WebRecipe& recipe : result.recipes) titles.push_back(recipe.recipe.title);
    EXPECT_EQ(titles, c.titles) << c.block;
    EXPECT_EQ(result.malformed_blocks, 0u) << c.block;
  }
  // A block that still does not parse is named with its place in the block.
  const struct {
    std::string block;
    std::string error;
  } kBroken[] = {
      {"{\"name\": \"a\nb\" x}", "at byte 16"},  // the raw line end counts as one byte
      {"  <!-- {\"name\": x} -->", "at byte 17"},
      {"{\"name\": \"open", "at byte 15"},
      {"{\"name\": \"a\tb\nc\" x}", "at byte 18"},  // two escapes before it
  };
  // A control character the page's parser would drop, in a .json file.
  const WebReadResult json = ReadJsonLdRecipes(
      "{\"name\": \"a\tb\x01"
      "c\" x}");
  // The tab is byte 12 and \x01 byte 14, so the stray x is byte 18: a control character still
  // counts in the place. The input literal is split before "c" because c is a hex digit and would
  // join the escape.
  EXPECT_EQ(json.first_error, "at byte 18");
  // Control characters right after the digit do not spoil the number.
  EXPECT_EQ(OnlyRecipe(RecipeJson("\"recipeYield\": \"4\x01\x1F servings\"")).yield, 4);
  for (const auto& c : kBroken) {
    const WebReadResult result =
        ReadWebPageRecipes("<script type=\"application/ld+json\">" + c.block + "</script>");
    EXPECT_EQ(result.malformed_blocks, 1u) << c.block;
    EXPECT_EQ(result.first_error, c.error) << c.block;
  }
}

// The count covers title and directions together: one curly apostrophe in each and one Chinese
// character make 3. A letter with a plain look-alike is counted although the text stays readable,
// and one without becomes "?".
TEST(WebRecipeTest, CountsWhatCodePage437Lacks) {
  const WebReadResult result = ReadJsonLdRecipes(RecipeJson(
      "\"recipeInstructions\": \"Don\xE2\x80\x99t stir.\"", "Chef\xE2\x80\x99s \xE4\xB8\xAD"));
  ASSERT_EQ(result.recipes.size(), 1u);
  EXPECT_EQ(result.recipes[0].recipe.title, "CHEF'S ?");
  EXPECT_EQ(result.recipes[0].recipe.directions, std::vector<std::string>{"Don't stir."});
  EXPECT_EQ(result.replaced, 3u);
}

// The extension is compared without regard to case and taken from the last part of the path, so a
// directory named "a.json" does not count. A bare "json" has no dot and hence no extension.
TEST(WebRecipeTest, FileKindByExtension) {
  const struct {
    std::string_view name;
    WebFileKind kind;
  } kCases[] = {
      {"pie.json", WebFileKind::kJsonLd},  {"PIE.JSON", WebFileKind::kJsonLd},
      {"pie.html", WebFileKind::kWebPage}, {"saved/Pie.HTM", WebFileKind::kWebPage},
      {"pie.mmf", WebFileKind::kNone},     {"a.json/pie.txt", WebFileKind::kNone},
      {"json", WebFileKind::kNone},
  };
  for (const auto& c : kCases) EXPECT_EQ(WebFileKindOf(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace kobu
