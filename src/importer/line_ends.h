// The lines of a text, found 64 bytes at a time: one look at each block of
// 64 bytes gives all the line ends (LF) in it, where searching for every
// line end on its own costs a call per line (a recipe collection has one
// every 40 bytes or so). The same look tells which lines hold a byte that
// would be stored as a blank (stored_text.h), so that the fields read from
// a line without one need no look of their own.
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

  // Whether the bytes from the `from` of the last Find to the end it found
  // hold a stray control byte: a control byte but TAB and a CR followed by
  // LF (the CR of a line end).
  bool stray() const { return stray_; }

 private:
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);

  // Takes block `block` as the one held: its LFs and its stray control
  // bytes as bits (bit k for byte block * kBlock + k).
  void Hold(std::size_t block);

  std::string_view text_;
  std::size_t block_ = kNoBlock;  // the block held
  std::uint64_t line_ends_ = 0;
  std::uint64_t strays_ = 0;
  bool stray_ = false;
};

}  // namespace kobu

#endif  // KOBU_IMPORTER_LINE_ENDS_H_
