/*
 * Table-driven checks of how HTML is turned into plain text and how JSON-LD script blocks are
 * pulled out of a page. Fragments go through HtmlFragmentText. Pages go to JsonLdBlocks either as
 * raw text or as an HtmlPage parsed beforehand, which also tells through exceeded_limit() whether
 * a bound cut the work short. Expected strings are UTF-8 bytes, whatever character set the page
 * declares.
 */
#include "importer/html_text.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(HtmlTextTest, FragmentTextLosesTagsAndReferences) {
  // Some literals are split in two because a \x escape takes in every hex digit after it: "\xA0b"
  // or "\xB0C" written in one piece would be read as a single, too large character code.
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
      // Escaped twice or three times: decoded until none is left, and what
      // was decoded is text, never a tag.
      {"Salt &amp;amp; pepper", "Salt & pepper"},
      {"Tom &amp;amp;amp; Jerry", "Tom & Jerry"},
      {"&amp;lt;b&amp;gt;bold", "<b>bold"},
      {"AT&amp;T", "AT&T"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(HtmlFragmentText(c.input), c.text) << c.input;
}

TEST(HtmlTextTest, FindsEveryJsonLdBlockOfAPage) {
  const struct {
    std::string_view page;
    // Expected script contents in page order, byte for byte: "&amp;" and "<b>" inside a script
    // stay as they are. The type matches regardless of case, surrounding blanks or missing quotes,
    // and a script left open at the end of the page still counts.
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

TEST(HtmlTextTest, PageInLatin1IsReadInItsDeclaredCharacterSet) {
  const std::string page =
      "<html><head><meta charset=\"iso-8859-1\"><script type=\"application/ld+json\">"
      "{\"name\":\"Caf\xE9\"}</script></head></html>";
  // The single Latin-1 byte E9 comes out as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(JsonLdBlocks(page), std::vector<std::string>{"{\"name\":\"Caf\xC3\xA9\"}"});
}

TEST(HtmlTextTest, LibxmlLimitsAreRaisedAndOursNamed) {
  // A text node beyond libxml2's own 10 MB limit is read whole.
  const std::string big_name(11 << 20, 'a');
  // The name is 11 << 20 = 11,534,336 bytes long, so the text node passes 10 MB.
  const std::string page =
      "<script type=\"application/ld+json\">{\"name\":\"" + big_name + "\"}</script>";
  const HtmlPage parsed(page);
  EXPECT_EQ(parsed.exceeded_limit(), "");
  const std::vector<std::string> blocks = JsonLdBlocks(parsed);
  // Must stop the test on failure, since blocks[0] is read next.
  ASSERT_EQ(blocks.size(), 1u);
  // The 11 extra bytes are the JSON around the name: 9 for {"name":" and 2 for "}.
  EXPECT_EQ(blocks[0].size(), big_name.size() + 11);

  // Nesting: beyond libxml2's 256 levels the blocks are still found; beyond
  // our own bound the page says so.
  const struct {
    std::size_t depth;
    std::size_t blocks;
    // Empty when no bound was passed; past the bound the page yields no block at all.
    std::string_view limit;
  } kCases[] = {{300, 1, ""}, {HtmlPage::kMaxNesting + 10, 0, kNestingLimit}};
  for (const auto& c : kCases) {
    std::string nested;
    for (std::size_t i = 0; i < c.depth; ++i) nested += "<div>";
    nested += "<script type=\"application/ld+json\">{}</script>";
    const HtmlPage deep(nested);
    EXPECT_EQ(deep.exceeded_limit(), c.limit) << c.depth;
    EXPECT_EQ(JsonLdBlocks(deep).size(), c.blocks) << c.depth;
  }
}

TEST(HtmlTextTest, NoMessageOfTheParserReachesStderr) {
  const std::string_view kPages[] = {
      // Bytes the declared character set does not have: libxml2's conversion fails.
      "<html><head><meta charset=\"windows-1252\"></head><body>a\x81\x8D\x8F b</body></html>",
      "<html><head><meta charset=\"shift_jis\"></head><body>a\xFF\xFF\x80 b</body></html>",
      "<html><head><meta charset=\"x-no-such-set\"></head><body>caf\xE9</body></html>",
      "<div><<<>></p></q>&bogus;\x01</div>",
  };
  for (std::string_view page : kPages) {
    ::testing::internal::CaptureStderr();
    // Parsing and extraction both run inside the capture, so output from either is seen. The
    // blocks themselves don't matter here.
    const HtmlPage parsed(page);
    JsonLdBlocks(parsed);
    // Reading the captured text also ends the capture, which must happen before the next page
    // starts a new one.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << page;
  }
}

}  // namespace
}  // namespace kobu
