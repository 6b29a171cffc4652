#include "importer/mealmaster_fields.h"

#include "common/text.h"

namespace kobu::mealmaster_text {

std::string_view CleanTail(std::string_view text, std::size_t width) {
  return TrimTrailingBlanks(TrimTrailingBlanks(text).substr(0, width));
}

std::string_view CleanBoth(std::string_view text, std::size_t width) {
  return CleanTail(TrimLeadingBlanks(text), width);
}

std::string_view Cut(std::string_view text, std::size_t width) { return text.substr(0, width); }

void AssignFolded(std::string& out, std::string_view text) {
  out.assign(text);
  for (char& c : out) c = FoldUpper(c);
}

std::vector<std::string> WrapText(std::string_view line, std::size_t first_width,
                                  std::size_t width) {
  std::vector<std::string> lines;
  line = TrimTrailingBlanks(line);
  std::size_t limit = first_width;
  while (line.size() > limit) {
    std::size_t blank = line.rfind(' ', limit);
    std::string_view piece;
    if (blank != std::string_view::npos) piece = TrimTrailingBlanks(line.substr(0, blank));
    if (piece.empty() && TrimBlanks(line.substr(0, limit)).empty()) {
      // An indent as wide as a whole line holds no text: the text after it
      // starts the line, so no piece of blanks alone is made.
      line = TrimLeadingBlanks(line);
      continue;
    }
    if (piece.empty()) {
      // No blank after the first word: the word is cut at the width.
      piece = line.substr(0, limit);
      line.remove_prefix(limit);
    } else {
      line.remove_prefix(blank);
    }
    line = TrimLeadingBlanks(line);
    lines.emplace_back(piece);
    limit = width;
  }
  lines.emplace_back(line);
  return lines;
}

bool IsHeadingLine(std::string_view line) {
  return line.starts_with(kDashMarker) ||
         (line.starts_with(kMmmmmMarker) && line.substr(kMmmmmMarker.size()).starts_with('-'));
}

bool RecipeInPlace::Finish() {
  if (categories.empty()) categories.Add().clear();
  categories.Finish();
  ingredients.Finish();
  directions.Finish();
  return has_title;
}

}  // namespace kobu::mealmaster_text
