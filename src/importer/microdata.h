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

// The page's items that are no property of another, in page order, as a
// JSON list.
nlohmann::json MicrodataItems(const HtmlPage& page);

}  // namespace kobu

#endif  // KOBU_IMPORTER_MICRODATA_H_
