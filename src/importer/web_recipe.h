// Reader of web recipes: schema.org Recipe data in JSON-LD, as a .json file
// or in the <script type="application/ld+json"> blocks of a saved web page,
// and in the page's microdata and RDFa (microdata.h), which are mapped as
// JSON-LD is; a recipe a page gives both ways is read from the JSON-LD, and
// a page with neither is read by the class names of the common recipe
// plugins. A block is read as browsers read it: raw control characters in
// its strings, comments, comment and CDATA markers around it; an empty
// block of a page is no error. A block may hold one recipe, a list of them,
// or an "@graph" (a list, or an object of nodes) among which the recipes
// stand (also a page's "mainEntity"); a node is a recipe when its "@type"
// is, or lists, "Recipe" in any case. A recipe longer than one record goes
// on in the records after it (common/continued_recipe.h).
//
// How a recipe becomes the Recipe the Meal-Master text reader gives (each
// property also by its older name where it has one: "headline" for a
// missing name, "recipeType", "yield", "ingredients" or "ingredient" (a text,
// or an item of "amount" and "name"), "instructions"):
//   name               the title, in upper case, cut to 60 characters;
//   recipeCategory,    the categories: every category, then every cuisine
//   recipeCuisine      while there is room, up to five, each cut to 11
//                      characters, repeated ones once; none gives one empty;
//   recipeYield        "4 servings" gives 4 and "servings", 4 gives 4 and
//                      "Servings" (a fraction is dropped), "4-6 servings" 4
//                      and "-6 serving" (the upper end before the unit, cut
//                      to 10); of a list the first entry with a unit text
//                      counts, else the first;
//   recipeIngredient   one ingredient per line (ingredient_line.h); a text
//                      beyond 28 characters goes on in continuation lines
//                      ("-" and the rest), as Meal-Master writes long items;
//   recipeInstructions a text (its lines), a list of texts or of HowToStep
//                      (their "text", else "name"), HowToSection (its name as
//                      a heading line in upper case, then its steps), also
//                      inside an ItemList; each step a paragraph wrapped to 75
//                      characters, an empty line between paragraphs.
// HTML tags and character references inside every text are removed
// (html_text.h), and the texts, which JSON holds in Unicode, are converted to
// code page 437 (text_encoding.h); the characters it lacks are counted.
#ifndef KOBU_IMPORTER_WEB_RECIPE_H_
#define KOBU_IMPORTER_WEB_RECIPE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/recipe.h"

namespace kobu {

// Why a web file gave no recipe (shown to the sysop by the importer).
inline constexpr std::string_view kNoWebRecipeReason = "no schema.org Recipe in it";
inline constexpr std::string_view kMalformedJsonReason = "malformed JSON";

inline constexpr std::string_view kNoNameReason = "no name";

// A recipe of a web file and its place among the file's recipes (from 1).
// A recipe longer than one record is `recipe` and the records that continue
// it, titled "... (2)" and on (common/continued_recipe.h).
struct WebRecipe {
  Recipe recipe;
  std::size_t number;
  std::vector<Recipe> continuations;
};

struct SkippedWebRecipe {
  std::size_t number;
  std::string reason;  // kNoNameReason
};

struct WebReadResult {
  std::vector<WebRecipe> recipes;         // in file order
  std::vector<SkippedWebRecipe> skipped;  // a recipe without a name, or too large
  std::size_t replaced = 0;               // characters transliterated or replaced
  std::size_t control_bytes = 0;          // blanked (importer/stored_text.h)
  // Blocks that were no valid JSON; a page's other blocks are still read.
  std::size_t malformed_blocks = 0;
  std::string first_error;  // where the parser stopped in the first of them
  // A page beyond a limit of the HTML parser (html_text.h): what is beyond
  // it was not read.
  std::string exceeded_limit;
};

// The recipes of a JSON-LD document.
WebReadResult ReadJsonLdRecipes(std::string_view json);

// The recipes of every JSON-LD block of a web page.
WebReadResult ReadWebPageRecipes(std::string_view html);

// What the importer reads a file as, by its name's extension (any case):
// ".json" JSON-LD, ".html" and ".htm" web pages; a file of another name by
// its first bytes (after a byte-order mark and white space): "{" or "["
// JSON-LD, "<!DOCTYPE html", "<html", "<head", "<meta", "<body", "<script"
// or "<!--" (any case) a web page; everything else Meal-Master text.
enum class WebFileKind { kNone, kJsonLd, kWebPage };
WebFileKind WebFileKindOf(std::string_view file_name);
WebFileKind WebFileKindOf(std::string_view file_name, std::string_view content);

// Why a file that is read as Meal-Master text was skipped.
inline constexpr std::string_view kNoRecipeReason = "no recipe in it";

}  // namespace kobu

#endif  // KOBU_IMPORTER_WEB_RECIPE_H_
