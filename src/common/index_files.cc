#include "common/index_files.h"

#include <array>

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

}  // namespace

std::string TitleIndexRecord(std::string_view title) {
  std::string record = PadOrCut(FoldUpper(title), kTitleWidth);
  record += kFieldEnd;
  record += kCrLf;
  return record;
}

std::string CategoryIndexRecord(std::string_view category) {
  std::string field = PadOrCut(FoldUpper(category), kCategoryWidth);
  field += kFieldEnd;
  // A line feed at the start would break the line when the work file is read
  // back: it is dropped and the rest moves one place to the left.
  if (field.front() == kLineFeed) {
    field.erase(0, 1);
    field += kFieldEnd;
  }
  field += kCrLf;
  return field;
}

WorkIndexes BuildWorkIndexes(const std::filesystem::path& index_file,
                             const WorkIndexObserver& observer) {
  WorkIndexes work;
  const std::size_t records = RecipeRecordCount(index_file);
  if (records >= 2) work.titles.reserve((records - 1) * kTitleIndexRecordSize);
  std::vector<std::string> category_records;
  ForEachRecipeRecord(index_file, [&](std::size_t, std::span<const std::uint8_t> record) {
    const IndexRecordTexts texts = DecodeIndexTexts(record);
    const std::string title_record = TitleIndexRecord(texts.title);
    work.titles += title_record;
    ++work.title_records;
    category_records.clear();
    for (std::size_t k = 0; k < texts.category_count; ++k) {
      category_records.push_back(CategoryIndexRecord(texts.categories[k]));
      work.categories += category_records.back();
      ++work.category_records;
    }
    if (observer) observer(title_record, category_records);
  });
  return work;
}

std::size_t PackIndex(std::string_view sorted_work, std::string& final_index,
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
  for (std::string_view line : SplitLines(sorted_work)) {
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
  if (count > 0) write_line(accumulator);
  return count;
}

void WriteCountFile(FileSystem& files, const std::filesystem::path& path, long long number) {
  ReplaceFileAtomically(files, path, std::to_string(number) + std::string(kCrLf));
}

void WriteCountFile(const std::filesystem::path& path, long long number) {
  WriteCountFile(HostFileSystem(), path, number);
}

std::string ReadCountFileLine(const std::filesystem::path& path) {
  const std::string content = ReadFile(path);
  if (content.empty()) throw FatalError(kErrorInputPastEnd, path.string());
  const std::vector<std::string_view> lines = SplitLines(content);
  return lines.empty() ? std::string() : std::string(lines.front());
}

std::optional<std::string> ReadIndexFileIfPresent(const std::filesystem::path& path) {
  std::optional<std::string> content = ReadFileIfPresent(path);
  if (content && content->empty()) return std::nullopt;
  return content;
}

}  // namespace kobu
