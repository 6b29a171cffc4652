/*
 * Checks the text helpers against small literal cases, and the in-place upper-casing against a
 * plain rule computed byte by byte. The cases pin down the edges: bytes above 127, lone carriage
 * returns, blanks against tabs, and numbers too wide for their field.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(TextTest, FoldUpperChangesOnlyAsciiLetters) {
  EXPECT_EQ(FoldUpper("abz AZ \x81\xe1{"), "ABZ AZ \x81\xe1{");
}

// Every byte value at every place of a word of eight and of the tail:
// a to z become A to Z, every other byte stays.
TEST(TextTest, FoldUpperInPlaceFoldsEveryByteAsTheRuleSays) {
  // The lengths lie below, at and just above one and two words of eight, so both whole words and
  // every kind of remainder up to seven bytes occur.
  for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 23u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string text(length, 'q');
        text[at] = static_cast<char>(value);
        const bool letter = value >= 'a' && value <= 'z';
        std::string expected(length, 'Q');
        // The filler `q` must become `Q` around the tested byte, which shows that folding one byte
        // disturbs no neighbour. For example 'a', 97, becomes 65.
        expected[at] = static_cast<char>(letter ? value - 32 : value);
        FoldUpperInPlace(text.data(), text.size());
        ASSERT_EQ(text, expected) << length << " " << at << " " << value;
      }
    }
  }
  // Puts all 256 values in a row at each of the eight offsets within a word, so neighbouring bytes
  // differ, unlike above.
  for (std::size_t shift = 0; shift < 8; ++shift) {
    std::string text(shift, '-');
    std::string expected(shift, '-');
    for (int value = 0; value < 256; ++value) {
      text += static_cast<char>(value);
      expected += static_cast<char>(value >= 'a' && value <= 'z' ? value - 32 : value);
    }
    FoldUpperInPlace(text.data(), text.size());
    EXPECT_EQ(text, expected) << shift;
  }
}

TEST(TextTest, TrimRemovesBlanksOnly) {
  // Only the space counts as a blank: the last one goes, and the tab before it stops the trimming.
  EXPECT_EQ(TrimBlanks("  a b \t "), "a b \t");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimLeadingBlanks("  x "), "x ");
  EXPECT_EQ(TrimTrailingBlanks("  x "), "  x");
}

TEST(TextTest, FindFoldedIgnoresCase) {
  EXPECT_EQ(FindFolded("say Help me", "HELP"), 4u);
  EXPECT_EQ(FindFolded("help help", "HELP", 1), 5u);
  EXPECT_EQ(FindFolded("abc", "abcd"), std::string_view::npos);
}

TEST(TextTest, SplitLinesAcceptsCrLfAndLf) {
  const struct {
    std::string_view input;
    std::vector<std::string_view> lines;
  } kCases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"\r\n\r\n", {"", ""}},
      {"", {}},
  };
  // A line end closes a line and opens no further one, so two CR LF pairs give two empty lines,
  // not three. A CR without LF stays in the text.
  for (const auto& c : kCases) EXPECT_EQ(SplitLines(c.input), c.lines) << c.input;
}

TEST(TextTest, NumberTexts) {
  EXPECT_EQ(ConsoleNumber(53), " 53 ");
  EXPECT_EQ(ConsoleNumber(-1), "-1 ");
  EXPECT_EQ(ConsoleNumber(0), " 0 ");
  EXPECT_EQ(TwoDigitText(1), "01");
  EXPECT_EQ(TwoDigitText(99), "99");
  // Only the last two digits are kept.
  EXPECT_EQ(TwoDigitText(100), "00");
  EXPECT_EQ(ThreeDigitText(2), "002");
  EXPECT_EQ(PadOrCut("abc", 5), "abc  ");
  EXPECT_EQ(PadOrCut("abcdef", 3), "abc");
}

}  // namespace
}  // namespace kobu
