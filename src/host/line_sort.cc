#include "host/line_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

#include "host/usable_cpus.h"

namespace kobu {
namespace {

// A line to sort with its first 24 bytes (0 past its end) as three
// numbers, most significant byte first, so that most comparisons are integer
// comparisons on the key alone, without a look into the text (a cache miss
// for every line once the text is large); the line itself is its offset and
// length in the text. The work forms of the maintenance program hold
// hundreds of thousands of lines, many of them equal (the categories) or
// alike in their first bytes (the titles).
struct SortKey {
  std::array<std::uint64_t, 3> words;
  std::uint32_t start;
  std::uint32_t length;
};

constexpr std::size_t kKeyBytes = 24;

// From this many lines on a sort is worth a second thread.
constexpr std::size_t kLinesToSortInHalves = 65536;

// The 8 bytes of `line` from `from` on (0 past its end), first byte most
// significant.
std::uint64_t KeyWord(std::string_view line, std::size_t from) {
  if (from + 8 <= line.size()) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + from, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
  }
  std::uint64_t word = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    word = (word << 8) | (i < line.size() ? static_cast<unsigned char>(line[i]) : 0u);
  }
  return word;
}

}  // namespace

std::vector<std::string_view> SortedLines(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("text to sort above 4 GiB");
  }
  std::vector<SortKey> keys;
  keys.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    keys.push_back({{KeyWord(line, 0), KeyWord(line, 8), KeyWord(line, 16)},
                    static_cast<std::uint32_t>(start),
                    static_cast<std::uint32_t>(line.size())});
    start = end + 1;
  }
  // Byte order of the whole lines. Keys that differ decide as the bytes do
  // (a line that ends first has 0 where the other has a byte, and is a
  // prefix of it up to there). Equal keys of lines shorter than 24 bytes
  // mean that the shorter line is a prefix of the other (or they are equal);
  // else the bytes after the first 24 decide.
  const auto less = [text](const SortKey& a, const SortKey& b) {
    for (std::size_t i = 0; i < a.words.size(); ++i) {
      if (a.words[i] != b.words[i]) return a.words[i] < b.words[i];
    }
    if (a.length < kKeyBytes || b.length < kKeyBytes) return a.length < b.length;
    return text.substr(a.start + kKeyBytes, a.length - kKeyBytes) <
           text.substr(b.start + kKeyBytes, b.length - kKeyBytes);
  };
  // Lines that compare equal are equal bytes, so an unstable sort does. Many
  // lines are sorted in two halves side by side where a second CPU is there,
  // then merged: the same order, as any sort of the same lines gives.
  if (keys.size() >= kLinesToSortInHalves && UsableCpuCount() > 1) {
    const auto middle = keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2);
    std::thread second_half([&] { std::sort(middle, keys.end(), less); });
    std::sort(keys.begin(), middle, less);
    second_half.join();
    std::inplace_merge(keys.begin(), middle, keys.end(), less);
  } else {
    std::sort(keys.begin(), keys.end(), less);
  }
  std::vector<std::string_view> lines;
  lines.reserve(keys.size());
  for (const SortKey& key : keys) lines.push_back(text.substr(key.start, key.length));
  return lines;
}

}  // namespace kobu
