// Byte-text helpers. All text is bytes in the DOS character set; folding to
// upper case changes a to z only and trimming removes blanks only, so nothing
// here depends on the locale.
#ifndef KOBU_COMMON_TEXT_H_
#define KOBU_COMMON_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

inline constexpr std::string_view kCrLf = "\r\n";

// The ASCII digits and letters: the only ones the formats know.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A control byte: C0 (below 32) or DEL. Text from outside (requests,
// databases, web pages, the language file) carries none into a reply or a
// database, where the byte 1 would start a kludge line a tosser obeys and
// ESC a sequence the user's reader runs.
constexpr bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Inline: it is called per byte in the searches.
inline char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string FoldUpper(std::string_view text);
// Folds `size` bytes at `text` in place, eight at a time.
void FoldUpperInPlace(char* text, std::size_t size);

// Inline: the readers of recipe text trim every line and field.
inline std::string_view TrimLeadingBlanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

inline std::string_view TrimTrailingBlanks(std::string_view text) {
  // Eight blanks at a time: the index work lines end in long runs of them.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
  std::size_t end = text.size();
  while (end >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + end - 8, 8);
    if (word != kEightBlanks) break;
    end -= 8;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

inline std::string_view TrimBlanks(std::string_view text) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

// Position of the first occurrence of `needle` in `haystack` at or after
// `from`, comparing both folded to upper case; npos when absent. An empty
// needle is found at `from`.
std::size_t FindFolded(std::string_view haystack, std::string_view needle, std::size_t from = 0);
bool ContainsFolded(std::string_view haystack, std::string_view needle);

// Lines of a text file: each ends at LF, one CR before the LF is dropped; a
// last line without LF counts; a file ending with LF has no empty last line.
std::vector<std::string_view> SplitLines(std::string_view text);

// A number as the console, the log summary and the error lines show it: a
// blank (or "-"), the digits, a blank. 53 gives " 53 ", -1 gives "-1 ".
std::string ConsoleNumber(long value);

// The last two characters of "00" followed by the decimal number: 1 gives
// "01", 100 gives "00".
std::string TwoDigitText(long value);

// `text` cut to `width` bytes and padded with `fill` to it.
std::string PadOrCut(std::string_view text, std::size_t width, char fill = ' ');

// Three digits with leading zeros: 1 gives "001".
std::string ThreeDigitText(int value);

// Appends `text` with every control byte (below 32, and 127) as "?", as the
// console shows text from outside: a name or request written into a text
// file that a sysop reads with `tail` starts no escape sequence there.
void AppendControlsShown(std::string_view text, std::string& out);

}  // namespace kobu

#endif  // KOBU_COMMON_TEXT_H_
