#include "common/index_files.h"

#include <algorithm>
#include <array>

#include "common/index_set.h"
#include "common/mealmaster_db.h"
#include "common/ordered_work.h"
#include "common/recipe.h"
#include "common/record_file.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/usable_cpus.h"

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

// A large INDEX.MME is read in ranges of this many recipes side by side
// where there are CPUs for it, each range into work forms of its own that
// are appended in record order; this many records at a time.
constexpr std::size_t kRecipesPerWorkPiece = 4096;
constexpr std::size_t kRecordsPerWorkRead = 256;

// Makes room in `work` for `recipes` recipes: the title form to its exact
// size, the category form to at most five lines per recipe.
void ReserveWorkForms(WorkIndexes& work, std::size_t recipes, bool with_columns) {
  work.titles.reserve(recipes * kTitleIndexRecordSize);
  work.categories.reserve(recipes * kMaxCategories * kCategoryIndexRecordSize);
  if (with_columns) work.recipes = RecipeColumns::WithRoomFor(recipes);
}

// Adds INDEX.MME record `number` to `work`; false when it is left out of
// the work forms because some of its lines are past `lines`.
bool AddRecipe(WorkIndexes& work, std::size_t number, std::span<const std::uint8_t> record,
               const IndexRecordTexts& texts, const std::optional<LineRecordCounts>& lines) {
  if (lines) {
    // The search columns hold every recipe, as KOBU_E reads them from INDEX.MME.
    work.recipes.AddStored(number, texts);
    if (!RecipeLinesWithin(record, lines->ingredients, lines->directions)) {
      work.incomplete.push_back(number);
      return false;
    }
  }
  AppendTitleIndexRecord(texts.title, work.titles);
  ++work.title_records;
  for (std::size_t k = 0; k < texts.category_count; ++k) {
    AppendCategoryIndexRecord(texts.categories[k], work.categories);
  }
  work.category_records += texts.category_count;
  return true;
}

// Appends `piece`, the work forms of the records after those of `work`.
void AppendWorkForms(WorkIndexes& work, const WorkIndexes& piece) {
  work.titles.append(piece.titles);
  work.categories.append(piece.categories);
  work.title_records += piece.title_records;
  work.category_records += piece.category_records;
  work.incomplete.insert(work.incomplete.end(), piece.incomplete.begin(), piece.incomplete.end());
  work.recipes.Append(piece.recipes);
}

void ClearWorkForms(WorkIndexes& piece) {
  piece.titles.clear();
  piece.categories.clear();
  piece.title_records = 0;
  piece.category_records = 0;
  piece.incomplete.clear();
  piece.recipes.Clear();
}

// The work forms with their search columns of recipe records [first, end)
// of `index`, read in ranges on `threads` threads.
WorkIndexes BuildWorkFormsSideBySide(const RecordFile& index, std::size_t first, std::size_t end,
                                     const LineRecordCounts& lines, std::size_t threads) {
  WorkIndexes work;
  ReserveWorkForms(work, end - first, true);
  const std::size_t pieces = (end - first + kRecipesPerWorkPiece - 1) / kRecipesPerWorkPiece;
  // The few slots are used again, so the work forms are held once and a few
  // ranges beside them.
  OrderedWork ranges(threads);
  RunInSlots<WorkIndexes>(
      ranges, pieces,
      [&](std::size_t i, WorkIndexes& slot) {
        const std::size_t from = first + i * kRecipesPerWorkPiece;
        const std::size_t to = std::min(end, from + kRecipesPerWorkPiece);
        if (slot.titles.capacity() == 0) ReserveWorkForms(slot, kRecipesPerWorkPiece, true);
        ForEachRecipeRecordIn(index, from, to, kRecordsPerWorkRead,
                              [&](std::size_t number, std::span<const std::uint8_t> record) {
                                AddRecipe(slot, number, record, DecodeIndexTexts(record), lines);
                              });
        slot.recipes.FoldAll();
      },
      [&](std::size_t, WorkIndexes& slot) {
        AppendWorkForms(work, slot);
        ClearWorkForms(slot);
      });
  return work;
}

WorkIndexes BuildWorkForms(FileSystem& files, const std::filesystem::path& index_file,
                           const WorkIndexObserver& observer,
                           const std::optional<LineRecordCounts>& lines) {
  const std::size_t records = RecipeRecordCount(files, index_file);
  if (lines && !observer && records > kRecipesPerWorkPiece) {
    // Record 1 is never a recipe.
    const std::size_t pieces = (records - 1 + kRecipesPerWorkPiece - 1) / kRecipesPerWorkPiece;
    const std::size_t threads = std::min({UsableCpuCount(), kMostColumnPieces, pieces});
    const std::optional<RecordFile> index =
        threads > 1 ? RecordFile::OpenIfPresent(files, index_file, kIndexRecordSize) : std::nullopt;
    if (index)
      return BuildWorkFormsSideBySide(*index, 2, index->record_count() + 1, *lines, threads);
  }
  WorkIndexes work;
  if (records >= 2) ReserveWorkForms(work, records - 1, lines.has_value());
  std::array<std::string_view, kMaxCategories> category_records;
  ForEachRecipeRecord(
      files, index_file, [&](std::size_t number, std::span<const std::uint8_t> record) {
        const IndexRecordTexts texts = DecodeIndexTexts(record);
        const std::size_t first_category = work.categories.size();
        if (!AddRecipe(work, number, record, texts, lines) || !observer) return;
        const std::string_view categories(work.categories);
        for (std::size_t k = 0; k < texts.category_count; ++k) {
          category_records[k] = categories.substr(first_category + k * kCategoryIndexRecordSize,
                                                  kCategoryIndexRecordSize);
        }
        observer(std::string_view(work.titles).substr(work.titles.size() - kTitleIndexRecordSize),
                 std::span<const std::string_view>(category_records.data(), texts.category_count));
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
