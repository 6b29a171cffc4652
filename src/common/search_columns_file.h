// The search-columns file of a database (layout in
// common/search_columns_format.h): made from the columns the searches read,
// and read back as columns over the file's bytes, searched in place.
#ifndef KOBU_COMMON_SEARCH_COLUMNS_FILE_H_
#define KOBU_COMMON_SEARCH_COLUMNS_FILE_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/recipe_columns.h"
#include "common/search_column.h"
#include "common/trigram_index.h"
#include "host/file_system.h"
#include "host/mapped_file.h"

namespace kobu {

// A file the search columns were built from, as it was then: a file with
// another size or time has changed since.
struct SourceStamp {
  std::uint64_t size = 0;
  std::int64_t modified_nanoseconds = 0;
  bool operator==(const SourceStamp&) const = default;
};
SourceStamp StampOf(const DirectoryEntry& entry);
// The stamp of the file `path` (of the index set, under the name a reader
// takes), or nothing when it is missing or a directory; `found_path`, when
// given, gets the path found. The writer of the file and its reader stamp
// a file with this one function, so that they agree.
std::optional<SourceStamp> StampOfFile(FileSystem& files, const std::filesystem::path& path,
                                       std::filesystem::path* found_path = nullptr);

struct SearchColumnsSources {
  SourceStamp index;  // INDEX.MME
  // The final title index written in the same set, before this file: it
  // has changed since when it has another size or is newer than this file.
  std::uint64_t title_index_size = 0;
  bool operator==(const SearchColumnsSources&) const = default;
};

// The indexes of the three columns of the file (common/trigram_index.h).
struct SearchColumnsIndexes {
  TrigramIndexTables titles;
  TrigramIndexTables categories;
  TrigramIndexTables entries;
};
SearchColumnsIndexes BuildSearchColumnsIndexes(const RecipeColumns& recipes,
                                               const SearchColumn& entries);

// The file's bytes: the recipes of `recipes` (whose record numbers follow
// on from the first) and the title index entries `entries` (as
// IndexEntries gives them), built from `sources`, with their indexes.
std::string EncodeSearchColumns(const SearchColumnsSources& sources, const RecipeColumns& recipes,
                                const SearchColumn& entries);
// The same with the indexes built already (BuildSearchColumnsIndexes), as
// the maintenance program builds them beside its other work.
std::string EncodeSearchColumns(const SearchColumnsSources& sources, const RecipeColumns& recipes,
                                const SearchColumn& entries, const SearchColumnsIndexes& indexes);

// What a search-columns file holds, over its bytes.
struct SearchColumnsView {
  SearchColumnsSources sources;
  RecipeColumns recipes;
  SearchColumn entries;
};

// The columns of the file `bytes` (which must outlive them and start on a
// boundary of 8 bytes), or nothing when it is not a whole file of this
// version whose tables lie within it, or when this host's numbers are not
// little-endian. Whether the tables of a part have the shape of columns is
// checked by PartIsShaped before the part is searched.
std::optional<SearchColumnsView> DecodeSearchColumns(std::span<const std::uint8_t> bytes);

// The two parts of the file, each searched by other requests: a run checks
// (and so reads from the disk) only the part its requests search.
enum class SearchColumnsPart { kRecipes, kEntries };

// True when the tables of `part` have the shape of columns, in constant
// time: each table of starts begins at 0 and ends at the end of its texts,
// and each column's index is shaped as one (TrigramIndex::Shaped). Such
// columns are safe to search and read: a search from the index reads only
// the lists and texts it needs, each checked as it is read, and a pass
// checks the tables whole first (SearchColumn::Over). The request
// processor asks no more, so that a run reads from the disk only what its
// searches touch.
bool PartIsShaped(const SearchColumnsView& view, SearchColumnsPart part);
// True when besides the tables of `part` make sound columns: every offset
// within its table, in order, each text followed by its separator
// (SearchColumn::CheckedColumnTables), as a pass finds them.
bool PartIsSound(const SearchColumnsView& view, SearchColumnsPart part);

// A search-columns file mapped for a run, with its columns.
struct MappedSearchColumns {
  MappedFile file;
  SearchColumnsView columns;
};

// The search-columns file of the database in `directory` (a host path),
// mapped, when it is there, sound, and was built from the INDEX.MME and
// title index that are there now; otherwise nothing, and the searches read
// those files themselves. The set's files are looked for under the names a
// reader takes while a commit of the set is being finished
// (IndexSetReadPath).
std::unique_ptr<MappedSearchColumns> OpenSearchColumns(FileSystem& files,
                                                       const std::filesystem::path& directory);

}  // namespace kobu

#endif  // KOBU_COMMON_SEARCH_COLUMNS_FILE_H_
