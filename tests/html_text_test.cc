/*
 * Checks the two ways the importer reads HTML: turning a fragment into plain text, and taking the
 * JSON-LD blocks out of a whole page. Both give UTF-8, whatever character set the page declares.
 */
#include "importer/html_text.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

// Runs of blanks, no-break spaces among them, shrink to one, and block ends, br and source line
// ends become single newlines with none at the end. Some literals are split after a hex escape
// because a following b or C would be read as another hex digit.
TEST(HtmlTextTest, FragmentTextLosesTagsAndReferences) {
  const struct {
    std::string_view input;
    std::string_view text;
  } kCases[] = {
      {"Plain text", "Plain text"},
      {"  several   blanks\tand tabs  ", "several blanks and tabs"},
      {"Salt &amp; pepper", "Salt & pepper"},
      {"It&#39;s &quot;done&quot;", "It's \"done\""},
      {"Cr&egrave;me", "Cr\xC3\xA8me"},
      {"a&nbsp;b", "a b"},
      {"a\xC2\xA0\xC2\xA0"
       "b",
       "a b"},
      {"<b>Bold</b> and <a href=\"x\">a link</a>", "Bold and a link"},
      {"<p>First.</p><p>Second.</p>", "First.\nSecond."},
      {"One<br>two<br/>three", "One\ntwo\nthree"},
      {"<ol><li>Mix</li><li>Bake</li></ol>", "Mix\nBake"},
      {"line one\r\nline two\n\n", "line one\nline two"},
      {"<script>alert(1)</script>Text", "Text"},
      {"Heat to 180&deg;C",
       "Heat to 180\xC2\xB0"
       "C"},
      {"5 < 6 and 7 > 3", "5 < 6 and 7 > 3"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(HtmlFragmentText(c.input), c.text) << c.input;
}

// The type matches in any case, with blanks around it or without quotes. Block content is raw
// script text, so &amp; and tags inside it stay as they are, and a block the page never closes
// runs to its end.
TEST(HtmlTextTest, FindsEveryJsonLdBlockOfAPage) {
  const struct {
    std::string_view page;
    std::vector<std::string> blocks;
  } kCases[] = {
      {"<html><head><script type=\"application/ld+json\">{\"a\":1}</script></head>"
       "<body><script type=\"text/javascript\">var x = 1;</script>"
       "<script type=\" Application/LD+JSON \">[2, \"<b>&amp;</b>\"]</script></body></html>",
       {"{\"a\":1}", "[2, \"<b>&amp;</b>\"]"}},
      {"<html><body><p>No data here</p></body></html>", {}},
      {"<script type=application/ld+json>{}</script>", {"{}"}},
      {"<div><script type=\"application/ld+json\">{\"name\":\"Caf\xC3\xA9\"}",
       {"{\"name\":\"Caf\xC3\xA9\"}"}},
      {"", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(JsonLdBlocks(c.page), c.blocks) << c.page;
}

// The single byte E9 comes out as the two bytes C3 A9, so the declared character set is applied
// before the block is taken.
TEST(HtmlTextTest, PageInLatin1IsReadInItsDeclaredCharacterSet) {
  const std::string page =
      "<html><head><meta charset=\"iso-8859-1\"><script type=\"application/ld+json\">"
      "{\"name\":\"Caf\xE9\"}</script></head></html>";
  EXPECT_EQ(JsonLdBlocks(page), std::vector<std::string>{"{\"name\":\"Caf\xC3\xA9\"}"});
}

}  // namespace
}  // namespace kobu
