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

// The UTF-8 bytes of one code point.
std::string Utf8Of(char32_t code_point) {
  std::string bytes;
  if (code_point < 0x80) {
    bytes += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    bytes += static_cast<char>(0xC0 | (code_point >> 6));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | (code_point >> 12));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return bytes;
}

TEST(TextEncodingTest, LettersCodePage437LacksBecomeTheirBaseLetters) {
  const struct {
    std::string_view language;
    std::string_view input;
    std::string_view expected;
    std::size_t replaced;
  } kCases[] = {
      {"Czech", "Tvarohov\xC3\xA9 knedli\xC4\x8Dky", "Tvarohov\x82 knedlicky", 1},
      {"Czech", "\xC5\xBE\xC5\xA1\xC5\x99\xC4\x9B\xC5\xAF", "zsreu", 5},
      {"Portuguese", "1 lim\xC3\xA3o grande", "1 limao grande", 1},
      {"Danish",
       "r\xC3\xB8"
       "dl\xC3\xB8k, \xC3\x98l",
       "rodlok, Ol", 3},
      {"Polish",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA, \xC5\x82y\xC5\xBCka",
       "L\xA2"
       "dz, lyzka",
       4},
      {"Turkish",
       "s\xC4\xB1"
       "cak \xC4\x9F\xC5\x9F \xC4\xB0",
       "sicak gs I", 4},
      {"Hungarian", "t\xC5\x91r\xC5\xB1", "toru", 2},
      {"Romanian", "\xC8\x99\xC8\x9B", "st", 2},
      {"German",
       "Stra\xC3\x9F"
       "e",
       "Stra\xE1"
       "e",
       0},  // sharp s is in code page 437
      {"French", "\xC5\x93uf \xC3\x80", "oeuf A", 2},
      {"Icelandic", "\xC3\xBE\xC3\xB0", "thd", 2},
      {"no letter", "\xE4\xB8\xAD", "?", 1},
  };
  for (const auto& c : kCases) {
    const Cp437Text converted = ConvertToCp437(c.input, TextEncoding::kUtf8);
    EXPECT_EQ(converted.text, c.expected) << c.language << ": " << c.input;
    EXPECT_EQ(converted.replaced, c.replaced) << c.language << ": " << c.input;
  }
  // Latin-1 text knows the same letters.
  EXPECT_EQ(ConvertToCp437("r\xF8"
                           "dl\xF8k \xE3",
                           TextEncoding::kLatin1)
                .text,
            "rodlok a");
}

TEST(TextEncodingTest, OwnTableOfBaseLettersAgreesWithTheConversion) {
  // The table stands in for the C library's where the system has no UTF-8
  // locale: every letter in it converts to the same letters either way,
  // and the letters code page 437 has are not in it.
  std::size_t letters = 0;
  for (char32_t code_point = 0xC0; code_point < 0x220; ++code_point) {
    const std::string_view base = LatinBaseLetters(code_point);
    const Cp437Text converted = ConvertToCp437(Utf8Of(code_point), TextEncoding::kUtf8);
    if (base.empty()) {
      if (code_point < 0x180) {
        EXPECT_EQ(converted.replaced, 0u) << std::hex << static_cast<unsigned>(code_point);
        EXPECT_EQ(converted.text.size(), 1u) << std::hex << static_cast<unsigned>(code_point);
      }
      continue;
    }
    ++letters;
    EXPECT_EQ(converted.text, base) << std::hex << static_cast<unsigned>(code_point);
    EXPECT_EQ(converted.replaced, 1u) << std::hex << static_cast<unsigned>(code_point);
  }
  EXPECT_EQ(letters, 29u + 128u + 4u);  // of U+00C0.., U+0100.., U+0218..
  EXPECT_EQ(LatinBaseLetters(0x10D), "c");
  EXPECT_EQ(LatinBaseLetters(0xE9), "");  // é is in code page 437
  EXPECT_EQ(LatinBaseLetters(0x4E2D), "");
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
