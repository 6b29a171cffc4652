/*
 * Runs BlankControlBytes over a table of texts and checks both the text it changes in place and
 * the number of bytes it reports as blanked.
 */
#include "importer/stored_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kobu {
namespace {

using namespace std::string_literals;

TEST(StoredTextTest, BlankControlBytesBlanksAllButTab) {
  const struct {
    std::string text;
    std::string blanked;
    std::size_t count;
  } kCases[] = {
      {"", "", 0},
      {"plain text of more than eight bytes", "plain text of more than eight bytes", 0},
      {"tab\there", "tab\there", 0},
      {"a\x01"
       "b",
       "a b", 1},
      {"\x1b[1mbold\x1b[0m and more", " [1mbold [0m and more", 2},
      {"del\x7f\r\n", "del   ", 3},
      {"\x00\x1f"s, "  ", 2},
  };
  for (const auto& c : kCases) {
    // A copy is needed because the table is const; "del\x7f\r\n" keeps its 6 bytes, 3 of them now
    // blanks.
    std::string text = c.text;
    EXPECT_EQ(BlankControlBytes(text), c.count) << c.text;
    EXPECT_EQ(text, c.blanked) << c.text;
  }
}

}  // namespace
}  // namespace kobu
