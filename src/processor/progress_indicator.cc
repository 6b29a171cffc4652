/*
 * Turns the spinner by arithmetic instead of a loop, so one call can stand for many records, and
 * blanks it again on the cursor's row.
 */
#include "processor/progress_indicator.h"

#include <string>

namespace kobu {

namespace {

constexpr int kCallsPerTurn = 26;  // the counter passes 25 on the 26th call
constexpr int kGlyphCount = 8;
constexpr int kClearWidth = 14;
constexpr int kLastRow = 25;

}  // namespace

void ProgressIndicator::Advance(Console& console, std::uint64_t calls) {
  const std::uint64_t total = static_cast<std::uint64_t>(call_counter_) + calls;
  // With the counter at 20, 60 calls make 80: 3 turns, and 2 stay in the counter. Glyph index 7
  // then becomes (7 + 3 - 1) % 8 + 1 = 2.
  const std::uint64_t turns = total / kCallsPerTurn;
  call_counter_ = static_cast<int>(total % kCallsPerTurn);
  if (turns == 0) return;
  // The index runs 1..8 after its first turn; from 0, the first turn gives 1.
  const std::uint64_t steps = static_cast<std::uint64_t>(glyph_index_) + turns - 1;
  glyph_index_ = static_cast<int>(steps % kGlyphCount) + 1;
  if (!console.IsTerminal()) return;
  console.MoveTo(console.CursorRow(), 1);
  std::string text(kScanningText);
  if (glyph_index_ <= static_cast<int>(kProgressGlyphs.size())) {
    text += kProgressGlyphs[static_cast<std::size_t>(glyph_index_ - 1)];
  }
  console.Print(text);
}

void ProgressIndicator::ClearProgress(Console& console) {
  if (!console.IsTerminal()) return;
  int row = console.CursorRow();
  if (row >= kLastRow) row = kLastRow - 1;
  console.MoveTo(row, 1);
  // The blanks outreach the longest text drawn, 10 characters and one glyph.
  console.Print(std::string(kClearWidth, ' '));
  console.MoveTo(row, 1);
}

}  // namespace kobu
