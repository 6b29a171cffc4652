// The progress line of a long import, for the sysop at a terminal: the file
// being read, the recipes read so far and the recipes per second, redrawn in
// place (Console::RedrawLine), e.g.
//
//   soups.mmf: 12000 recipes read, 8000 recipes/s
//
// It is drawn first once the import has run for half a second (a short
// import shows none) and then at most every quarter second. A console that
// is no terminal gets nothing, so redirected output stays the plain lines.
// Before a line of its own is printed (a skipped recipe, the summary), the
// progress line is cleared with Clear; the next drawing starts a new one.
#ifndef KOBU_IMPORTER_IMPORT_PROGRESS_H_
#define KOBU_IMPORTER_IMPORT_PROGRESS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/console.h"

namespace kobu {

inline constexpr double kProgressFirstDrawSeconds = 0.5;
inline constexpr double kProgressRedrawSeconds = 0.25;
// The line stays within 79 columns: a longer file name keeps its end.
inline constexpr std::size_t kProgressLineWidth = 79;

class ImportProgress {
 public:
  // Draws nothing at all unless `enabled`.
  ImportProgress(Console& console, Clock& clock, bool enabled);

  void StartFile(std::string_view name);
  // One more recipe read (imported or skipped).
  void RecipeRead();
  // Clears a drawn line; the cursor is then at column 1.
  void Clear();

  // The line as drawn for the state now (for tests).
  std::string LineText(double seconds) const;

 private:
  void DrawIfDue(bool file_changed);

  Console& console_;
  Clock& clock_;
  bool enabled_;
  double start_ = 0.0;
  double last_draw_ = 0.0;
  bool drawn_ = false;
  std::string file_;
  std::size_t recipes_ = 0;
};

}  // namespace kobu

#endif  // KOBU_IMPORTER_IMPORT_PROGRESS_H_
