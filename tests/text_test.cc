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

TEST(TextTest, FindFoldedFindsTheFirstPlaceInEitherCase) {
  constexpr std::size_t kNone = std::string_view::npos;
  const struct {
    std::string_view haystack;
    std::string_view needle;
    std::size_t from;
    std::size_t at;
  } kCases[] = {
      {"get: pie", "GET:", 0, 0},          // at the start
      {"xx Get: pie", "gET:", 0, 3},       // mixed case on both sides
      {"GeX gEt:", "GET:", 0, 4},          // a first byte that does not go on
      {"gggget", "GGET", 0, 2},            // a start inside a false start
      {"aAaAb", "AAB", 0, 2},              // the two cases of the first byte interleaved
      {"ALL: x", "all:", 1, kNone},        // only before `from`
      {"cat: a cat: b", "CAT:", 1, 7},     // the next one after `from`
      {"abc", "ABC", 3, kNone},            // `from` at the end
      {"abc", "", 3, 3},                   // the empty needle at `from`
      {"abc", "x", 4, kNone},              // `from` past the end
      {"ends with get", "GET", 0, 10},     // the needle ends the text
      {"ends with ge", "GET", 0, kNone},   // cut off by the end
      {"%get: 1 %GET: 2", "%GET:", 1, 8},  // a first byte that is no letter
      {"[ ] {", "{", 0, 4},                // '[' and '{' are not one letter's cases
      {"@ `", "`", 0, 2},                  // nor '@' and '`'
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FindFolded(c.haystack, c.needle, c.from), c.at)
        << c.haystack << " / " << c.needle << " from " << c.from;
  }
}

TEST(TextTest, FindFoldedAgreesWithAFindInTheFoldedText) {
  // Every needle cut from these texts, looked for from every place.
  const std::string_view kTexts[] = {"Get: Apple PIE\r\nget: apple pie", "aAbBaAbB[{@`",
                                     "CAT: cat:CAT: x"};
  for (const std::string_view text : kTexts) {
    const std::string folded = FoldUpper(text);
    for (std::size_t start = 0; start < text.size(); ++start) {
      for (std::size_t length = 1; start + length <= text.size() && length <= 6; ++length) {
        const std::string needle(text.substr(start, length));
        for (std::size_t from = 0; from <= text.size(); ++from) {
          EXPECT_EQ(FindFolded(text, needle, from), folded.find(FoldUpper(needle), from))
              << text << " / " << needle << " from " << from;
        }
      }
    }
  }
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
