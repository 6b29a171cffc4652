#include "importer/mealmaster_directions.h"

#include <optional>

#include "common/text.h"

namespace kobu {

std::vector<std::string> WrapDirection(std::string_view line) {
  return mealmaster_text::WrapText(line, kDirectionTextWidth, kDirectionTextWidth);
}

namespace mealmaster_text {
namespace {

constexpr std::string_view kOwnClosingLine = "Via: KOBU_E";
constexpr char kParagraphMark = '\x14';
constexpr std::size_t kDirectionIndent = 2;

// A heading line in the directions (dashes, a name, dashes) wider than a
// direction line, with its dash runs shortened (the longer one first, so
// the name stays near the middle) until it fits; nothing when it cannot be
// made to fit or has no dashes after the name (a text line that begins
// with dashes).
std::optional<std::string> ShortenedHeading(std::string_view line) {
  constexpr std::string_view kDashes = "-=";
  line = TrimTrailingBlanks(line);
  const std::size_t start = line.starts_with(kMmmmmMarker) ? kMmmmmMarker.size() : 0;
  const std::size_t name = line.find_first_not_of(kDashes, start);
  if (name == std::string_view::npos) return std::string(line.substr(0, kDirectionTextWidth));
  const std::size_t name_end = line.find_last_not_of(kDashes) + 1;
  std::size_t left = name - start;
  std::size_t right = line.size() - name_end;
  std::size_t excess = line.size() > kDirectionTextWidth ? line.size() - kDirectionTextWidth : 0;
  while (excess > 0 && (left > 1 || right > 1)) {
    if (left > right) {
      --left;
    } else {
      --right;
    }
    --excess;
  }
  if (excess > 0 || right == 0) return std::nullopt;
  return std::string(line.substr(0, start)) + std::string(line.substr(name - left, left)) +
         std::string(line.substr(name, name_end - name)) +
         std::string(line.substr(name_end, right));
}

// Adds the direction text `text`; an empty one only when `keep_empty`.
void AddDirection(std::string_view text, bool keep_empty, ListFiller<std::string>& directions) {
  // Most lines fit as they are and need no wrapping.
  text = TrimTrailingBlanks(text);
  if (text.empty() && !keep_empty) return;
  if (text.size() <= kDirectionTextWidth) {
    if (!text.empty() || !directions.empty()) directions.Add().assign(text);
    return;
  }
  if (IsHeadingLine(text)) {
    if (std::optional<std::string> heading = ShortenedHeading(text)) {
      directions.Add().assign(*heading);
      return;
    }
  }
  for (const std::string& piece : WrapDirection(text)) {
    // Blank lines before the first text line are the layout's, not the author's.
    if (piece.empty() && directions.empty()) continue;
    directions.Add().assign(piece);
  }
}

}  // namespace

void ReadMealMasterDirections(const std::vector<std::string_view>& lines, std::size_t i,
                              ListFiller<std::string>& directions, ControlBytes control_bytes) {
  const bool may_hold_mark = control_bytes == ControlBytes::kMaybe;
  for (; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    for (std::size_t k = 0; k < kDirectionIndent && line.starts_with(' '); ++k) {
      line.remove_prefix(1);
    }
    // 0x14 is a hard paragraph break: it ends the text before it and
    // stands for an empty line, as a blank line between paragraphs does.
    std::size_t mark = may_hold_mark ? line.find(kParagraphMark) : std::string_view::npos;
    AddDirection(line.substr(0, mark), mark == std::string_view::npos, directions);
    while (mark != std::string_view::npos) {
      AddDirection({}, true, directions);
      line.remove_prefix(mark + 1);
      mark = line.find(kParagraphMark);
      AddDirection(line.substr(0, mark), false, directions);
    }
  }
  while (!directions.empty() && directions.back().empty()) directions.RemoveLast();
}

void ReadOwnExportDirections(const std::vector<std::string_view>& lines, std::size_t i,
                             ListFiller<std::string>& directions) {
  std::size_t end = lines.size();
  if (end > i && lines[end - 1].starts_with(kOwnClosingLine)) --end;
  for (; i < end; ++i) {
    if (lines[i].size() <= kDirectionTextWidth) {
      directions.Add().assign(lines[i]);
    } else {
      for (const std::string& piece : WrapDirection(lines[i])) directions.Add().assign(piece);
    }
  }
}

}  // namespace mealmaster_text
}  // namespace kobu
