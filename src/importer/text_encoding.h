// The character encoding of an imported text file, and its conversion to
// code page 437, the character set of the database and of the replies.
//
// A file is taken as UTF-8 when it begins with the UTF-8 byte-order mark, or
// when it holds bytes above 127 and all of them form valid UTF-8 sequences;
// every other file is taken as code page 437 bytes, as DOS recipe programs
// wrote them. Latin-1 is never guessed (its bytes are valid code page 437
// too); the sysop names it with --encoding=latin-1.
//
// Conversion uses the C library's iconv with transliteration, in a UTF-8
// locale made for it (the programs' own locale stays C, whose tables know
// almost nothing): a character that code page 437 lacks becomes its nearest
// text ("’" gives "'", "€" gives "EUR", "č" gives "c", "ø" gives "o", "ı"
// gives "i") or "?" when there is none, and each such character is counted.
// Where the system has no UTF-8 locale, the Latin letters are turned into
// their base letters by a table of our own first (LatinBaseLetters). Bytes that are no valid UTF-8
// in a file forced to UTF-8 become
// "?" and are counted as well.
#ifndef KOBU_IMPORTER_TEXT_ENCODING_H_
#define KOBU_IMPORTER_TEXT_ENCODING_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kobu {

enum class TextEncoding { kCp437, kUtf8, kLatin1 };

// The names --encoding= takes: "utf-8", "cp437", "latin-1" (any case).
std::optional<TextEncoding> ParseEncodingName(std::string_view name);

// UTF-8 when the text begins with the byte-order mark or its bytes above 127
// are all valid UTF-8 (and there is at least one); else code page 437.
TextEncoding DetectEncoding(std::string_view text);

// True when `text` is entirely valid UTF-8 (overlong forms, surrogates and
// values above U+10FFFF are not).
bool IsValidUtf8(std::string_view text);

struct Cp437Text {
  std::string text;
  // Characters that code page 437 lacks, transliterated or replaced by "?".
  std::size_t replaced = 0;
};

// `text` in code page 437. UTF-8 input loses a leading byte-order mark; code
// page 437 input is returned unchanged.
Cp437Text ConvertToCp437(std::string_view text, TextEncoding encoding);

// The base letters of a Latin letter that code page 437 lacks ("C" for
// U+010C, "oe" for U+0153); empty for every other code point.
std::string_view LatinBaseLetters(char32_t code_point);

}  // namespace kobu

#endif  // KOBU_IMPORTER_TEXT_ENCODING_H_
