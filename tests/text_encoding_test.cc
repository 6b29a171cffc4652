#include "importer/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace kobu {
namespace {

TEST(TextEncodingTest, DetectsUtf8OnlyWhenEveryHighByteIsPartOfIt) {
  const struct {
    std::string_view input;
    TextEncoding encoding;
    bool valid_utf8;
  } kCases[] = {
      {"plain ASCII text\r\n", TextEncoding::kCp437, true},
      {"", TextEncoding::kCp437, true},
      {"caf\xC3\xA9", TextEncoding::kUtf8, true},
      {"\xEF\xBB\xBFplain after a byte-order mark", TextEncoding::kUtf8, true},
      {"\xEF\xBB\xBF then caf\x82", TextEncoding::kUtf8, false},        // the mark decides
      {"it\xE2\x80\x99s \xF0\x9F\x8D\xB0", TextEncoding::kUtf8, true},  // 3 and 4 bytes
      {"caf\x82", TextEncoding::kCp437, false},                         // code page 437 e-acute
      {"caf\xC3\xA9 and caf\x82", TextEncoding::kCp437, false},         // mixed
      {"\xC0\xAF", TextEncoding::kCp437, false},                        // overlong "/"
      {"\xE0\x80\xAF", TextEncoding::kCp437, false},                    // overlong in 3 bytes
      {"\xED\xA0\x80", TextEncoding::kCp437, false},                    // a surrogate
      {"\xF4\x90\x80\x80", TextEncoding::kCp437, false},                // beyond U+10FFFF
      {"ends cut \xE2\x80", TextEncoding::kCp437, false},
      {"\xC9\xCD\xBB box drawing", TextEncoding::kCp437, false},
      // Past runs of ASCII read eight bytes at a time.
      {"sixteen bytes of ASCII, then caf\xC3\xA9", TextEncoding::kUtf8, true},
      {"sixteen bytes of ASCII, then caf\x82 at the end", TextEncoding::kCp437, false},
      {"exactly 8\xC3", TextEncoding::kCp437, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DetectEncoding(c.input), c.encoding) << c.input;
    EXPECT_EQ(IsValidUtf8(c.input), c.valid_utf8) << c.input;
  }
}

// Long runs of ASCII are passed over in blocks of 64 bytes; a sequence may
// start just before a block's end, straddle it or follow several blocks, and
// a bad byte after a good sequence still decides.
TEST(TextEncodingTest, DetectsAcrossBlocksOfAscii) {
  const std::string ascii(200, 'a');
  const struct {
    std::size_t before;  // ASCII bytes before `bytes`
    std::string_view bytes;
    std::size_t after;  // ASCII bytes after them
    TextEncoding encoding;
  } kCases[] = {
      {63, "\xC3\xA9", 0, TextEncoding::kUtf8},   // straddles the first block's end
      {64, "\xC3\xA9", 64, TextEncoding::kUtf8},  // starts a block
      {62, "\xE2\x80\x99", 65, TextEncoding::kUtf8},
      {130, "\xC3", 0, TextEncoding::kCp437},  // cut at the end
      {63, "\xC3", 64, TextEncoding::kCp437},  // cut before a block of ASCII
      {64, "\x82", 128, TextEncoding::kCp437},
      {128, "", 0, TextEncoding::kCp437},
  };
  for (const auto& c : kCases) {
    const std::string text =
        ascii.substr(0, c.before) + std::string(c.bytes) + ascii.substr(0, c.after);
    EXPECT_EQ(DetectEncoding(text), c.encoding) << c.before << " " << c.after;
  }
  // A good sequence in one block and a bad byte blocks later.
  const std::string mixed = "caf\xC3\xA9" + ascii + "\x82" + ascii;
  EXPECT_EQ(DetectEncoding(mixed), TextEncoding::kCp437);
}

TEST(TextEncodingTest, ConvertsToCodePage437AndCountsWhatItHadToChange) {
  const struct {
    TextEncoding encoding;
    std::string_view input;
    std::string_view expected;
    std::size_t replaced;
  } kCases[] = {
      {TextEncoding::kUtf8,
       "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e",
       "Cr\x8Ame br\x96l\x82"
       "e",
       0},
      {TextEncoding::kUtf8, "20\xC2\xBA, \xC2\xBD cup", "20\xA7, \xAB cup", 0},
      {TextEncoding::kUtf8,
       "\xEF\xBB\xBF"
       "A",
       "A", 0},
      {TextEncoding::kUtf8, "it\xE2\x80\x99s", "it's", 1},  // transliterated
      {TextEncoding::kUtf8, "\xE4\xB8\xAD!", "?!", 1},      // nothing near it
      {TextEncoding::kUtf8,
       "a\xFF"
       "b\xE2\x80",
       "a?b?", 2},  // not UTF-8
      {TextEncoding::kUtf8,
       "a\x14"
       "b\x1A\r\n\t~",
       "a\x14"
       "b\x1A\r\n\t~",
       0},  // controls kept
      {TextEncoding::kLatin1,
       "Cr\xE8me br\xFBl\xE9"
       "e",
       "Cr\x8Ame br\x96l\x82"
       "e",
       0},
      {TextEncoding::kLatin1, "20\xBA, \xBD cup", "20\xA7, \xAB cup", 0},
      {TextEncoding::kCp437, "Cr\x8Ame \xFF\xC9", "Cr\x8Ame \xFF\xC9", 0},
  };
  for (const auto& c : kCases) {
    const Cp437Text converted = ConvertToCp437(c.input, c.encoding);
    EXPECT_EQ(converted.text, c.expected) << c.input;
    EXPECT_EQ(converted.replaced, c.replaced) << c.input;
  }
}

TEST(TextEncodingTest, LongTextGrowsTheOutput) {
  // Every character becomes three ("EUR" or the like) or one "?": the
  // output is longer than the buffer first made for it, or as long.
  std::string input;
  for (int i = 0; i < 5000; ++i) input += "\xE2\x82\xAC";
  const Cp437Text converted = ConvertToCp437(input, TextEncoding::kUtf8);
  EXPECT_EQ(converted.replaced, 5000u);
  EXPECT_GE(converted.text.size(), 5000u);
  EXPECT_EQ(converted.text.find('\0'), std::string::npos);
}

TEST(TextEncodingTest, EncodingNames) {
  const struct {
    std::string_view name;
    std::optional<TextEncoding> encoding;
  } kCases[] = {
      {"utf-8", TextEncoding::kUtf8},
      {"UTF-8", TextEncoding::kUtf8},
      {"cp437", TextEncoding::kCp437},
      {"latin-1", TextEncoding::kLatin1},
      {"Latin-1", TextEncoding::kLatin1},
      {"utf8", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(ParseEncodingName(c.name), c.encoding) << c.name;
}

}  // namespace
}  // namespace kobu
