#include "common/trigram_index.h"

#include <algorithm>
#include <array>

#include "common/ordered_work.h"
#include "common/search_column.h"
#include "host/usable_cpus.h"

namespace kobu {

namespace {

constexpr std::array<std::uint8_t, 256> kClassOf = [] {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t b = 0; b < classes.size(); ++b)
    classes[b] = static_cast<std::uint8_t>(37 + b % 27);
  for (std::size_t b = 'A'; b <= 'Z'; ++b) classes[b] = static_cast<std::uint8_t>(b - 'A');
  for (std::size_t b = '0'; b <= '9'; ++b) classes[b] = static_cast<std::uint8_t>(26 + b - '0');
  classes[' '] = 36;
  return classes;
}();
constexpr unsigned kClassBits = 6;
constexpr std::uint32_t kRunMask = (std::uint32_t{1} << (3 * kClassBits)) - 1;
static_assert(3 * kClassBits == kMostTrigramKeyBits);
// A column has a key for about every this many bytes of its texts.
constexpr std::size_t kBytesPerKey = 16;
// A piece of a column indexed on a thread of its own holds at least this
// many bytes: about a millisecond of work, against a few microseconds to
// start its thread.
constexpr std::size_t kSmallestPiece = std::size_t{1} << 17;

std::uint32_t ClassOf(char c) { return kClassOf[static_cast<unsigned char>(c)]; }

// The key of `run` (its three classes) among 2^bits keys.
std::uint32_t KeyOf(std::uint32_t run, unsigned bits) {
  if (bits == kMostTrigramKeyBits) return run;
  return (run * 2654435761u) >> (32 - bits);
}

unsigned KeyBitsFor(std::size_t bytes) {
  unsigned bits = kFewestTrigramKeyBits;
  while (bits < kMostTrigramKeyBits && (std::size_t{1} << bits) * kBytesPerKey < bytes) ++bits;
  return bits;
}

// The number of bits of the keys of an index whose table of starts has
// `starts` entries, or 0 when that is no power of two in range plus one.
unsigned KeyBitsOf(std::size_t starts) {
  for (unsigned bits = kFewestTrigramKeyBits; bits <= kMostTrigramKeyBits; ++bits) {
    if (starts == (std::size_t{1} << bits) + 1) return bits;
  }
  return 0;
}

// Calls `noted(key, previous, number)` once for every key of the texts of
// groups [first, end), in group order, with `number` the group's number
// plus one and `previous` last[key], the number of the last group noted for
// the key before (0 for none), which it then becomes.
template <typename Noted>
void ForEachKey(const SearchColumn& column, unsigned bits, std::size_t first, std::size_t end,
                std::vector<std::uint32_t>& last, Noted noted) {
  const std::string_view bytes = column.bytes();
  const std::span<const std::uint32_t> starts = column.TextStarts();
  for (std::size_t g = first; g < end; ++g) {
    const auto number = static_cast<std::uint32_t>(g + 1);
    for (std::size_t t = column.first_text(g); t < column.first_text(g + 1); ++t) {
      // Each text is followed by its separator, which is no part of it.
      const char* text = bytes.data() + starts[t];
      const std::size_t size = starts[t + 1] - 1 - starts[t];
      if (size < kShortestIndexedNeedle) continue;
      std::uint32_t run = ClassOf(text[0]) << kClassBits | ClassOf(text[1]);
      for (std::size_t i = 2; i < size; ++i) {
        run = ((run << kClassBits) | ClassOf(text[i])) & kRunMask;
        const std::uint32_t key = KeyOf(run, bits);
        if (last[key] != number) {
          noted(key, last[key], number);
          last[key] = number;
        }
      }
    }
  }
}

std::size_t CodeLength(std::uint32_t step) {
  std::size_t length = 1;
  for (; step >= 0x80; step >>= 7) ++length;
  return length;
}

// Calls `found(group)` for every group of `list` in order, while it returns
// true. A damaged list ends early: at a code that runs past its end or is
// too long, a step of zero or a group past the last.
template <typename Found>
void ReadList(std::string_view list, std::size_t group_count, Found found) {
  const auto* at = reinterpret_cast<const unsigned char*>(list.data());
  const unsigned char* const end = at + list.size();
  std::uint64_t number = 0;  // the last group's number plus one
  while (at != end) {
    std::uint64_t step = 0;
    if (end - at >= 2 && ((at[0] >> 7) & (at[1] >> 7)) == 0) {
      // A code of one or two bytes, most of them: read without a branch on
      // its length, which would be hard to foresee.
      const unsigned two = at[0] >> 7;
      step = (at[0] & 0x7Fu) | ((at[1] & 0x7Fu) << 7) * two;
      at += 1 + two;
    } else {
      for (unsigned shift = 0;; shift += 7) {
        if (at == end || shift > 28) return;
        const unsigned byte = *at++;
        step |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80u) == 0) break;
      }
    }
    number += step;
    if (step == 0 || number > group_count) return;
    if (!found(static_cast<std::uint32_t>(number - 1))) return;
  }
}

// Past this many candidates, another list is read to drop some of them when
// it is no longer than this many bytes per candidate: testing a candidate's
// texts costs about that many list bytes.
constexpr std::size_t kFewCandidates = 64;
constexpr std::size_t kListBytesPerCandidate = 16;

}  // namespace

TrigramIndexTables BuildTrigramIndex(const SearchColumn& column) {
  const std::size_t groups = column.group_count();
  const unsigned bits = KeyBitsFor(column.bytes().size());
  const std::size_t keys = std::size_t{1} << bits;
  const std::size_t pieces = std::clamp<std::size_t>(
      column.bytes().size() / kSmallestPiece, 1,
      std::min({UsableCpuCount(), kMostColumnPieces, std::max<std::size_t>(groups, 1)}));
  // Each piece of groups is read on a thread of its own, twice: first for
  // the length of its part of every list, as if no piece came before it,
  // then to write that part where it goes, its first step counted from the
  // last group of the pieces before.
  struct Piece {
    std::size_t first = 0;
    std::size_t end = 0;
    std::vector<std::uint32_t> length;        // then where its part starts in the list
    std::vector<std::uint32_t> first_number;  // then the last number before it
    std::vector<std::uint32_t> last;
  };
  std::vector<Piece> parts(pieces);
  OrderedWork work(pieces > 1 ? pieces : 0);
  work.Run(
      pieces, pieces,
      [&](std::size_t p) {
        Piece& piece = parts[p];
        piece.first = groups * p / pieces;
        piece.end = groups * (p + 1) / pieces;
        piece.length.assign(keys, 0);
        piece.first_number.assign(keys, 0);
        piece.last.assign(keys, 0);
        ForEachKey(column, bits, piece.first, piece.end, piece.last,
                   [&](std::uint32_t key, std::uint32_t previous, std::uint32_t number) {
                     if (previous == 0) piece.first_number[key] = number;
                     piece.length[key] += static_cast<std::uint32_t>(CodeLength(number - previous));
                   });
      },
      [](std::size_t) {});
  // The length of every key's list, and where each piece's part of it
  // starts in it, worked out for ranges of keys side by side.
  TrigramIndexTables tables;
  std::vector<std::uint64_t> lengths(keys);
  work.Run(
      pieces, pieces,
      [&](std::size_t range) {
        for (std::size_t key = keys * range / pieces; key < keys * (range + 1) / pieces; ++key) {
          std::uint64_t length = 0;
          std::uint32_t before = 0;  // the last number of the pieces before
          for (Piece& piece : parts) {
            const std::uint32_t first = piece.first_number[key];
            std::uint64_t part = piece.length[key];
            if (first != 0) part = part - CodeLength(first) + CodeLength(first - before);
            piece.length[key] = static_cast<std::uint32_t>(length);
            piece.first_number[key] = before;
            length += part;
            if (piece.last[key] != 0) before = piece.last[key];
          }
          lengths[key] = length;
        }
      },
      [](std::size_t) {});
  tables.list_starts.resize(keys + 1);
  std::uint64_t total = 0;
  for (std::size_t key = 0; key < keys; ++key) {
    tables.list_starts[key] = ColumnOffset(total);
    total += lengths[key];
  }
  tables.list_starts[keys] = ColumnOffset(total);
  tables.lists.resize(total);
  char* out = tables.lists.data();
  const std::uint32_t* list_starts = tables.list_starts.data();
  work.Run(
      pieces, pieces,
      [&](std::size_t p) {
        Piece& piece = parts[p];
        std::vector<std::uint32_t>& ends = piece.length;
        ForEachKey(column, bits, piece.first, piece.end, piece.first_number,
                   [&](std::uint32_t key, std::uint32_t previous, std::uint32_t number) {
                     std::uint32_t step = number - previous;
                     char* list = out + list_starts[key];
                     std::uint32_t& end = ends[key];
                     for (; step >= 0x80; step >>= 7) {
                       list[end++] = static_cast<char>((step & 0x7F) | 0x80);
                     }
                     list[end++] = static_cast<char>(step);
                   });
      },
      [](std::size_t) {});
  return tables;
}

TrigramIndex::TrigramIndex(std::span<const std::uint32_t> list_starts, std::string_view lists,
                           std::size_t group_count)
    : list_starts_(list_starts),
      lists_(lists),
      group_count_(group_count),
      key_bits_(KeyBitsOf(list_starts.size())) {}

bool TrigramIndex::Shaped(std::span<const std::uint32_t> list_starts, std::string_view lists) {
  return KeyBitsOf(list_starts.size()) != 0 && list_starts.front() == 0 &&
         list_starts.back() == lists.size();
}

std::optional<std::vector<std::uint32_t>> TrigramIndex::Candidates(std::string_view needle) const {
  if (needle.size() < kShortestIndexedNeedle || key_bits_ == 0) return std::nullopt;
  // The key of every run with where it first lies in the needle.
  struct Run {
    std::uint32_t key = 0;
    std::size_t at = 0;
    std::string_view list;
  };
  std::vector<Run> runs;
  std::uint32_t run = ClassOf(needle[0]) << kClassBits | ClassOf(needle[1]);
  for (std::size_t i = 2; i < needle.size(); ++i) {
    run = ((run << kClassBits) | ClassOf(needle[i])) & kRunMask;
    runs.push_back({.key = KeyOf(run, key_bits_), .at = i - 2, .list = {}});
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
    return a.key != b.key ? a.key < b.key : a.at < b.at;
  });
  runs.erase(std::unique(runs.begin(), runs.end(),
                         [](const Run& a, const Run& b) { return a.key == b.key; }),
             runs.end());
  for (Run& r : runs) {
    const std::uint32_t start = list_starts_[r.key];
    const std::uint32_t end = list_starts_[r.key + 1];
    if (start > end || end > lists_.size()) return std::nullopt;
    r.list = lists_.substr(start, end - start);
  }
  // The shortest lists first, as they hold the fewest groups; but a run
  // that overlaps one taken before (most often in the same word) drops few
  // groups more, so those that overlap none come first.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const Run& a, const Run& b) { return a.list.size() < b.list.size(); });
  std::vector<std::string_view> lists;
  std::vector<char> covered(needle.size(), 0);  // bytes of the runs taken
  std::vector<char> taken(runs.size(), 0);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto first = covered.begin() + static_cast<std::ptrdiff_t>(runs[r].at);
    const auto end = first + static_cast<std::ptrdiff_t>(kShortestIndexedNeedle);
    if (std::find(first, end, 1) != end) continue;
    std::fill(first, end, 1);
    taken[r] = 1;
    lists.push_back(runs[r].list);
  }
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (taken[r] == 0) lists.push_back(runs[r].list);
  }
  // Each group of a list takes a byte at least.
  std::vector<std::uint32_t> candidates(lists.front().size());
  std::size_t count = 0;
  ReadList(lists.front(), group_count_, [&](std::uint32_t group) {
    candidates[count++] = group;
    return true;
  });
  for (std::size_t l = 1; l < lists.size() && count > kFewCandidates; ++l) {
    // The runs of one word often have the same list: it drops nothing more.
    if (lists[l] == lists[l - 1]) continue;
    if (lists[l].size() > kListBytesPerCandidate * count) continue;
    std::size_t kept = 0;
    std::size_t i = 0;
    ReadList(lists[l], group_count_, [&](std::uint32_t group) {
      while (i < count && candidates[i] < group) ++i;  // not in the list
      if (i == count) return false;
      if (candidates[i] == group) candidates[kept++] = candidates[i++];
      return true;
    });
    count = kept;
  }
  candidates.resize(count);
  return candidates;
}

}  // namespace kobu
