/*
 * Writes the recipe and title index columns with their trigram indexes into one file, and maps
 * such a file back as columns that read it in place. EncodeSearchColumns lays out a header
 * followed by aligned tables, whose places TableWriter notes in the header. OpenSearchColumns
 * stamps the sources, maps the file and hands its bytes to DecodeSearchColumns, whose columns
 * point into the mapping. Decoding checks the header and the bounds of the tables; their contents
 * are left to PartIsShaped and PartIsSound, asked for one part at a time.
 */
#include "common/search_columns_file.h"

#include <bit>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "common/index_files.h"
#include "common/index_set.h"
#include "common/mealmaster_format.h"
#include "common/search_columns_format.h"
#include "host/fatal_error.h"

namespace kobu {

namespace {

// The enumerator's value is the table's slot in the header, so renumbering the enumerators changes
// the file format.
constexpr std::size_t TableIndex(SearchColumnsTable table) {
  return static_cast<std::size_t>(table);
}

// Writes the low `width` bytes of `value`, lowest first, over bytes that `out` must already hold:
// 0x0102 with width 4 becomes 02 01 00 00. Higher bytes are dropped.
void PutNumber(std::string& out, std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// The reverse of PutNumber, for a width of at most 8. It checks no bounds: `offset + width` must
// lie within `bytes`, which for header fields follows from the size test in DecodeSearchColumns.
std::uint64_t GetNumber(std::span<const std::uint8_t> bytes, std::size_t offset,
                        std::size_t width) {
  std::uint64_t value = 0;
  // The byte is widened to 64 bits before the shift; as a plain int it could not be shifted by 32
  // or more.
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[offset + i]} << (8 * i);
  return value;
}

// Appends a table at the next multiple of the alignment and notes its place.
class TableWriter {
 public:
  // Keeps a reference to `out`, which must already hold the whole header, since Start and Finish
  // write into it, and must outlive the writer.
  explicit TableWriter(std::string& out) : out_(out) {}
  void Add(SearchColumnsTable table, std::string_view bytes) {
    Start(table);
    out_.append(bytes);
    Finish(table);
  }
  // Stores the numbers as 4 bytes each, little-endian on every host: copied whole where memory has
  // that order already, otherwise one by one.
  void Add(SearchColumnsTable table, std::span<const std::uint32_t> numbers) {
    Start(table);
    const std::size_t at = out_.size();
    out_.resize(at + numbers.size() * 4);
    if constexpr (std::endian::native == std::endian::little) {
      // An empty span may have a null pointer, which memcpy must not be given even for a length of
      // 0.
      if (!numbers.empty()) std::memcpy(out_.data() + at, numbers.data(), numbers.size() * 4);
    } else {
      for (std::size_t i = 0; i < numbers.size(); ++i) PutNumber(out_, at + 4 * i, numbers[i], 4);
    }
    Finish(table);
  }
  // The length of a file of tables of `sizes` bytes, in order.
  static std::size_t FileLength(std::initializer_list<std::size_t> sizes) {
    // Follows the same steps as Start: padding goes before each table and none after the last.
    // From a length of 13 with an alignment of 8, a table of 4 bytes starts at 16 and ends at 20.
    // The sizes must come in the order of the Add calls, or the padding counted may differ from
    // the padding written.
    std::size_t length = kSearchColumnsHeaderSize;
    for (std::size_t size : sizes) length = Aligned(length) + size;
    return length;
  }

 private:
  static std::size_t Aligned(std::size_t offset) {
    // Rounds up by integer division: with an alignment of 8, 13 gives 20 / 8 * 8 = 16, while 16
    // gives 23 / 8 * 8 = 16 and stays.
    return (offset + kSearchColumnsTableAlignment - 1) / kSearchColumnsTableAlignment *
           kSearchColumnsTableAlignment;
  }
  void Start(SearchColumnsTable table) {
    // The padding is added before `start_` is taken, so it belongs to no table's length.
    out_.resize(Aligned(out_.size()), '\0');
    start_ = out_.size();
    PutNumber(out_, Place(table), start_, 8);
  }
  void Finish(SearchColumnsTable table) {
    // The length is known only once the bytes are appended; it goes 8 bytes after the offset that
    // Start wrote.
    PutNumber(out_, Place(table) + 8, out_.size() - start_, 8);
  }
  static std::size_t Place(SearchColumnsTable table) {
    return kSearchColumnsTablesOffset + TableIndex(table) * kSearchColumnsTablePlaceSize;
  }

  std::string& out_;
  // Offset of the table between Start and Finish. An offset, unlike a pointer, stays valid if the
  // buffer is reallocated.
  std::size_t start_ = 0;
};

// The group starts of a column as the file stores them: a column of one
// text per group has none of its own, so they are made (0, 1, 2, ...).
std::vector<std::uint32_t> GroupStartsOf(const SearchColumn& column) {
  const std::span<const std::uint32_t> starts = column.GroupStarts();
  if (!starts.empty()) return std::vector<std::uint32_t>(starts.begin(), starts.end());
  // One more than the groups, for the end: three recipes of one category each give 0, 1, 2, 3.
  // DecodeSearchColumns refuses an empty table here, so even a column without groups yields a
  // single 0.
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
  // `offset` is compared with the size before it is subtracted, so the subtraction cannot wrap,
  // and no sum of two numbers from the file can overflow. In a file of 1000 bytes a table at 960
  // may have up to 40 bytes; an empty table may start at the very end.
  if (offset < kSearchColumnsHeaderSize || offset % kSearchColumnsTableAlignment != 0 ||
      offset > bytes.size() || length > bytes.size() - offset) {
    return std::nullopt;
  }
  return bytes.subspan(offset, length);
}

// The numbers are viewed where they lie, not copied, so the result is valid only as long as
// `bytes`. A length that is not a multiple of 4 is refused rather than cut.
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

// The checks of constant time: the ends of the column's tables, and the
// shape of its index.
bool Shaped(const SearchColumn& column) {
  // Emptiness is tested before front() and back() are read, and before 1 is taken from the size.
  // Whether the starts between the two ends ascend is not looked at here.
  const std::span<const std::uint32_t> text_starts = column.TextStarts();
  const std::span<const std::uint32_t> group_starts = column.GroupStarts();
  return column.index() != nullptr && column.index()->shaped() && !text_starts.empty() &&
         text_starts.front() == 0 && text_starts.back() == column.bytes().size() &&
         (group_starts.empty() ||
          (group_starts.front() == 0 && group_starts.back() == text_starts.size() - 1));
}

// The cheap test comes first. PassIsSafe then walks the tables of a borrowed column once and keeps
// the answer in it, so later calls are quick. The index's lists are not walked: a search that
// meets a damaged list falls back to a pass over the column.
bool Sound(const SearchColumn& column) { return Shaped(column) && column.PassIsSafe(); }

}  // namespace

// Costs the same however large the file is, as only the ends of tables are read. The recipes need
// both their columns; a value that is no enumerator counts as not shaped.
bool PartIsShaped(const SearchColumnsView& view, SearchColumnsPart part) {
  switch (part) {
    case SearchColumnsPart::kRecipes:
      return Shaped(view.recipes.titles()) && Shaped(view.recipes.categories());
    case SearchColumnsPart::kEntries:
      return Shaped(view.entries);
  }
  return false;
}

// Stricter than PartIsShaped: the first call for a part reads its text and group starts from end
// to end. Damage in one part leaves the other usable.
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

// The indexes hold group numbers, so each belongs to the column it was built from; for the
// categories a group is a recipe, not a single category.
SearchColumnsIndexes BuildSearchColumnsIndexes(const RecipeColumns& recipes,
                                               const SearchColumn& entries) {
  return {.titles = BuildTrigramIndex(recipes.titles()),
          .categories = BuildTrigramIndex(recipes.categories()),
          .entries = BuildTrigramIndex(entries)};
}

std::string EncodeSearchColumns(const SearchColumnsSources& sources, const RecipeColumns& recipes,
                                const SearchColumn& entries) {
  return EncodeSearchColumns(sources, recipes, entries,
                             BuildSearchColumnsIndexes(recipes, entries));
}

// For a caller that has the indexes already. They must come from these same columns, because their
// candidates are read back as group numbers of them.
std::string EncodeSearchColumns(const SearchColumnsSources& sources, const RecipeColumns& recipes,
                                const SearchColumn& entries, const SearchColumnsIndexes& indexes) {
  std::string out(kSearchColumnsHeaderSize, '\0');
  out.replace(0, kSearchColumnsMagic.size(), kSearchColumnsMagic);
  PutNumber(out, kSearchColumnsVersionOffset, kSearchColumnsVersion, 4);
  PutNumber(out, kSearchColumnsIndexSizeOffset, sources.index.size, 8);
  // The signed time is stored as its 64-bit pattern and cast back when decoded, so a time before
  // the epoch survives: -1 is written as eight bytes of FF and read as -1.
  PutNumber(out, kSearchColumnsIndexTimeOffset,
            static_cast<std::uint64_t>(sources.index.modified_nanoseconds), 8);
  PutNumber(out, kSearchColumnsTitleIndexSizeOffset, sources.title_index_size, 8);
  // Without recipes there is no first record to ask for, so 2 is stored.
  PutNumber(out, kSearchColumnsFirstRecordOffset, recipes.size() > 0 ? recipes.record_number(0) : 2,
            8);
  const std::vector<std::uint32_t> recipe_starts = GroupStartsOf(recipes.categories());
  // The file is made in one buffer of its final size, never grown by copying.
  out.reserve(TableWriter::FileLength(
      {recipes.titles().bytes().size(), recipes.titles().TextStarts().size_bytes(),
       recipes.categories().bytes().size(), recipes.categories().TextStarts().size_bytes(),
       recipe_starts.size() * 4, entries.bytes().size(), entries.TextStarts().size_bytes(),
       indexes.titles.list_starts.size() * 4, indexes.titles.lists.size(),
       indexes.categories.list_starts.size() * 4, indexes.categories.lists.size(),
       indexes.entries.list_starts.size() * 4, indexes.entries.lists.size()}));
  TableWriter tables(out);
  tables.Add(SearchColumnsTable::kTitles, recipes.titles().bytes());
  tables.Add(SearchColumnsTable::kTitleStarts, recipes.titles().TextStarts());
  tables.Add(SearchColumnsTable::kCategories, recipes.categories().bytes());
  tables.Add(SearchColumnsTable::kCategoryStarts, recipes.categories().TextStarts());
  tables.Add(SearchColumnsTable::kRecipeStarts, recipe_starts);
  tables.Add(SearchColumnsTable::kEntries, entries.bytes());
  tables.Add(SearchColumnsTable::kEntryStarts, entries.TextStarts());
  tables.Add(SearchColumnsTable::kTitleRuns, indexes.titles.list_starts);
  tables.Add(SearchColumnsTable::kTitleLists, indexes.titles.lists);
  tables.Add(SearchColumnsTable::kCategoryRuns, indexes.categories.list_starts);
  tables.Add(SearchColumnsTable::kCategoryLists, indexes.categories.lists);
  tables.Add(SearchColumnsTable::kEntryRuns, indexes.entries.list_starts);
  tables.Add(SearchColumnsTable::kEntryLists, indexes.entries.lists);
  // Written last, when the size is final. Decoding compares it with the bytes it is given, so a
  // file cut short or extended is refused.
  PutNumber(out, kSearchColumnsFileLengthOffset, out.size(), 8);
  return out;
}

std::optional<SearchColumnsView> DecodeSearchColumns(std::span<const std::uint8_t> bytes) {
  // The tables are used in place without swapping bytes, so a big-endian host gets nothing,
  // although it can write the file.
  if constexpr (std::endian::native != std::endian::little) return std::nullopt;
  // The size test must stay first: the reads after it rely on a whole header. The address must be
  // aligned because NumbersOf views the tables as 32-bit numbers.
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
  // The first category of every recipe and the end. It must be as long as the title starts, so
  // that both columns count the same recipes: three recipes need four numbers in each.
  const auto recipe_starts = NumbersOf(bytes, SearchColumnsTable::kRecipeStarts);
  const std::optional<std::string_view> entries = TextOf(bytes, SearchColumnsTable::kEntries);
  const auto entry_starts = NumbersOf(bytes, SearchColumnsTable::kEntryStarts);
  const auto title_runs = NumbersOf(bytes, SearchColumnsTable::kTitleRuns);
  const std::optional<std::string_view> title_lists =
      TextOf(bytes, SearchColumnsTable::kTitleLists);
  const auto category_runs = NumbersOf(bytes, SearchColumnsTable::kCategoryRuns);
  const std::optional<std::string_view> category_lists =
      TextOf(bytes, SearchColumnsTable::kCategoryLists);
  const auto entry_runs = NumbersOf(bytes, SearchColumnsTable::kEntryRuns);
  const std::optional<std::string_view> entry_lists =
      TextOf(bytes, SearchColumnsTable::kEntryLists);
  // Enough for columns whose counts are their tables' sizes; the tables
  // themselves are checked by PartIsSound.
  if (!titles || !title_starts || !categories || !category_starts || !recipe_starts || !entries ||
      !entry_starts || !title_runs || !title_lists || !category_runs || !category_lists ||
      !entry_runs || !entry_lists || title_starts->empty() || category_starts->empty() ||
      entry_starts->empty() || recipe_starts->empty() ||
      recipe_starts->size() != title_starts->size() ||
      first_record > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  // An index not shaped as one makes its column's part unsound.
  SearchColumn title_column = SearchColumn::Over(*titles, *title_starts, {});
  // Only this column takes group starts, as a recipe can have several categories. Over counts
  // groups as the table's size less 1, which is why empty tables were refused above.
  SearchColumn category_column = SearchColumn::Over(*categories, *category_starts, *recipe_starts);
  SearchColumn entry_column = SearchColumn::Over(*entries, *entry_starts, {});
  title_column.UseIndex(TrigramIndex(*title_runs, *title_lists, title_column.group_count()));
  category_column.UseIndex(
      TrigramIndex(*category_runs, *category_lists, category_column.group_count()));
  entry_column.UseIndex(TrigramIndex(*entry_runs, *entry_lists, entry_column.group_count()));
  // Moving the columns is harmless to their views, which point into `bytes` and not into the
  // columns. The stamps are passed on as recorded; comparing them with the files is up to the
  // caller.
  SearchColumnsView view{
      .sources = {.index = {GetNumber(bytes, kSearchColumnsIndexSizeOffset, 8),
                            static_cast<std::int64_t>(
                                GetNumber(bytes, kSearchColumnsIndexTimeOffset, 8))},
                  .title_index_size = GetNumber(bytes, kSearchColumnsTitleIndexSizeOffset, 8)},
      .recipes = RecipeColumns::Over(std::move(title_column), std::move(category_column),
                                     static_cast<std::size_t>(first_record)),
      .entries = std::move(entry_column)};
  return view;
}

// Gives nothing for a missing file or a directory, and then leaves `found_path` as it was. On
// success that path lets the caller open the very file that was stamped.
std::optional<SourceStamp> StampOfFile(FileSystem& files, const std::filesystem::path& path,
                                       std::filesystem::path* found_path) {
  const std::optional<std::filesystem::path> found =
      files.FindExisting(IndexSetReadPath(files, path));
  if (!found) return std::nullopt;
  const std::optional<DirectoryEntry> entry = files.Status(*found);
  if (!entry || entry->is_directory) return std::nullopt;
  if (found_path != nullptr) *found_path = *found;
  return StampOf(*entry);
}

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
    // Only the size of the title index is recorded, so a rewrite to the same size shows by its
    // time alone: one newer than this file rules it out, an equal time does not. INDEX.MME has its
    // time recorded and is compared below.
    if (!index || !title_index ||
        title_index->modified_nanoseconds > itself->modified_nanoseconds) {
      return nullptr;
    }
    std::optional<File> file = files.Open(found, OpenMode::kRead);
    if (!file) return nullptr;
    auto mapped = std::make_unique<MappedSearchColumns>();
    // The mapping is stored in the result before it is decoded, so the columns point into memory
    // that the returned object itself keeps.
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
