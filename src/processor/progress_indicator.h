// `ProgressIndicator`: the console spinner of the three searches (GET:, ALL:
// and CAT:). Its state, a call counter and a glyph index, lives for the whole
// run, so a search goes on turning it where the one before stopped.
//
// Every 26th call (the counter runs 1..25 and the next call sets it back to
// 0) advances the glyph index 1..8, wrapping after 8, and draws "Scanning: "
// and the glyph of that index in "-\|/-|/" at column 1 of the cursor's row
// (index 8 has no glyph: "Scanning: " alone). The drawing is for a person's
// eye only: on a console that is no terminal nothing is drawn (a plain log of
// the output would otherwise get a line per 26 records searched), while the
// counter and glyph index move exactly as they would on a terminal.
#ifndef KOBU_PROCESSOR_PROGRESS_INDICATOR_H_
#define KOBU_PROCESSOR_PROGRESS_INDICATOR_H_

#include <cstdint>
#include <string_view>

#include "host/console.h"

namespace kobu {

inline constexpr std::string_view kScanningText = "Scanning: ";
inline constexpr std::string_view kProgressGlyphs = "-\\|/-|/";

class ProgressIndicator {
 public:
  // `ShowProgress`: one call.
  void ShowProgress(Console& console) { Advance(console, 1); }

  // The effect of `calls` calls of ShowProgress, drawing only the state after
  // the last of them (and only when one of them would have drawn). So a
  // search over memory can count the records it passed in one step.
  void Advance(Console& console, std::uint64_t calls);

  // `ClearProgress`: on a terminal, 14 blanks over column 1 of the cursor's
  // row (row 25 counts as row 24) and the cursor back to column 1 there.
  void ClearProgress(Console& console);

  int call_counter() const { return call_counter_; }
  int glyph_index() const { return glyph_index_; }

 private:
  int call_counter_ = 0;  // 0..25
  int glyph_index_ = 0;   // 0 before the first turn, then 1..8
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_PROGRESS_INDICATOR_H_
