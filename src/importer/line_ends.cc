#include "importer/line_ends.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kobu {

std::uint64_t LineEnds::BlockMask(std::size_t block) const {
  const std::size_t start = block * kBlock;
  const char* const bytes = text_.data() + start;
  const std::size_t size = std::min(kBlock, text_.size() - start);
#if defined(__SSE2__)
  if (size == kBlock) {
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kBlock; k += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
      const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)));
      mask |= static_cast<std::uint64_t>(bits) << k;
    }
    return mask;
  }
#endif
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < size; ++k) {
    if (bytes[k] == '\n') mask |= std::uint64_t{1} << k;
  }
  return mask;
}

std::size_t LineEnds::Find(std::size_t from) {
  if (from >= text_.size()) return text_.size();
  std::size_t block = from / kBlock;
  if (block != block_) {
    block_ = block;
    mask_ = BlockMask(block);
  }
  std::uint64_t ahead = mask_ & (~std::uint64_t{0} << (from % kBlock));
  while (ahead == 0) {
    ++block;
    if (block * kBlock >= text_.size()) return text_.size();
    block_ = block;
    mask_ = BlockMask(block);
    ahead = mask_;
  }
  return block * kBlock + static_cast<std::size_t>(std::countr_zero(ahead));
}

}  // namespace kobu
