// The schema.org items of a web page's microdata (itemscope, itemtype,
// itemprop) and of its RDFa (typeof, property), which the same walk reads,
// given as JSON-LD nodes so that the web recipe reader maps them as it maps
// JSON-LD:
//   an item            {"@type": its itemtype (or typeof), one member a
//                      property}; an item without a type has none;
//   a property         its name (the last part of a full URL, "schema:name"
//                      gives "name"; names that begin with "@" are none);
//                      an element with several names gives each; a name
//                      given again makes a list;
//   a property value   an item when the element is one, else its "content"
//                      attribute, else "datetime" (<time>), "href" (<a>,
//                      <link>), "src" (<img>), "value" (<data>, <meter>),
//                      else the element's text with its line breaks
//                      (html_text.h).
// A property belongs to the nearest item around it; properties outside
// every item are not read. Items nested more than kMaxItemNesting deep are
// not read, so that the work stays linear in the page.
#ifndef KOBU_IMPORTER_MICRODATA_H_
#define KOBU_IMPORTER_MICRODATA_H_

#include <cstddef>
#include <nlohmann/json.hpp>

#include "importer/html_text.h"

namespace kobu {

inline constexpr std::size_t kMaxItemNesting = 16;

// Which markup makes the items: schema.org microdata and RDFa, or, as a
// last resort for pages without them, the class names of the common recipe
// plugins and microformats: an element of class "h-recipe", "wprm-recipe"
// or "tasty-recipes" is a Recipe item; "p-name", "wprm-recipe-name" and
// "tasty-recipes-title" give its name, "p-ingredient" and
// "wprm-recipe-ingredient" an ingredient, "e-instructions" and
// "wprm-recipe-instruction-text" the instructions, "p-yield",
// "wprm-recipe-servings" and "tasty-recipes-yield" the yield, and each list
// item (<li>) inside "tasty-recipes-ingredients" or
// "tasty-recipes-instructions" an ingredient or a step.
enum class ItemMarkup { kSchemaOrg, kRecipeClasses };

// The page's items that are no property of another, in page order, as a
// JSON list.
nlohmann::json MicrodataItems(const HtmlPage& page, ItemMarkup markup = ItemMarkup::kSchemaOrg);

}  // namespace kobu

#endif  // KOBU_IMPORTER_MICRODATA_H_
