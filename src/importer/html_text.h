// What the web recipe reader needs of HTML, done with libxml2's HTML parser:
// a saved web page parsed into its tree (its JSON-LD blocks, and the tree
// itself for the microdata walk, microdata.h), and the plain text of the
// short HTML fragments that web recipes put inside their texts.
#ifndef KOBU_IMPORTER_HTML_TEXT_H_
#define KOBU_IMPORTER_HTML_TEXT_H_

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// The reason a page's content was not read whole: one of libxml2's limits,
// or ours, was passed (shown to the sysop as it stands).
inline constexpr std::string_view kPageTooLargeLimit = "page larger than 2 GiB";
inline constexpr std::string_view kNestingLimit = "elements nested deeper than 10000";
// libxml2's own bound on one text node (1 GB even with XML_PARSE_HUGE),
// which it reports as memory it could not have.
inline constexpr std::string_view kTextNodeLimit = "a text node larger than 1 GB, or no memory";

// A web page as libxml2's HTML parser reads it: broken HTML as browsers
// would, without messages (none reach stderr), without the network, with
// libxml2's own limits on text and nesting raised and a bound of our own on
// nesting instead. The page is read as UTF-8 when its bytes are valid
// UTF-8, else in the character set it declares (ISO 8859-1 when none).
class HtmlPage {
 public:
  explicit HtmlPage(std::string_view page);

  // The root of the tree; null when nothing could be parsed.
  xmlDoc* document() const { return document_.get(); }
  // Empty, or the limit the page passed (kPageTooLargeLimit,
  // kNestingLimit, kTextNodeLimit): what lies beyond it is not read.
  const std::string& exceeded_limit() const { return exceeded_limit_; }

  // Elements nested deeper than this are not read.
  static constexpr std::size_t kMaxNesting = 10000;

 private:
  struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
  };
  std::unique_ptr<xmlDoc, DocumentDeleter> document_;
  std::string exceeded_limit_;
};

// Visits every node below `parent` (a document or an element) in document
// order without recursion (pages may nest deeply): `enter` says whether to
// visit a node's children, `leave` is called after them. Nodes nested
// deeper than HtmlPage::kMaxNesting below `parent` are not visited.
template <typename Enter, typename Leave>
void WalkBelow(xmlNode* parent, Enter enter, Leave leave) {
  xmlNode* node = parent->children;
  std::size_t depth = 0;  // of `node` below the children of `parent`
  while (node != nullptr) {
    if (enter(node) && node->children != nullptr && depth < HtmlPage::kMaxNesting) {
      node = node->children;
      ++depth;
      continue;
    }
    while (node != nullptr) {
      leave(node);
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
      if (depth == 0) {
        node = nullptr;
      } else {
        node = node->parent;
        --depth;
      }
    }
  }
}

// The value of an element's attribute, empty when it has none; `present`
// tells an empty value from none.
std::string AttributeOf(const xmlNode* node, const char* name, bool* present = nullptr);

// The name of an element (empty for other nodes).
std::string_view ElementName(const xmlNode* node);

// The contents of every <script type="application/ld+json"> element of the
// page, in page order, as UTF-8.
std::vector<std::string> JsonLdBlocks(const HtmlPage& page);
std::vector<std::string> JsonLdBlocks(std::string_view page);

// The text of an element of a parsed page, laid out as HtmlFragmentText
// lays out its text.
std::string ElementText(xmlNode* element);

// The text of an HTML fragment (UTF-8): tags removed, character references
// ("&amp;", "&#39;", "&nbsp;") decoded, also when they were escaped again
// ("&amp;amp;": a few rounds, until none is left), every run of white space
// (no-break blanks too) one blank. Line breaks (<br>, the end of a <p>,
// <li>, <div> or a heading, and line ends in the text itself) become "\n";
// the lines lose blanks at both ends and empty lines are dropped. Text
// without "<" or "&" is not parsed, only laid out so.
std::string HtmlFragmentText(std::string_view fragment);

}  // namespace kobu

#endif  // KOBU_IMPORTER_HTML_TEXT_H_
