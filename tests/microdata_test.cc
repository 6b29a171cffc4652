/*
 * Checks how recipes marked up in a page's HTML are read, at two levels. The first two tests look
 * at the JSON that MicrodataItems makes of a parsed page; the others hand the page's text to
 * ReadWebPageRecipes and look at the finished recipes, with folded titles, split yields and
 * ingredients, and directions as lines. Some of them fix which source wins: JSON-LD before
 * microdata for a recipe of the same title, and the class names of recipe plugins only on a page
 * without a schema.org recipe. Each test builds its own pages, and no state passes between them.
 */
#include "importer/microdata.h"

#include <gtest/gtest.h>

#include <string>

#include "importer/web_recipe.h"

namespace kobu {
namespace {

TEST(MicrodataTest, ItemsAndTheirProperties) {
  // Where an element carries its value in an attribute, that is expected instead of its text: the
  // time element gives "PT1H" and not "1 hour", and the link gives its href "/stew" as written,
  // not made absolute.
  const struct {
    std::string page;
    // Compared with dump(), so it must match byte for byte. nlohmann::json sorts the keys of an
    // object, hence "@type" first and then the names in alphabetical order, whatever their order
    // in the page. A property met once is a plain string; one met twice, like recipeIngredient in
    // the first case, becomes an array in page order.
    std::string items;  // the JSON they give
  } kCases[] = {
      {"<div itemscope itemtype=\"http://schema.org/Recipe\"><h1 itemprop=\"name\">Pie</h1>"
       "<meta itemprop=\"recipeYield\" content=\"4\"><ul><li itemprop=\"recipeIngredient\">1 "
       "cup flour</li><li itemprop=\"recipeIngredient\">2 eggs</li></ul></div>",
       R"([{"@type":"http://schema.org/Recipe","name":"Pie","recipeIngredient":["1 cup flour",)"
       R"("2 eggs"],"recipeYield":"4"}])"},
      // Nested items, several names, times, links and pictures.
      {"<div itemscope itemtype=\"https://schema.org/Recipe\"><span itemprop=\"name "
       "alternateName\">Stew</span><time itemprop=\"cookTime\" datetime=\"PT1H\">1 hour</time>"
       "<a itemprop=\"url\" href=\"/stew\">here</a><img itemprop=\"image\" src=\"s.jpg\">"
       "<div itemprop=\"recipeInstructions\" itemscope itemtype=\"http://schema.org/HowToStep\">"
       "<p itemprop=\"text\">Boil.</p></div></div>",
       R"([{"@type":"https://schema.org/Recipe","alternateName":"Stew","cookTime":"PT1H",)"
       R"("image":"s.jpg","name":"Stew","recipeInstructions":{"@type":"http://schema.org/HowToStep",)"
       R"("text":"Boil."},"url":"/stew"}])"},
      // Text with its line breaks; properties inside a text property are its text.
      {"<div itemscope itemtype=\"Recipe\"><div itemprop=\"recipeInstructions\"><p>Mix.</p>"
       "<p itemprop=\"name\">Bake.</p></div></div>",
       R"([{"@type":"Recipe","recipeInstructions":"Mix.\nBake."}])"},
      // RDFa.
      {"<div vocab=\"http://schema.org/\" typeof=\"Recipe\"><span property=\"name\">Soup</span>"
       "<span property=\"schema:recipeIngredient\">1 l water</span></div>",
       R"([{"@type":"Recipe","name":"Soup","recipeIngredient":"1 l water"}])"},
      // Properties outside every item, an item without a type.
      {"<p itemprop=\"name\">Alone</p><div itemscope><b itemprop=\"x\">y</b></div>",
       R"([{"x":"y"}])"},
      {"<p>No data</p>", "[]"},
      // JSON-LD's own words are no property names.
      {"<div itemscope itemtype=\"Recipe\"><b itemprop=\"@type\">Thing</b><i itemprop=\"@id\">x</i>"
       "</div>",
       R"([{"@type":"Recipe"}])"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MicrodataItems(HtmlPage(c.page)).dump(), c.items) << c.page;
  }
}

// Nesting far past the limit must not make the page fail: the outer kMaxItemNesting items remain
// and the deeper ones are left out. The 5000 has to stay above that limit, or the chain would end
// by itself first. The divs are never closed, so the HTML parser has to cope with 10,000 open
// elements as well.
TEST(MicrodataTest, DeeplyNestedItemsAreBoundedAndLinear) {
  std::string page;
  for (int i = 0; i < 5000; ++i) page += "<div itemscope itemtype=\"Thing\" itemprop=\"part\">";
  page += "<b itemprop=\"name\">deep</b>";
  // Text properties in a chain, each holding an item.
  for (int i = 0; i < 5000; ++i) page += "<div itemprop=\"text\">";
  // This one item lies inside all 5000 text properties. Looking through the subtree of each
  // property separately would visit about 5000 * 5000 / 2 = 12.5 million elements.
  page += "<span itemscope itemtype=\"Thing\"></span>";
  const nlohmann::json items = MicrodataItems(HtmlPage(page));
  // The outermost div has an itemprop too, but no item around it, so it is a top-level item.
  // ASSERT ends the test before items[0] is used on an empty list.
  ASSERT_EQ(items.size(), 1u);
  int depth = 1;
  // contains() has to come before the lookup, because operator[] on a const json must not be given
  // a missing key.
  for (const nlohmann::json* item = &items[0]; item->contains("part"); item = &(*item)["part"]) {
    ++depth;
  }
  EXPECT_EQ(depth, static_cast<int>(kMaxItemNesting));
}

TEST(MicrodataTest, RecipesOfAPageInMicrodata) {
  // A hex escape takes in all hex digits that follow it, so a letter from a to f right after one
  // would have to go into a separate literal. Here a space and a "k" end them.
  const std::string page =
      "<html><body><article itemscope itemtype=\"http://schema.org/Recipe\">"
      "<h1 itemprop=\"name\">Tvarohov\xC3\xA9 knedli\xC4\x8Dky</h1>"
      "<span itemprop=\"recipeCategory\">Dessert</span>"
      "<span itemprop=\"recipeYield\">4 servings</span>"
      "<ul><li itemprop=\"ingredients\">250 g tvaroh</li>"
      "<li itemprop=\"recipeIngredient\">2 eggs</li></ul>"
      "<div itemprop=\"recipeInstructions\"><ol><li>Mix it all.</li><li>Boil in salted "
      "water.</li></ol></div></article></body></html>";
  const WebReadResult result = ReadWebPageRecipes(page);
  ASSERT_EQ(result.recipes.size(), 1u);
  const Recipe& recipe = result.recipes[0].recipe;
  // The two UTF-8 bytes of the accented e (C3 A9) come back as the single byte 0x82, which stays
  // as it is, while the c with a caron (C4 8D) ends up as a plain C.
  EXPECT_EQ(recipe.title, "TVAROHOV\x82 KNEDLICKY");  // only ASCII letters fold
  EXPECT_EQ(recipe.categories, std::vector<std::string>{"Dessert"});
  EXPECT_EQ(recipe.yield, 4);
  EXPECT_EQ(recipe.yield_unit, "servings");
  ASSERT_EQ(recipe.ingredients.size(), 1u);  // "ingredients" counts when no recipeIngredient
  EXPECT_EQ(recipe.ingredients[0].text, "eggs");
  // Each list item is a step, and an empty line stands between two steps, so two items give three
  // lines.
  EXPECT_EQ(recipe.directions,
            (std::vector<std::string>{"Mix it all.", "", "Boil in salted water."}));
}

TEST(MicrodataTest, RecipePluginClassesAsALastResort) {
  const struct {
    std::string page;
    std::string title;
    std::vector<std::string> ingredients;  // texts
    std::vector<std::string> directions;
  } kCases[] = {
      {"<div class=\"h-recipe\"><h1 class=\"p-name\">Toast</h1><ul><li class=\"p-ingredient\">2 "
       "slices bread</li><li class=\"p-ingredient\">butter</li></ul><div "
       "class=\"e-instructions\"><p>Toast.</p><p>Butter.</p></div></div>",
       "TOAST",
       {"bread", "butter"},
       {"Toast.", "", "Butter."}},
      {"<div class=\"wprm-recipe-container\"><div class=\"wprm-recipe wprm-recipe-template-x\">"
       "<h2 class=\"wprm-recipe-name wprm-block-text-bold\">Pasta</h2><ul><li "
       "class=\"wprm-recipe-ingredient\"><span class=\"wprm-recipe-ingredient-amount\">200</span> "
       "<span class=\"wprm-recipe-ingredient-unit\">g</span> <span "
       "class=\"wprm-recipe-ingredient-name\">spaghetti</span></li></ul><ul><li "
       "class=\"wprm-recipe-instruction\"><div class=\"wprm-recipe-instruction-text\">Boil the "
       "pasta.</div></li></ul></div></div>",
       "PASTA",
       {"spaghetti"},
       {"Boil the pasta."}},
      {"<div class=\"tasty-recipes tasty-recipes-123\"><h2 class=\"tasty-recipes-title\">Soup</h2>"
       "<div class=\"tasty-recipes-ingredients\"><h4>Ingredients</h4><ul><li>1 l water</li><li>1 "
       "onion</li></ul></div><div class=\"tasty-recipes-instructions\"><ol><li>Chop.</li><li>Boil."
       "</li></ol></div></div>",
       "SOUP",
       {"water", "onion"},
       {"Chop.", "", "Boil."}},
  };
  for (const auto& c : kCases) {
    const WebReadResult result = ReadWebPageRecipes(c.page);
    // One recipe, even where an outer container and the div inside it both carry the plugin's
    // class names, as in the second page. ASSERT leaves the whole test, so the remaining pages are
    // not tried after a failure here.
    ASSERT_EQ(result.recipes.size(), 1u) << c.page;
    const Recipe& recipe = result.recipes[0].recipe;
    EXPECT_EQ(recipe.title, c.title) << c.page;
    std::vector<std::string> texts;
    // Only the texts are compared: "2 slices bread" leaves "bread", and the separate spans for
    // 200, g and spaghetti leave "spaghetti". The "Ingredients" heading of the third page must not
    // turn up as an ingredient.
    for (const Ingredient& ingredient : recipe.ingredients) texts.push_back(ingredient.text);
    EXPECT_EQ(texts, c.ingredients) << c.page;
    EXPECT_EQ(recipe.directions, c.directions) << c.page;
  }
  // Beside other schema.org items.
  const WebReadResult beside = ReadWebPageRecipes(
      "<ol itemscope itemtype=\"https://schema.org/BreadcrumbList\"><li "
      "itemprop=\"itemListElement\" "
      "itemscope itemtype=\"https://schema.org/ListItem\"><span itemprop=\"name\">Home</span></li>"
      "</ol><script type=\"application/ld+json\">{\"@type\": \"Organization\"}</script>"
      "<div class=\"h-recipe\"><h1 class=\"p-name\">Toast</h1></div>");
  // The breadcrumb list and the organization are schema.org items but no recipes, so they must not
  // keep the plugin classes from being read.
  ASSERT_EQ(beside.recipes.size(), 1u);
  EXPECT_EQ(beside.recipes[0].recipe.title, "TOAST");
  // Only when the page has no schema.org recipe.
  const WebReadResult both = ReadWebPageRecipes(
      "<div class=\"h-recipe\"><h1 class=\"p-name\">Toast</h1></div>"
      "<div itemscope itemtype=\"http://schema.org/Recipe\"><h1 itemprop=\"name\">Tea</h1></div>");
  // The choice is made for the page, not for each recipe: Toast is dropped although it comes first
  // and has another title than Tea.
  ASSERT_EQ(both.recipes.size(), 1u);
  EXPECT_EQ(both.recipes[0].recipe.title, "TEA");
}

TEST(MicrodataTest, OlderVocabularyOfRecipes) {
  const WebReadResult result = ReadWebPageRecipes(
      "<div itemscope itemtype=\"http://data-vocabulary.org/Recipe\"><h1 itemprop=\"name\">Chili"
      "</h1><span itemprop=\"recipeType\">Main dish</span><span itemprop=\"yield\">6 bowls</span>"
      "<ul><li itemprop=\"ingredient\" itemscope itemtype=\"http://data-vocabulary.org/"
      "RecipeIngredient\"><span itemprop=\"amount\">2 lb</span> <span itemprop=\"name\">beef"
      "</span></li><li itemprop=\"ingredient\">1 onion</li></ul><div "
      "itemprop=\"instructions\">Brown the beef.</div></div>"
      "<div itemscope itemtype=\"http://schema.org/Recipe\"><h1 itemprop=\"headline\">Rolls</h1>"
      "</div>");
  // Recipes of both vocabularies count on one page, and they keep the order of the page.
  ASSERT_EQ(result.recipes.size(), 2u);
  const Recipe& recipe = result.recipes[0].recipe;
  EXPECT_EQ(recipe.title, "CHILI");
  EXPECT_EQ(recipe.categories, std::vector<std::string>{"Main dish"});
  EXPECT_EQ(recipe.yield, 6);
  EXPECT_EQ(recipe.yield_unit, "bowls");
  ASSERT_EQ(recipe.ingredients.size(), 2u);
  // An ingredient that is an item of its own is split like a plain line: "2 lb" and "beef" give
  // quantity 2, unit "lb" and text "beef".
  EXPECT_EQ(recipe.ingredients[0].quantity, 2.0);
  EXPECT_EQ(recipe.ingredients[0].unit, "lb");
  EXPECT_EQ(recipe.ingredients[0].text, "beef");
  EXPECT_EQ(recipe.ingredients[1].text, "onion");
  EXPECT_EQ(recipe.directions, std::vector<std::string>{"Brown the beef."});
  EXPECT_EQ(result.recipes[1].recipe.title, "ROLLS");  // a headline when no name
}

TEST(MicrodataTest, JsonLdWinsForTheSameRecipe) {
  const std::string json_ld =
      "<script type=\"application/ld+json\">{\"@type\": \"Recipe\", \"name\": \"Pie\", "
      "\"recipeIngredient\": [\"1 apple\"]}</script>";
  const std::string microdata =
      "<div itemscope itemtype=\"http://schema.org/Recipe\"><h2 itemprop=\"name\">pie</h2>"
      "<span itemprop=\"recipeIngredient\">2 pears</span></div>"
      "<div itemscope itemtype=\"http://schema.org/Recipe\"><h2 itemprop=\"name\">Tart</h2></div>";
  // The microdata goes first, so that JSON-LD cannot win merely by its place in the page.
  const WebReadResult result = ReadWebPageRecipes(microdata + json_ld);
  ASSERT_EQ(result.recipes.size(), 2u);
  // "Pie" and "pie" fold to the same title and so are one recipe; its ingredient shows which
  // source was kept, the apple of the JSON-LD or the pears of the microdata.
  EXPECT_EQ(result.recipes[0].recipe.title, "PIE");
  ASSERT_EQ(result.recipes[0].recipe.ingredients.size(), 1u);
  EXPECT_EQ(result.recipes[0].recipe.ingredients[0].text, "apple");
  EXPECT_EQ(result.recipes[1].recipe.title, "TART");
  // The dropped duplicate leaves no gap in the numbers: Tart, at index 1, is number 2.
  EXPECT_EQ(result.recipes[1].number, 2u);
}

}  // namespace
}  // namespace kobu
