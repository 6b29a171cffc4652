#include "importer/line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kobu {
namespace {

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

}  // namespace
}  // namespace kobu
