#include "importer/line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobu {
namespace {

using namespace std::string_literals;

// The positions Find gives from 0 on, each from the position after the
// line end found before, up to the text's size.
std::vector<std::size_t> LineEndsFromStart(const std::string& text) {
  LineEnds ends(text);
  std::vector<std::size_t> found;
  std::size_t from = 0;
  while (from < text.size()) {
    found.push_back(ends.Find(from));
    from = found.back() + 1;
  }
  return found;
}

TEST(LineEndsTest, FindsEveryLineEndInTurn) {
  const struct {
    std::string text;
    std::vector<std::size_t> ends;
  } kCases[] = {
      {"", {}},
      {"\n", {0}},
      {"no line end", {11}},
      {"a\nbc\n", {1, 4}},
      {"a\r\nb", {2, 4}},
      {"\n\n\n", {0, 1, 2}},
      // Across the blocks of 64 bytes: an LF as the last byte of the first
      // block, as the first of the second, and one 100 bytes further.
      {std::string(63, 'x') + "\n\n" + std::string(100, 'y') + "\nz", {63, 64, 165, 167}},
      // A line longer than several blocks.
      {std::string(300, 'x') + "\n", {300}},
      {std::string(128, 'x'), {128}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LineEndsFromStart(c.text), c.ends) << c.text;
  }
}

// Asked from any position, in any order, Find gives the next LF at or
// after it.
TEST(LineEndsTest, FindsTheNextLineEndFromEveryPosition) {
  std::string text;
  for (int n = 0; text.size() < 400; ++n)
    text += std::string(static_cast<std::size_t>(n % 70), 'a') + "\n";
  text += "tail";
  LineEnds ends(text);
  for (std::size_t from = text.size() + 1; from-- > 0;) {
    std::size_t expected = from;
    while (expected < text.size() && text[expected] != '\n') ++expected;
    EXPECT_EQ(ends.Find(from), expected) << from;
  }
}

// A line may hold a byte stored as a blank when it holds a control byte but
// TAB, its LF and a CR right before an LF.
TEST(LineEndsTest, TellsWhichLinesHoldAStrayControlByte) {
  const struct {
    std::string text;
    std::size_t end;  // of the first line
    bool stray;
  } kCases[] = {
      {"      Title: Soup\n", 17, false},
      {"  1 c  Water\r\n", 13, false},
      {"a\tb\n", 3, false},
      {"no line end at all", 18, false},
      {"\x80\xff\xe9 high bytes are letters of the DOS set\n", 41, false},
      {"a\x01"
       "b\n",
       3, true},
      {"a\x1b[2Jb\r\n", 7, true},
      {"a\x7f\n", 2, true},
      {"a\x14paragraph\n", 11, true},
      {"\x00\n"s, 1, true},
      {"a\rb\n", 3, true},        // a CR inside a line
      {"a\r\r\n", 3, true},       // the first CR is followed by a CR
      {"last line\r", 10, true},  // a CR at the end, no LF after it
      {"\x1f", 1, true},
      {"clean\n\x01 on the next line\n", 5, false},
  };
  for (const auto& c : kCases) {
    LineEnds ends(c.text);
    EXPECT_EQ(ends.Find(0), c.end) << c.text;
    EXPECT_EQ(ends.stray(), c.stray) << c.text;
  }
}

// The blocks of 64 bytes are looked at whole: a stray byte is found at
// every place of a line longer than several blocks, also a block's last
// byte, a CR LF split across two blocks is a line end, and a stray byte
// after the line end found belongs to the next line.
TEST(LineEndsTest, FindsAStrayControlByteAtEveryPlaceOfALongLine) {
  const std::string clean(300, 'x');
  for (std::size_t at = 0; at < clean.size(); ++at) {
    std::string text = clean;
    text[at] = '\x02';
    LineEnds ends(text);
    EXPECT_EQ(ends.Find(0), text.size()) << at;
    EXPECT_TRUE(ends.stray()) << at;
    if (at + 1 < clean.size()) {
      text = clean;
      text[at] = '\r';
      text[at + 1] = '\n';
      LineEnds split(text);
      EXPECT_EQ(split.Find(0), at + 1) << at;
      EXPECT_FALSE(split.stray()) << at;
      text[at] = 'x';
      if (at + 2 < text.size()) text[at + 2] = '\x1b';
      LineEnds after(text);
      EXPECT_EQ(after.Find(0), at + 1) << at;
      EXPECT_FALSE(after.stray()) << at;
      EXPECT_EQ(after.Find(at + 2), text.size()) << at;
      EXPECT_EQ(after.stray(), at + 2 < text.size()) << at;
    }
  }
}

}  // namespace
}  // namespace kobu
