#include "importer/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <span>

#include "common/text.h"
#include "importer/text_encoding.h"

namespace kobu {
namespace {

constexpr std::string_view kJsonLdType = "application/ld+json";
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
// Recovering from broken HTML, without messages, without the network, and
// without libxml2's fixed limits on text nodes and nesting (the walks bound
// the nesting themselves).
constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_NONET | XML_PARSE_HUGE;
// References escaped again ("&amp;amp;") are decoded this many times at most.
constexpr int kDecodingRounds = 3;

// Elements whose end (or, for <br>, whose place) breaks a line.
constexpr std::string_view kLineBreakingElements[] = {
    "br", "p",  "div", "li",      "ul",      "ol",         "tr",  "h1", "h2", "h3",
    "h4", "h5", "h6",  "section", "article", "blockquote", "pre", "dt", "dd", "table"};
// Elements whose content is no text.
constexpr std::string_view kHiddenElements[] = {"script", "style", "head", "template"};

// libxml2 reports some troubles (an encoding it cannot convert) through its
// error handlers even when told not to; while a page is parsed, they go
// nowhere but into `out_of_memory`, which is how libxml2 says that a text
// node passed its limit. The handlers belong to the calling thread.
void IgnoreGenericError(void*, const char*, ...) {}
void NoteStructuredError(void* out_of_memory, xmlErrorPtr error) {
  if (error && error->code == XML_ERR_NO_MEMORY) *static_cast<bool*>(out_of_memory) = true;
}

class SilentErrors {
 public:
  explicit SilentErrors(bool& out_of_memory) {
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    xmlSetStructuredErrorFunc(&out_of_memory, NoteStructuredError);
  }
  ~SilentErrors() {
    xmlSetGenericErrorFunc(nullptr, nullptr);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
  SilentErrors(const SilentErrors&) = delete;
  SilentErrors& operator=(const SilentErrors&) = delete;
};

xmlDoc* ParseHtml(std::string_view text, const char* encoding, bool* out_of_memory = nullptr) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  bool ran_out = false;
  const SilentErrors silent(ran_out);
  xmlDoc* document =
      htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, encoding, kParseOptions);
  if (out_of_memory) *out_of_memory = ran_out;
  return document;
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

bool IsJsonLdScript(xmlNode* node) {
  if (node->type != XML_ELEMENT_NODE || ElementName(node) != "script") return false;
  bool present = false;
  std::string value = AttributeOf(node, "type", &present);
  if (!present) return false;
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

// The text below `parent`, line breaks where its elements break lines.
std::string TextBelow(xmlNode* parent) {
  std::string text;
  WalkBelow(
      parent,
      [&](xmlNode* node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
          if (node->content) text += reinterpret_cast<const char*>(node->content);
          return false;
        }
        if (node->type != XML_ELEMENT_NODE) return false;
        return !IsOneOf(ElementName(node), kHiddenElements);
      },
      [&](xmlNode* node) {
        if (node->type == XML_ELEMENT_NODE && IsOneOf(ElementName(node), kLineBreakingElements)) {
          text += '\n';
        }
      });
  return text;
}

// True when `text` holds something that reads as a character reference:
// "&" and a letter or "#".
bool HoldsReference(std::string_view text) {
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    if (at + 1 < text.size()) {
      const char next = text[at + 1];
      if (next == '#' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) return true;
    }
  }
  return false;
}

// One round of decoding: the fragment's text with tags removed.
std::string DecodeOnce(std::string_view fragment) {
  xmlDoc* document = ParseHtml(fragment, "UTF-8");
  if (!document) return {};
  std::string text = TextBelow(reinterpret_cast<xmlNode*>(document));
  xmlFreeDoc(document);
  return text;
}

}  // namespace

HtmlPage::HtmlPage(std::string_view page) {
  if (page.size() > static_cast<std::size_t>(INT_MAX)) {
    exceeded_limit_ = std::string(kPageTooLargeLimit);
    return;
  }
  bool out_of_memory = false;
  document_.reset(ParseHtml(page, IsValidUtf8(page) ? "UTF-8" : nullptr, &out_of_memory));
  if (out_of_memory) exceeded_limit_ = std::string(kTextNodeLimit);
  if (!document_) return;
  // Whether the walks, which stop at the bound, will miss anything.
  bool too_deep = false;
  std::size_t depth = 0;
  WalkBelow(
      reinterpret_cast<xmlNode*>(document_.get()),
      [&](xmlNode* node) {
        if (node->children == nullptr) return false;
        if (++depth > kMaxNesting) too_deep = true;
        return true;
      },
      [&](xmlNode* node) {
        if (node->children != nullptr && depth > 0) --depth;
      });
  if (too_deep && exceeded_limit_.empty()) exceeded_limit_ = std::string(kNestingLimit);
}

std::string AttributeOf(const xmlNode* node, const char* name, bool* present) {
  if (present) *present = false;
  if (node->type != XML_ELEMENT_NODE) return {};
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  if (present) *present = true;
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string_view ElementName(const xmlNode* node) {
  if (node->type != XML_ELEMENT_NODE || !node->name) return {};
  return reinterpret_cast<const char*>(node->name);
}

std::vector<std::string> JsonLdBlocks(const HtmlPage& page) {
  std::vector<std::string> blocks;
  if (!page.document()) return blocks;
  WalkBelow(
      reinterpret_cast<xmlNode*>(page.document()),
      [&](xmlNode* node) {
        if (!IsJsonLdScript(node)) return true;
        blocks.push_back(ContentOf(node));
        return false;
      },
      [](xmlNode*) {});
  return blocks;
}

std::vector<std::string> JsonLdBlocks(std::string_view page) {
  return JsonLdBlocks(HtmlPage(page));
}

std::string ElementText(xmlNode* element) { return LayOutLines(TextBelow(element)); }

std::string HtmlFragmentText(std::string_view fragment) {
  if (fragment.find_first_of("<&") == std::string_view::npos) return LayOutLines(fragment);
  std::string text = DecodeOnce(fragment);
  // What a round decoded is text: a "<" in it is no tag in the next round.
  for (int round = 1; round < kDecodingRounds && HoldsReference(text); ++round) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
      if (c == '<') {
        escaped += "&lt;";
      } else {
        escaped += c;
      }
    }
    text = DecodeOnce(escaped);
  }
  return LayOutLines(text);
}

}  // namespace kobu
