#include "common/index_files.h"

#include <algorithm>
#include <array>

#include "common/index_set.h"
#include "common/mealmaster_db.h"
#include "common/recipe.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"

namespace kobu {
namespace {

constexpr char kFieldEnd = '.';
constexpr char kEntrySeparator = ',';
constexpr char kLineFeed = '\n';

// Appends `text` folded to upper case, padded with blanks or cut to
// `width`, then the field's end: one field of a work line written straight
// into the work form, with no string per line.
void AppendField(std::string_view text, std::size_t width, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + width + 1, ' ');
  char* field = out.data() + start;
  const std::size_t length = std::min(text.size(), width);
  for (std::size_t i = 0; i < length; ++i) field[i] = FoldUpper(text[i]);
  field[width] = kFieldEnd;
}

}  // namespace

void AppendTitleIndexRecord(std::string_view title, std::string& out) {
  AppendField(title, kTitleWidth, out);
  out.append(kCrLf);
}

void AppendCategoryIndexRecord(std::string_view category, std::string& out) {
  const std::size_t start = out.size();
  AppendField(category, kCategoryWidth, out);
  // A line feed at the start would break the line when the work form is read
  // as lines: it is dropped and the rest moves one place to the left.
  if (out[start] == kLineFeed) {
    out.erase(start, 1);
    out += kFieldEnd;
  }
  out.append(kCrLf);
}

std::string TitleIndexRecord(std::string_view title) {
  std::string record;
  AppendTitleIndexRecord(title, record);
  return record;
}

std::string CategoryIndexRecord(std::string_view category) {
  std::string record;
  AppendCategoryIndexRecord(category, record);
  return record;
}

namespace {
// Both BuildWorkIndexes; `lines` when recipes with lines past them are left out.
WorkIndexes BuildWorkForms(FileSystem& files, const std::filesystem::path& index_file,
                           const WorkIndexObserver& observer,
                           const std::optional<LineRecordCounts>& lines);
}  // namespace

WorkIndexes BuildWorkIndexes(FileSystem& files, const std::filesystem::path& index_file,
                             const WorkIndexObserver& observer) {
  return BuildWorkForms(files, index_file, observer, std::nullopt);
}

WorkIndexes BuildWorkIndexes(FileSystem& files, const std::filesystem::path& index_file,
                             const WorkIndexObserver& observer, const LineRecordCounts& lines) {
  return BuildWorkForms(files, index_file, observer, lines);
}

namespace {
WorkIndexes BuildWorkForms(FileSystem& files, const std::filesystem::path& index_file,
                           const WorkIndexObserver& observer,
                           const std::optional<LineRecordCounts>& lines) {
  WorkIndexes work;
  const std::size_t records = RecipeRecordCount(files, index_file);
  if (records >= 2) {
    // Both work forms are filled in place: the title form to its exact size,
    // the category form to at most five lines per recipe.
    work.titles.reserve((records - 1) * kTitleIndexRecordSize);
    work.categories.reserve((records - 1) * kMaxCategories * kCategoryIndexRecordSize);
    if (lines) work.recipes = RecipeColumns::WithRoomFor(records - 1);
  }
  std::array<std::string_view, kMaxCategories> category_records;
  ForEachRecipeRecord(
      files, index_file, [&](std::size_t number, std::span<const std::uint8_t> record) {
        const IndexRecordTexts texts = DecodeIndexTexts(record);
        if (lines) {
          // The search columns hold every recipe, as KOBU_E reads them from INDEX.MME.
          work.recipes.AddStored(number, texts);
          if (!RecipeLinesWithin(record, lines->ingredients, lines->directions)) {
            work.incomplete.push_back(number);
            return;
          }
        }
        AppendTitleIndexRecord(texts.title, work.titles);
        ++work.title_records;
        const std::size_t first_category = work.categories.size();
        for (std::size_t k = 0; k < texts.category_count; ++k) {
          AppendCategoryIndexRecord(texts.categories[k], work.categories);
        }
        work.category_records += texts.category_count;
        if (observer) {
          const std::string_view categories(work.categories);
          for (std::size_t k = 0; k < texts.category_count; ++k) {
            category_records[k] = categories.substr(first_category + k * kCategoryIndexRecordSize,
                                                    kCategoryIndexRecordSize);
          }
          observer(
              std::string_view(work.titles).substr(work.titles.size() - kTitleIndexRecordSize),
              std::span<const std::string_view>(category_records.data(), texts.category_count));
        }
      });
  if (lines) work.recipes.FoldAll();
  return work;
}
}  // namespace

std::size_t PackIndex(std::span<const std::string_view> sorted_lines, std::string& final_index,
                      const std::function<void(std::string_view line)>& echo) {
  std::string_view previous;  // starts empty, so empty leading entries drop out
  std::string accumulator;
  std::size_t count = 0;
  auto write_line = [&](std::string_view line) {
    // The first line was built from an empty accumulator: drop its comma.
    if (!line.empty() && line.front() == kEntrySeparator) line.remove_prefix(1);
    final_index.append(line);
    final_index.append(kCrLf);
    if (echo) echo(line);
  };
  // The lines lie scattered in their work form: fetch a few lines ahead.
  constexpr std::size_t kPrefetchDistance = 8;
  for (std::size_t i = 0; i < sorted_lines.size(); ++i) {
    if (i + kPrefetchDistance < sorted_lines.size()) {
      const std::string_view ahead = sorted_lines[i + kPrefetchDistance];
      __builtin_prefetch(ahead.data());
      if (!ahead.empty()) __builtin_prefetch(ahead.data() + ahead.size() - 1);
    }
    const std::string_view line = sorted_lines[i];
    std::string_view entry = line.empty() ? line : line.substr(0, line.size() - 1);
    entry = TrimTrailingBlanks(entry);
    if (entry == previous) continue;
    previous = entry;
    ++count;
    if (accumulator.size() + 1 + entry.size() < kIndexLineLimit) {
      accumulator += kEntrySeparator;
      accumulator += entry;
    } else {
      write_line(accumulator);
      accumulator.assign(entry);
    }
  }
  // An index without entries is one empty line, so that a reader can tell it
  // from a missing index (a file of length 0).
  write_line(accumulator);
  return count;
}

std::size_t PackIndex(std::string_view sorted_work, std::string& final_index,
                      const std::function<void(std::string_view line)>& echo) {
  return PackIndex(SplitLines(sorted_work), final_index, echo);
}

void WriteCountFile(FileSystem& files, const std::filesystem::path& path, long long number) {
  ReplaceFileAtomically(files, path, std::to_string(number) + std::string(kCrLf));
}

std::string ReadCountFileLine(FileSystem& files, const std::filesystem::path& path) {
  const std::string content = ReadFile(files, IndexSetReadPath(files, path));
  if (content.empty()) throw FatalError(kErrorInputPastEnd, path.string(), path.string());
  const std::vector<std::string_view> lines = SplitLines(content);
  return lines.empty() ? std::string() : std::string(lines.front());
}

std::optional<std::string> ReadIndexFileIfPresent(FileSystem& files,
                                                  const std::filesystem::path& path) {
  std::optional<std::string> content = ReadFileIfPresent(files, IndexSetReadPath(files, path));
  if (content && content->empty()) return std::nullopt;
  return content;
}

}  // namespace kobu
