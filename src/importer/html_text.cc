/*
 * Parses HTML into a libxml2 tree and copies text out of it. JsonLdBlocks and HtmlFragmentText
 * share ParseHtml and WalkTree and differ in the callbacks they pass: the first collects whole
 * script contents, the second gathers text nodes and a line end per breaking element, then has
 * LayOutLines tidy the white space. The tree lives in a Document and is freed on return, so
 * results are copies.
 */
#include "importer/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>
#include <span>

#include "common/text.h"
#include "importer/text_encoding.h"

namespace kobu {
namespace {

constexpr std::string_view kJsonLdType = "application/ld+json";
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
// Recovering from broken HTML, without messages, without the network.
constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

// Elements whose end (or, for <br>, whose place) breaks a line.
constexpr std::string_view kLineBreakingElements[] = {
    "br", "p",  "div", "li",      "ul",      "ol",         "tr",  "h1", "h2", "h3",
    "h4", "h5", "h6",  "section", "article", "blockquote", "pre", "dt", "dd", "table"};
// Elements whose content is no text.
constexpr std::string_view kHiddenElements[] = {"script", "style", "head", "template"};

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

Document ParseHtml(std::string_view text, const char* encoding) {
  // htmlReadMemory takes its length as an int. A larger text gives a null document, which both
  // callers turn into an empty result.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  return Document(
      htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, encoding, kParseOptions));
}

std::string_view NameOf(const xmlNode* node) {
  return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : "";
}

bool IsOneOf(std::string_view name, std::span<const std::string_view> names) {
  for (std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

// The text content of a node (all its text descendants), as UTF-8.
std::string ContentOf(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return {};
  std::string text(reinterpret_cast<const char*>(content));
  // xmlNodeGetContent hands over an allocated string that the caller must free, hence the copy
  // first.
  xmlFree(content);
  return text;
}

// Visits every node below `document` in document order without recursion
// (pages may nest deeply): `enter` says whether to visit a node's children,
// `leave` is called after them.
template <typename Enter, typename Leave>
void WalkTree(xmlDoc* document, Enter enter, Leave leave) {
  xmlNode* node = document->children;
  while (node != nullptr) {
    // A node that has no children, or whose children are refused, falls through to the loop below,
    // so `leave` runs for it too.
    if (enter(node) && node->children != nullptr) {
      node = node->children;
      continue;
    }
    // Leaves the node, then each ancestor whose last child has just been left, until one has a
    // next sibling to enter.
    while (node != nullptr) {
      leave(node);
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
      node = node->parent;
      // Top-level nodes have the document itself as parent. It is not left like a node; reaching
      // it ends the walk.
      if (node == reinterpret_cast<xmlNode*>(document)) node = nullptr;
    }
  }
}

bool IsJsonLdScript(xmlNode* node) {
  if (node->type != XML_ELEMENT_NODE || NameOf(node) != "script") return false;
  xmlChar* type = xmlGetProp(node, reinterpret_cast<const xmlChar*>("type"));
  if (!type) return false;
  std::string value(reinterpret_cast<const char*>(type));
  xmlFree(type);
  // Letter case and surrounding blanks do not matter: " Application/LD+JSON" matches as well.
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return TrimBlanks(value) == kJsonLdType;
}

// White space laid out as HtmlFragmentText promises.
std::string LayOutLines(std::string_view text) {
  std::string result;
  std::string line;
  bool blank_pending = false;
  auto end_line = [&] {
    if (!line.empty()) {
      // The line end goes between lines, so the result never ends in one.
      if (!result.empty()) result += '\n';
      result += line;
    }
    line.clear();
    blank_pending = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      end_line();
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      // A blank is only noted here and written before the next visible character. Blanks at the
      // start of a line are never noted, and those at its end are dropped by end_line.
      blank_pending = !line.empty();
    } else if (text.substr(i).starts_with(kNoBreakSpace)) {
      blank_pending = !line.empty();
      // The no-break blank is two bytes in UTF-8; this skips the second.
      ++i;
    } else {
      if (blank_pending) line += ' ';
      blank_pending = false;
      line += c;
    }
  }
  end_line();
  return result;
}

}  // namespace

std::vector<std::string> JsonLdBlocks(std::string_view page) {
  std::vector<std::string> blocks;
  const Document document = ParseHtml(page, IsValidUtf8(page) ? "UTF-8" : nullptr);
  if (!document) return blocks;
  WalkTree(
      document.get(),
      [&](xmlNode* node) {
        if (!IsJsonLdScript(node)) return true;
        blocks.push_back(ContentOf(node));
        return false;
      },
      [](xmlNode*) {});
  return blocks;
}

std::string HtmlFragmentText(std::string_view fragment) {
  if (fragment.find_first_of("<&") == std::string_view::npos) return LayOutLines(fragment);
  const Document document = ParseHtml(fragment, "UTF-8");
  if (!document) return {};
  // For example "<p>Mix&nbsp; well</p><ul><li>Bake</li></ul>" gathers "Mix", two blanks, "well", a
  // line end, "Bake" and two line ends; LayOutLines makes that "Mix well\nBake".
  std::string text;
  WalkTree(
      document.get(),
      [&](xmlNode* node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
          if (node->content) text += reinterpret_cast<const char*>(node->content);
          return false;
        }
        // Comments and the document type add no text.
        if (node->type != XML_ELEMENT_NODE) return false;
        return !IsOneOf(NameOf(node), kHiddenElements);
      },
      [&](xmlNode* node) {
        if (node->type == XML_ELEMENT_NODE && IsOneOf(NameOf(node), kLineBreakingElements)) {
          // Added on leaving, so the break follows the element's content; a <br>, having none,
          // breaks where it stands.
          text += '\n';
        }
      });
  return LayOutLines(text);
}

}  // namespace kobu
