#include "importer/line_ends.h"

#include <algorithm>
#include <bit>

#include "common/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kobu {

void LineEnds::Hold(std::size_t block) {
  block_ = block;
  const std::size_t start = block * kBlock;
  const char* const bytes = text_.data() + start;
  const std::size_t size = std::min(kBlock, text_.size() - start);
  // The text was read into memory by another thread and has left this
  // processor's caches: the blocks a few ahead are asked for now, so that
  // they are there when they are looked at.
  constexpr std::size_t kPrefetchAhead = 8 * kBlock;
  if (start + kPrefetchAhead < text_.size()) __builtin_prefetch(bytes + kPrefetchAhead);
  // Whether the byte after the block is an LF, for a CR at its end.
  const bool lf_after = start + size < text_.size() && bytes[size] == '\n';
#if defined(__SSE2__)
  if (size == kBlock) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i del = _mm_set1_epi8('\x7f');
    const __m128i last_control = _mm_set1_epi8('\x1f');
    std::uint64_t line_ends = 0;
    std::uint64_t crs = 0;
    std::uint64_t strays = 0;
    for (std::size_t k = 0; k < kBlock; k += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
      const __m128i is_lf = _mm_cmpeq_epi8(chunk, lf);
      const __m128i is_cr = _mm_cmpeq_epi8(chunk, cr);
      // Below 0x20 as an unsigned byte: its maximum with 0x1F is 0x1F.
      const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(chunk, last_control), last_control);
      const __m128i allowed = _mm_or_si128(_mm_or_si128(is_lf, is_cr), _mm_cmpeq_epi8(chunk, tab));
      const __m128i stray =
          _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_cmpeq_epi8(chunk, del));
      line_ends |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(is_lf)))
                   << k;
      crs |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(is_cr))) << k;
      strays |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(stray)))
                << k;
    }
    const std::uint64_t lf_next = (line_ends >> 1) | (lf_after ? std::uint64_t{1} << 63 : 0);
    line_ends_ = line_ends;
    strays_ = strays | (crs & ~lf_next);
    return;
  }
#endif
  std::uint64_t line_ends = 0;
  std::uint64_t strays = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const char c = bytes[k];
    const bool lf_next = k + 1 < size ? bytes[k + 1] == '\n' : lf_after;
    if (c == '\n') {
      line_ends |= std::uint64_t{1} << k;
    } else if (IsControlByte(c) && c != '\t' && !(c == '\r' && lf_next)) {
      strays |= std::uint64_t{1} << k;
    }
  }
  line_ends_ = line_ends;
  strays_ = strays;
}

std::size_t LineEnds::Find(std::size_t from) {
  stray_ = false;
  if (from >= text_.size()) return text_.size();
  std::size_t block = from / kBlock;
  if (block != block_) Hold(block);
  // The bits of the held block from `from` on.
  std::uint64_t line = ~std::uint64_t{0} << (from % kBlock);
  while (true) {
    const std::uint64_t ahead = line_ends_ & line;
    if (ahead != 0) {
      const std::uint64_t before_end = (ahead & (~ahead + 1)) - 1;
      stray_ = stray_ || (strays_ & line & before_end) != 0;
      return block * kBlock + static_cast<std::size_t>(std::countr_zero(ahead));
    }
    stray_ = stray_ || (strays_ & line) != 0;
    ++block;
    if (block * kBlock >= text_.size()) return text_.size();
    Hold(block);
    line = ~std::uint64_t{0};
  }
}

}  // namespace kobu
