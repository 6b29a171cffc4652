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

}  // namespace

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
