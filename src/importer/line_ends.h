// The line ends (LF) of a text, found 64 bytes at a time: one look at each
// block of 64 bytes gives all the line ends in it, where searching for every
// line end on its own costs a call per line (a recipe collection has one
// every 40 bytes or so).
#ifndef KOBU_IMPORTER_LINE_ENDS_H_
#define KOBU_IMPORTER_LINE_ENDS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kobu {

class LineEnds {
 public:
  // `text` must stay as it is while this is used.
  explicit LineEnds(std::string_view text) : text_(text) {}

  // The position of the first LF at or after `from`; the text's size when
  // there is none. Fastest when the positions asked for grow.
  std::size_t Find(std::size_t from);

 private:
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);

  // The LFs of block `block` as bits (bit k for byte block * kBlock + k).
  std::uint64_t BlockMask(std::size_t block) const;

  std::string_view text_;
  std::size_t block_ = kNoBlock;  // the block whose mask is held
  std::uint64_t mask_ = 0;
};

}  // namespace kobu

#endif  // KOBU_IMPORTER_LINE_ENDS_H_
