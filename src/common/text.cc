#include "common/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kobu {

std::string FoldUpper(std::string_view text) {
  std::string folded(text);
  FoldUpperInPlace(folded.data(), folded.size());
  return folded;
}

void FoldUpperInPlace(char* text, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    // Per byte below 0x80: its high bit set by the first sum when it is at
    // least 'a', by the second when it is above 'z'; no sum carries into
    // the next byte. The lower-case letters lose their 0x20 bit.
    const std::uint64_t low_seven = word & ~kHighBits;
    const std::uint64_t from_a = low_seven + (0x80 - 'a') * kOnes;
    const std::uint64_t above_z = low_seven + (0x7F - 'z') * kOnes;
    const std::uint64_t letters = from_a & ~above_z & ~word & kHighBits;
    word ^= letters >> 2;
    std::memcpy(text + i, &word, 8);
  }
  for (; i < size; ++i) text[i] = FoldUpper(text[i]);
}

std::size_t FindFolded(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (from > haystack.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  if (needle.size() > haystack.size() - from) return std::string_view::npos;
  // The places where the needle may start are found by its first byte in
  // either case with memchr; each spelling's next place is looked for only
  // once the one before it is passed, so the text is read once per spelling.
  const char upper = FoldUpper(needle[0]);
  const char lower = upper >= 'A' && upper <= 'Z' ? static_cast<char>(upper + 32) : upper;
  const char* const begin = haystack.data();
  const char* const last = begin + (haystack.size() - needle.size());  // the last start
  const auto next = [&](const char* at, char c) -> const char* {
    if (at > last) return nullptr;
    return static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(last - at) + 1));
  };
  const char* at_upper = next(begin + from, upper);
  const char* at_lower = lower == upper ? nullptr : next(begin + from, lower);
  while (at_upper != nullptr || at_lower != nullptr) {
    const bool take_upper = at_lower == nullptr || (at_upper != nullptr && at_upper < at_lower);
    const char* const at = take_upper ? at_upper : at_lower;
    std::size_t k = 1;
    while (k < needle.size() && FoldUpper(at[k]) == FoldUpper(needle[k])) ++k;
    if (k == needle.size()) return static_cast<std::size_t>(at - begin);
    if (take_upper) {
      at_upper = next(at + 1, upper);
    } else {
      at_lower = next(at + 1, lower);
    }
  }
  return std::string_view::npos;
}

bool ContainsFolded(std::string_view haystack, std::string_view needle) {
  return FindFolded(haystack, needle) != std::string_view::npos;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string ConsoleNumber(long value) {
  // std::to_string already writes the minus sign; a blank takes its place
  // for other numbers.
  std::string text = std::to_string(value);
  if (value >= 0) text.insert(text.begin(), ' ');
  text.push_back(' ');
  return text;
}

std::string TwoDigitText(long value) {
  std::string text = "00" + std::to_string(value);
  return text.substr(text.size() - 2);
}

std::string PadOrCut(std::string_view text, std::size_t width, char fill) {
  std::string result(text.substr(0, std::min(width, text.size())));
  result.resize(width, fill);
  return result;
}

std::string ThreeDigitText(int value) {
  std::string text = "000" + std::to_string(value);
  return text.substr(text.size() - 3);
}

void AppendControlsShown(std::string_view text, std::string& out) {
  for (const char c : text) out += IsControlByte(c) ? '?' : c;
}

}  // namespace kobu
