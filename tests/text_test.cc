#include "common/text.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(TextTest, FoldUpperChangesOnlyAsciiLetters) {
  EXPECT_EQ(FoldUpper("abz AZ \x81\xe1{"), "ABZ AZ \x81\xe1{");
}

TEST(TextTest, TrimRemovesBlanksOnly) {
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
  for (const auto& c : kCases) EXPECT_EQ(SplitLines(c.input), c.lines) << c.input;
}

TEST(TextTest, NumberTexts) {
  EXPECT_EQ(ConsoleNumber(53), " 53 ");
  EXPECT_EQ(ConsoleNumber(-1), "-1 ");
  EXPECT_EQ(ConsoleNumber(0), " 0 ");
  EXPECT_EQ(TwoDigitText(1), "01");
  EXPECT_EQ(TwoDigitText(99), "99");
  EXPECT_EQ(TwoDigitText(100), "00");
  EXPECT_EQ(ThreeDigitText(2), "002");
  EXPECT_EQ(PadOrCut("abc", 5), "abc  ");
  EXPECT_EQ(PadOrCut("abcdef", 3), "abc");
}

}  // namespace
}  // namespace kobu
