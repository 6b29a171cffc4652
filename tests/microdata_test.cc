#include "importer/microdata.h"

#include <gtest/gtest.h>

#include <string>

#include "importer/web_recipe.h"

namespace kobu {
namespace {

TEST(MicrodataTest, ItemsAndTheirProperties) {
  const struct {
    std::string page;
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

TEST(MicrodataTest, DeeplyNestedItemsAreBoundedAndLinear) {
  std::string page;
  for (int i = 0; i < 5000; ++i) page += "<div itemscope itemtype=\"Thing\" itemprop=\"part\">";
  page += "<b itemprop=\"name\">deep</b>";
  // Text properties in a chain, each holding an item.
  for (int i = 0; i < 5000; ++i) page += "<div itemprop=\"text\">";
  page += "<span itemscope itemtype=\"Thing\"></span>";
  const nlohmann::json items = MicrodataItems(HtmlPage(page));
  ASSERT_EQ(items.size(), 1u);
  int depth = 1;
  for (const nlohmann::json* item = &items[0]; item->contains("part"); item = &(*item)["part"]) {
    ++depth;
  }
  EXPECT_EQ(depth, static_cast<int>(kMaxItemNesting));
}

TEST(MicrodataTest, RecipesOfAPageInMicrodata) {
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
  EXPECT_EQ(recipe.title, "TVAROHOV\x82 KNEDLICKY");  // only ASCII letters fold
  EXPECT_EQ(recipe.categories, std::vector<std::string>{"Dessert"});
  EXPECT_EQ(recipe.yield, 4);
  EXPECT_EQ(recipe.yield_unit, "servings");
  ASSERT_EQ(recipe.ingredients.size(), 1u);  // "ingredients" counts when no recipeIngredient
  EXPECT_EQ(recipe.ingredients[0].text, "eggs");
  EXPECT_EQ(recipe.directions,
            (std::vector<std::string>{"Mix it all.", "", "Boil in salted water."}));
}

TEST(MicrodataTest, JsonLdWinsForTheSameRecipe) {
  const std::string json_ld =
      "<script type=\"application/ld+json\">{\"@type\": \"Recipe\", \"name\": \"Pie\", "
      "\"recipeIngredient\": [\"1 apple\"]}</script>";
  const std::string microdata =
      "<div itemscope itemtype=\"http://schema.org/Recipe\"><h2 itemprop=\"name\">pie</h2>"
      "<span itemprop=\"recipeIngredient\">2 pears</span></div>"
      "<div itemscope itemtype=\"http://schema.org/Recipe\"><h2 itemprop=\"name\">Tart</h2></div>";
  const WebReadResult result = ReadWebPageRecipes(microdata + json_ld);
  ASSERT_EQ(result.recipes.size(), 2u);
  EXPECT_EQ(result.recipes[0].recipe.title, "PIE");
  ASSERT_EQ(result.recipes[0].recipe.ingredients.size(), 1u);
  EXPECT_EQ(result.recipes[0].recipe.ingredients[0].text, "apple");
  EXPECT_EQ(result.recipes[1].recipe.title, "TART");
  EXPECT_EQ(result.recipes[1].number, 2u);
}

}  // namespace
}  // namespace kobu
