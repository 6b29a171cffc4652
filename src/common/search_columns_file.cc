#include "common/search_columns_file.h"

#include <bit>
#include <cstring>
#include <limits>

#include "common/index_files.h"
#include "common/index_set.h"
#include "common/mealmaster_format.h"
#include "common/search_columns_format.h"
#include "host/fatal_error.h"

namespace kobu {

namespace {

constexpr std::size_t TableIndex(SearchColumnsTable table) {
  return static_cast<std::size_t>(table);
}

void PutNumber(std::string& out, std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

std::uint64_t GetNumber(std::span<const std::uint8_t> bytes, std::size_t offset,
                        std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[offset + i]} << (8 * i);
  return value;
}

// Appends a table at the next multiple of the alignment and notes its place.
class TableWriter {
 public:
  explicit TableWriter(std::string& out) : out_(out) {}
  void Add(SearchColumnsTable table, std::string_view bytes) {
    Start(table);
    out_.append(bytes);
    Finish(table);
  }
  void Add(SearchColumnsTable table, std::span<const std::uint32_t> numbers) {
    Start(table);
    const std::size_t at = out_.size();
    out_.resize(at + numbers.size() * 4);
    for (std::size_t i = 0; i < numbers.size(); ++i) PutNumber(out_, at + 4 * i, numbers[i], 4);
    Finish(table);
  }

 private:
  void Start(SearchColumnsTable table) {
    out_.resize((out_.size() + kSearchColumnsTableAlignment - 1) / kSearchColumnsTableAlignment *
                    kSearchColumnsTableAlignment,
                '\0');
    start_ = out_.size();
    PutNumber(out_, Place(table), start_, 8);
  }
  void Finish(SearchColumnsTable table) {
    PutNumber(out_, Place(table) + 8, out_.size() - start_, 8);
  }
  static std::size_t Place(SearchColumnsTable table) {
    return kSearchColumnsTablesOffset + TableIndex(table) * kSearchColumnsTablePlaceSize;
  }

  std::string& out_;
  std::size_t start_ = 0;
};

// The group starts of a column as the file stores them: a column of one
// text per group has none of its own, so they are made (0, 1, 2, ...).
std::vector<std::uint32_t> GroupStartsOf(const SearchColumn& column) {
  const std::span<const std::uint32_t> starts = column.GroupStarts();
  if (!starts.empty()) return std::vector<std::uint32_t>(starts.begin(), starts.end());
  std::vector<std::uint32_t> made(column.group_count() + 1);
  for (std::size_t g = 0; g < made.size(); ++g) made[g] = ColumnOffset(g);
  return made;
}

// A table of the file, checked to lie within it.
std::optional<std::span<const std::uint8_t>> TableOf(std::span<const std::uint8_t> bytes,
                                                     SearchColumnsTable table) {
  const std::size_t place =
      kSearchColumnsTablesOffset + TableIndex(table) * kSearchColumnsTablePlaceSize;
  const std::uint64_t offset = GetNumber(bytes, place, 8);
  const std::uint64_t length = GetNumber(bytes, place + 8, 8);
  if (offset < kSearchColumnsHeaderSize || offset % kSearchColumnsTableAlignment != 0 ||
      offset > bytes.size() || length > bytes.size() - offset) {
    return std::nullopt;
  }
  return bytes.subspan(offset, length);
}

std::optional<std::span<const std::uint32_t>> NumbersOf(std::span<const std::uint8_t> bytes,
                                                        SearchColumnsTable table) {
  const std::optional<std::span<const std::uint8_t>> found = TableOf(bytes, table);
  if (!found || found->size() % 4 != 0) return std::nullopt;
  // The file starts on a boundary of 8 and the table on a multiple of 8 in
  // it; the numbers are little-endian, as this host's are.
  return std::span<const std::uint32_t>(reinterpret_cast<const std::uint32_t*>(found->data()),
                                        found->size() / 4);
}

std::optional<std::string_view> TextOf(std::span<const std::uint8_t> bytes,
                                       SearchColumnsTable table) {
  const std::optional<std::span<const std::uint8_t>> found = TableOf(bytes, table);
  if (!found) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(found->data()), found->size());
}

bool Sound(const SearchColumn& column) {
  return SearchColumn::CheckedColumnTables(column.bytes(), column.TextStarts(),
                                           column.GroupStarts());
}

}  // namespace

bool PartIsSound(const SearchColumnsView& view, SearchColumnsPart part) {
  switch (part) {
    case SearchColumnsPart::kRecipes:
      return Sound(view.recipes.titles()) && Sound(view.recipes.categories());
    case SearchColumnsPart::kEntries:
      return Sound(view.entries);
  }
  return false;
}

SourceStamp StampOf(const DirectoryEntry& entry) {
  return SourceStamp{static_cast<std::uint64_t>(entry.size), entry.modified_nanoseconds};
}

std::string EncodeSearchColumns(const SearchColumnsSources& sources, const RecipeColumns& recipes,
                                const SearchColumn& entries) {
  std::string out(kSearchColumnsHeaderSize, '\0');
  out.replace(0, kSearchColumnsMagic.size(), kSearchColumnsMagic);
  PutNumber(out, kSearchColumnsVersionOffset, kSearchColumnsVersion, 4);
  PutNumber(out, kSearchColumnsIndexSizeOffset, sources.index.size, 8);
  PutNumber(out, kSearchColumnsIndexTimeOffset,
            static_cast<std::uint64_t>(sources.index.modified_nanoseconds), 8);
  PutNumber(out, kSearchColumnsTitleIndexSizeOffset, sources.title_index_size, 8);
  PutNumber(out, kSearchColumnsFirstRecordOffset, recipes.size() > 0 ? recipes.record_number(0) : 2,
            8);
  TableWriter tables(out);
  tables.Add(SearchColumnsTable::kTitles, recipes.titles().bytes());
  tables.Add(SearchColumnsTable::kTitleStarts, recipes.titles().TextStarts());
  tables.Add(SearchColumnsTable::kCategories, recipes.categories().bytes());
  tables.Add(SearchColumnsTable::kCategoryStarts, recipes.categories().TextStarts());
  tables.Add(SearchColumnsTable::kRecipeStarts, GroupStartsOf(recipes.categories()));
  tables.Add(SearchColumnsTable::kEntries, entries.bytes());
  tables.Add(SearchColumnsTable::kEntryStarts, entries.TextStarts());
  PutNumber(out, kSearchColumnsFileLengthOffset, out.size(), 8);
  return out;
}

std::optional<SearchColumnsView> DecodeSearchColumns(std::span<const std::uint8_t> bytes) {
  if constexpr (std::endian::native != std::endian::little) return std::nullopt;
  if (bytes.size() < kSearchColumnsHeaderSize ||
      reinterpret_cast<std::uintptr_t>(bytes.data()) % kSearchColumnsTableAlignment != 0 ||
      std::memcmp(bytes.data(), kSearchColumnsMagic.data(), kSearchColumnsMagic.size()) != 0 ||
      GetNumber(bytes, kSearchColumnsVersionOffset, 4) != kSearchColumnsVersion ||
      GetNumber(bytes, kSearchColumnsFileLengthOffset, 8) != bytes.size()) {
    return std::nullopt;
  }
  const std::uint64_t first_record = GetNumber(bytes, kSearchColumnsFirstRecordOffset, 8);
  const std::optional<std::string_view> titles = TextOf(bytes, SearchColumnsTable::kTitles);
  const auto title_starts = NumbersOf(bytes, SearchColumnsTable::kTitleStarts);
  const std::optional<std::string_view> categories = TextOf(bytes, SearchColumnsTable::kCategories);
  const auto category_starts = NumbersOf(bytes, SearchColumnsTable::kCategoryStarts);
  const auto recipe_starts = NumbersOf(bytes, SearchColumnsTable::kRecipeStarts);
  const std::optional<std::string_view> entries = TextOf(bytes, SearchColumnsTable::kEntries);
  const auto entry_starts = NumbersOf(bytes, SearchColumnsTable::kEntryStarts);
  // Enough for columns whose counts are their tables' sizes; the tables
  // themselves are checked by PartIsSound.
  if (!titles || !title_starts || !categories || !category_starts || !recipe_starts || !entries ||
      !entry_starts || title_starts->empty() || category_starts->empty() || entry_starts->empty() ||
      recipe_starts->empty() || recipe_starts->size() != title_starts->size() ||
      first_record > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  std::optional<SearchColumn> title_column = SearchColumn::Over(*titles, *title_starts, {});
  std::optional<SearchColumn> category_column =
      SearchColumn::Over(*categories, *category_starts, *recipe_starts);
  std::optional<SearchColumn> entry_column = SearchColumn::Over(*entries, *entry_starts, {});
  SearchColumnsView view{
      .sources = {.index = {GetNumber(bytes, kSearchColumnsIndexSizeOffset, 8),
                            static_cast<std::int64_t>(
                                GetNumber(bytes, kSearchColumnsIndexTimeOffset, 8))},
                  .title_index_size = GetNumber(bytes, kSearchColumnsTitleIndexSizeOffset, 8)},
      .recipes = RecipeColumns::Over(std::move(*title_column), std::move(*category_column),
                                     static_cast<std::size_t>(first_record)),
      .entries = std::move(*entry_column)};
  return view;
}

namespace {

// The size and time of the file `path` (of the index set, under the name a
// reader takes), or nothing when it is missing; and the path found.
std::optional<SourceStamp> StampOfFile(FileSystem& files, const std::filesystem::path& path,
                                       std::filesystem::path* found_path = nullptr) {
  const std::optional<std::filesystem::path> found =
      files.FindExisting(IndexSetReadPath(files, path));
  if (!found) return std::nullopt;
  const std::optional<DirectoryEntry> entry = files.Status(*found);
  if (!entry || entry->is_directory) return std::nullopt;
  if (found_path != nullptr) *found_path = *found;
  return StampOf(*entry);
}

}  // namespace

std::unique_ptr<MappedSearchColumns> OpenSearchColumns(FileSystem& files,
                                                       const std::filesystem::path& directory) {
  try {
    std::filesystem::path found;
    const std::optional<SourceStamp> itself =
        StampOfFile(files, directory / kSearchColumnsFileName, &found);
    if (!itself) return nullptr;
    const std::optional<SourceStamp> index = StampOfFile(files, directory / kIndexFileName);
    const std::optional<SourceStamp> title_index =
        StampOfFile(files, directory / kTitleIndexReadName);
    if (!index || !title_index ||
        title_index->modified_nanoseconds > itself->modified_nanoseconds) {
      return nullptr;
    }
    std::optional<File> file = files.Open(found, OpenMode::kRead);
    if (!file) return nullptr;
    auto mapped = std::make_unique<MappedSearchColumns>();
    mapped->file = files.Map(*file);
    std::optional<SearchColumnsView> view = DecodeSearchColumns(mapped->file.bytes());
    if (!view || view->sources.index != *index ||
        view->sources.title_index_size != title_index->size) {
      return nullptr;
    }
    mapped->columns = std::move(*view);
    return mapped;
  } catch (const FatalError&) {
    // A file that cannot be read is no file: the searches read the
    // database's own files instead, and meet any failure of the host there.
    return nullptr;
  }
}

}  // namespace kobu
