#include "importer/stored_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kobu {
namespace {

using namespace std::string_literals;

// Lines end at LF, the CRs before it belonging to the line end; any other
// control byte but TAB may reach a stored field.
TEST(StoredTextTest, LinesMayHoldStoredAsBlankFindsEveryStrayControlByte) {
  const struct {
    std::string lines;
    bool may_hold;
  } kCases[] = {
      {"", false},
      {"      Title: Soup\n", false},
      {"      Title: Soup\r\n  1 c  Water\r\n", false},
      {"a\tb\n", false},
      {"no line end at all", false},
      {"\x80\xff\xe9 high bytes are letters of the DOS set\n", false},
      {"a\x01"
       "b\n",
       true},
      {"a\x1b[2Jb\r\n", true},
      {"a\x7f\n", true},
      {"a\x14paragraph\n", true},
      {"\x00\n"s, true},
      {"a\rb\n", true},       // a CR inside a line
      {"a\r\r\n", true},      // the first CR is followed by a CR
      {"last line\r", true},  // a CR at the end, no LF after it
      {"\x1f", true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LinesMayHoldStoredAsBlank(c.lines), c.may_hold) << c.lines;
  }
}

// The texts are tested in blocks: a stray byte is found at every place of
// a long text, also at a block's last byte, and a CR LF split across two
// blocks is a line end.
TEST(StoredTextTest, LinesMayHoldStoredAsBlankAtEveryPlaceOfALongText) {
  const std::string clean(300, 'x');
  for (std::size_t at = 0; at < clean.size(); ++at) {
    std::string lines = clean;
    lines[at] = '\x02';
    EXPECT_TRUE(LinesMayHoldStoredAsBlank(lines)) << at;
    lines = clean;
    lines[at] = '\r';
    EXPECT_TRUE(LinesMayHoldStoredAsBlank(lines)) << at;
    if (at + 1 < clean.size()) {
      lines[at + 1] = '\n';
      EXPECT_FALSE(LinesMayHoldStoredAsBlank(lines)) << at;
    }
  }
}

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
    std::string text = c.text;
    EXPECT_EQ(BlankControlBytes(text), c.count) << c.text;
    EXPECT_EQ(text, c.blanked) << c.text;
  }
}

}  // namespace
}  // namespace kobu
