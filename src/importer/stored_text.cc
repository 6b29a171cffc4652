#include "importer/stored_text.h"

#include <cstdint>
#include <cstring>

namespace kobu {
namespace {

// True when `text` may hold a byte stored as a blank: eight bytes are
// tested at a time, and a TAB counts too (the bytes are then looked at one
// by one). Nearly every text holds none, so most are read only here.
bool MayHoldStoredAsBlank(const std::string& text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    // A byte below 0x20 sets its high bit in the difference while its own
    // high bit is clear; a DEL becomes a zero byte after the exclusive or.
    // Either test finds such a byte exactly when there is one in the word.
    const std::uint64_t below_blank = (word - 0x20 * kOnes) & ~word & kHighBits;
    const std::uint64_t del = word ^ (0x7F * kOnes);
    const std::uint64_t is_del = (del - kOnes) & ~del & kHighBits;
    if ((below_blank | is_del) != 0) return true;
  }
  for (; i < size; ++i) {
    if (IsControlByte(data[i])) return true;
  }
  return false;
}

// True when the byte at `i` of `lines` is a control byte but TAB, LF and a
// CR followed by LF.
bool IsStrayControlByte(std::string_view lines, std::size_t i) {
  const char c = lines[i];
  if (c == '\t' || c == '\n') return false;
  if (c == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') return false;
  return IsControlByte(c);
}

}  // namespace

bool LinesMayHoldStoredAsBlank(std::string_view lines) {
  // Blocks of bytes are tested without a branch per byte, which the
  // compiler turns into vector instructions; only a block that holds a
  // stray control byte is looked at again. Each byte is tested with the
  // one after it (a block is followed by at least one more byte).
  constexpr std::size_t kBlock = 64;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(lines.data());
  const std::size_t size = lines.size();
  std::size_t i = 0;
  for (; i + kBlock < size; i += kBlock) {
    // Bitwise, not logical operators: no branch.
    unsigned char stray = 0;
    for (std::size_t k = 0; k < kBlock; ++k) {
      const unsigned char c = bytes[i + k];
      const unsigned char next = bytes[i + k + 1];
      stray |= static_cast<unsigned char>(
          ((c < 0x20) & (c != '\t') & (c != '\n') & ((c != '\r') | (next != '\n'))) | (c == 0x7F));
    }
    if (stray != 0) return true;
  }
  for (; i < size; ++i) {
    if (IsStrayControlByte(lines, i)) return true;
  }
  return false;
}

std::size_t BlankControlBytes(std::string& text) {
  if (!MayHoldStoredAsBlank(text)) return 0;
  std::size_t blanked = 0;
  for (char& c : text) {
    if (IsStoredAsBlank(c)) {
      c = ' ';
      ++blanked;
    }
  }
  return blanked;
}

std::size_t BlankControlBytes(Recipe& recipe) {
  std::size_t blanked = BlankControlBytes(recipe.title) + BlankControlBytes(recipe.yield_unit);
  for (std::string& category : recipe.categories) blanked += BlankControlBytes(category);
  for (Ingredient& ingredient : recipe.ingredients) {
    blanked += BlankControlBytes(ingredient.unit) + BlankControlBytes(ingredient.text);
  }
  for (std::string& direction : recipe.directions) blanked += BlankControlBytes(direction);
  return blanked;
}

}  // namespace kobu
