// What the web recipe reader needs of HTML, done with libxml2's HTML parser:
// the JSON-LD blocks of a saved web page, and the plain text of the short
// HTML fragments that web recipes put inside their texts.
#ifndef KOBU_IMPORTER_HTML_TEXT_H_
#define KOBU_IMPORTER_HTML_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// The contents of every <script type="application/ld+json"> element of
// `page`, in page order, as UTF-8. The page is read as UTF-8 when its bytes
// are valid UTF-8, else in the character set it declares (ISO 8859-1 when
// none). Broken HTML is read as browsers would; nothing found gives none.
std::vector<std::string> JsonLdBlocks(std::string_view page);

// The text of an HTML fragment (UTF-8): tags removed, character references
// ("&amp;", "&#39;", "&nbsp;") decoded, every run of white space (no-break
// blanks too) one blank. Line breaks (<br>, the end of a <p>, <li>, <div>
// or a heading, and line ends in the text itself) become "\n"; the lines
// lose blanks at both ends and empty lines are dropped. Text without "<"
// or "&" is not parsed, only laid out so.
std::string HtmlFragmentText(std::string_view fragment);

}  // namespace kobu

#endif  // KOBU_IMPORTER_HTML_TEXT_H_
