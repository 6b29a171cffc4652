/*
 * Counts recipes and shows the count, rate and current file on one console line. StartFile and
 * RecipeRead ask for a drawing, and DrawIfDue decides by the clock whether it happens. When
 * disabled, neither reads the clock nor draws.
 */
#include "importer/import_progress.h"

#include <algorithm>

namespace kobu {

ImportProgress::ImportProgress(Console& console, Clock& clock, bool enabled)
    : console_(console), clock_(clock), enabled_(enabled && console.IsTerminal()) {
  if (enabled_) start_ = clock_.SteadySeconds();
}

void ImportProgress::StartFile(std::string_view name) {
  if (!enabled_) return;
  file_ = std::string(name);
  DrawIfDue(true);
}

void ImportProgress::RecipeRead() {
  ++recipes_;
  // The clock is asked every 64 recipes only: reading it costs more than a
  // short recipe.
  if (enabled_ && recipes_ % 64 == 0) DrawIfDue(false);
}

void ImportProgress::Clear() {
  if (!drawn_) return;
  console_.RedrawLine("");
  // The next drawing then need not wait out the redraw interval.
  drawn_ = false;
}

std::string ImportProgress::LineText(double seconds) const {
  const double elapsed = seconds - start_;
  // No elapsed time gives rate 0 instead of a division by zero.
  const std::size_t rate =
      elapsed > 0.0 ? static_cast<std::size_t>(static_cast<double>(recipes_) / elapsed) : 0;
  const std::string counts =
      ": " + std::to_string(recipes_) + " recipes read, " + std::to_string(rate) + " recipes/s";
  std::string_view name = file_;
  // With 36 characters of counts, a long name keeps its last 40: 3 dots + 40 + 36 = 79.
  if (name.size() + counts.size() > kProgressLineWidth) {
    const std::size_t room =
        kProgressLineWidth > counts.size() + 3 ? kProgressLineWidth - counts.size() - 3 : 0;
    name.remove_prefix(name.size() - std::min(room, name.size()));
    return "..." + std::string(name) + counts;
  }
  return std::string(name) + counts;
}

void ImportProgress::DrawIfDue(bool file_changed) {
  const double now = clock_.SteadySeconds();
  if (now - start_ < kProgressFirstDrawSeconds) return;
  // A new file skips the redraw interval, but not the initial delay above.
  if (drawn_ && !file_changed && now - last_draw_ < kProgressRedrawSeconds) return;
  console_.RedrawLine(LineText(now));
  console_.Flush();
  last_draw_ = now;
  drawn_ = true;
}

}  // namespace kobu
