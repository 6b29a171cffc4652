// What a run keeps of each database it answers from, so that every file is
// read once per run however many requests use it: the title and category
// index files that the maintenance program writes, the entries of the title index for the ALL:
// search, and the titles and categories of INDEX.MME for the GET: and CAT: searches.
//
// Texts are searched in a `SearchColumn`: one contiguous buffer, folded to
// upper case once when it is built, with a fast substring search over the
// whole buffer whose hits are mapped back to the entry or record they lie
// in. The answers are exactly those of testing the texts one at a time in
// order.
#ifndef KOBU_PROCESSOR_DATABASE_CACHE_H_
#define KOBU_PROCESSOR_DATABASE_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/mealmaster_db.h"
#include "host/file_system.h"

namespace kobu {

struct RunState;
class MultiPatternSearcher;

// Texts grouped by the entry or record they belong to (one or more texts per
// group), searched for a substring. Each text is stored followed by a line
// feed; the offsets of texts and groups map a hit back to its group.
class SearchColumn {
 public:
  // Adds a text to the group being built.
  void Add(std::string_view text);
  // Adds a text folded to upper case, with no copy in between.
  void AddFolded(std::string_view text);
  // Folds every text added so far to upper case: one pass over the buffer
  // for a column filled with Add, cheaper than folding each short text.
  void FoldAll();
  // Ends the group being built: the texts added since the last call.
  void EndGroup();
  // Makes room for at most `bytes` of text (each text's separator counted),
  // `texts` texts and `groups` groups before the column is filled, so that
  // filling it never grows a buffer by doubling and copying. Room that stays
  // unused is never touched, so it costs address space, not memory.
  void Reserve(std::size_t bytes, std::size_t texts, std::size_t groups);
  // Adds the groups of `other` after those of this column, as if they had
  // been added here one by one.
  void Append(const SearchColumn& other);
  // Forgets every text and group, keeping the memory for the next ones.
  void Clear();

  std::size_t group_count() const { return group_count_; }
  std::size_t text_count() const { return text_starts_.size() - 1; }
  std::string_view text(std::size_t i) const;
  // The texts of group `g`: text(first_text(g)) .. text(first_text(g + 1) - 1).
  std::size_t first_text(std::size_t g) const { return one_text_per_group_ ? g : group_starts_[g]; }

  // Calls `found` for every group holding a text that is not empty and
  // contains `needle` (a plain substring), in ascending group order, each
  // group once; stops as soon as `found` returns false. An empty needle
  // finds every group with a non-empty text.
  void Search(std::string_view needle, const std::function<bool(std::size_t group)>& found) const;

  // What the searches of many needles find, in shared passes over the
  // column: for needles[n], the first `keep` groups that Search(needles[n])
  // reports, whether it reports more, and, with `want_equal`, the first
  // group whose first text equals the needle (never for an empty one). A
  // large column is cut into `pieces` (0: as many as its size and the
  // processors make worth it) at the ends of groups, searched side by side.
  struct NeedleHits {
    std::vector<std::size_t> groups;
    bool more = false;
    std::optional<std::size_t> first_equal;
  };
  std::vector<NeedleHits> FindAll(std::span<const std::string_view> needles, std::size_t keep,
                                  bool want_equal, std::size_t pieces = 0) const;

 private:
  // One pass of FindAll for distinct `patterns` without the separator, over
  // groups [first_group, end_group): what each pattern finds there.
  void FindAllInPiece(const MultiPatternSearcher& searcher, std::size_t pattern_count,
                      std::size_t keep, bool want_equal, std::size_t first_group,
                      std::size_t end_group, std::vector<NeedleHits>& hits) const;

  std::string buffer_;
  // Start of every text in `buffer_`, and the buffer's end after the last.
  std::vector<std::uint32_t> text_starts_ = {0};
  // Every group holds exactly one text: a text's index is its group's, and
  // `group_starts_` stays empty (a title column needs no second table).
  bool one_text_per_group_ = true;
  std::size_t group_count_ = 0;
  // Otherwise the first text of every group, and the text count after the
  // last.
  std::vector<std::uint32_t> group_starts_;
};

// What the GET: search finds in a title column for one wanted text (folded
// to upper case and trimmed): the first group whose text equals it (never
// for an empty wanted text), and the first whose text contains it.
struct TitleMatch {
  std::optional<std::size_t> first_equal;
  std::optional<std::size_t> first_containing;

  // The recipe GET: answers with: an equal title before a containing one.
  std::optional<std::size_t> found() const { return first_equal ? first_equal : first_containing; }
};

// The GET: search of `wanted` in `titles`, one text per group.
TitleMatch FindTitle(const SearchColumn& titles, std::string_view wanted);

// The GET: searches of every text of `wanted` in shared passes: what
// FindTitle gives for each.
std::vector<TitleMatch> FindTitles(const SearchColumn& titles,
                                   std::span<const std::string_view> wanted);

// The entries of a final title index: every line split at each ",", each
// part with blanks removed at both ends and folded to upper case, one group
// per entry, in file order. Empty parts are entries too (they count for the
// progress spinner) but a search never finds them. A part beginning with a
// double quote is plain text.
SearchColumn IndexEntries(std::string_view index_content);

// The titles and categories of every recipe of one INDEX.MME, as the GET:
// and CAT: searches test them: one group per recipe record (records 2 ..
// `RecipeRecordCount`, in record order).
class RecipeColumns {
 public:
  // Reads `index_file` through `files` (a host path; a missing or empty one, or one holding
  // only record 1, gives no recipes). The columns are sized from the file's
  // record count before they are filled.
  static RecipeColumns Load(FileSystem& files, const std::filesystem::path& index_file);

  // Adds the next recipe: its record number, title and categories (by the
  // categories rule: category 1, then 2 to 5 up to the first empty one).
  void Add(std::size_t record_number, std::string_view title,
           const std::vector<std::string_view>& categories);

  std::size_t size() const { return size_; }
  std::size_t record_number(std::size_t i) const {
    return consecutive_ ? first_record_number_ + i : record_numbers_[i];
  }
  // Every title folded to upper case and with blanks removed at both ends.
  const SearchColumn& titles() const { return titles_; }
  // Every recipe's categories folded to upper case, otherwise as stored.
  const SearchColumn& categories() const { return categories_; }

 private:
  // Add without folding; Load folds the columns once when they are full.
  void AddAsStored(std::size_t record_number, std::string_view title,
                   std::span<const std::string_view> categories);
  // Makes room for `count` recipes, so that filling never grows by copying.
  void Reserve(std::size_t count);
  // Reads records [first, end) of `index` into this, folded.
  void LoadRange(const RecordFile& index, std::size_t first, std::size_t end);
  // Adds the recipes of `other`, whose record numbers follow on from these.
  void Append(const RecipeColumns& other);
  // Forgets every recipe, keeping the memory for the next ones.
  void Clear();
  void AddRecordNumber(std::size_t record_number);

  SearchColumn titles_;
  SearchColumn categories_;
  std::size_t size_ = 0;
  // While the record numbers follow each other (as those of INDEX.MME do)
  // only the first is kept; else every one, in `record_numbers_`.
  bool consecutive_ = true;
  std::size_t first_record_number_ = 0;
  std::vector<std::uint32_t> record_numbers_;
};

// The three searches of the requests, by the column each reads.
enum class SearchKind {
  kTitle,       // GET: in the titles of INDEX.MME
  kTitleEntry,  // ALL: in the entries of the title index
  kCategory,    // CAT: in the categories of INDEX.MME
};

// The searches noted for one column, and their answers once the first
// request that needs the column has made its pass.
template <typename Answer>
struct SearchPlan {
  std::map<std::string, int, std::less<>> pending;  // text -> requests still to answer
  // Nothing for a search whose answer was too long to keep.
  std::map<std::string, std::optional<Answer>, std::less<>> answers;
  bool answered = false;
};

// What is kept of one database directory.
class DatabaseFiles {
 public:
  // The content of the index file `name` in the directory, read the first
  // time it is asked for when it exists and is not empty; nothing when it is
  // missing or empty (then it is looked for again at the next request).
  const std::string* IndexFile(std::string_view name);
  // The entries of the title index (as `IndexEntries`), or nothing when the
  // title index is missing or empty.
  const SearchColumn* TitleEntries();
  // The recipes of INDEX.MME, read the first time they are asked for (also
  // when the file is missing: then there are none for the whole run).
  const RecipeColumns& Recipes();

  // Notes a search that a request of the run will ask for, with its text as
  // the search takes it. The first request that asks a column answers all
  // the searches noted for it in one pass (the files are read then, as they
  // would be for that request alone); a search not noted is made on its own.
  void PlanSearch(SearchKind kind, std::string wanted);
  // Forgets the noted searches and their answers.
  void ClearPlannedSearches();

  // GET: in the titles of Recipes(), as FindTitle gives it.
  TitleMatch FindRecipeTitle(std::string_view wanted);
  // ALL: the entries of TitleEntries(), which must be there, that contain
  // `wanted`, in index order.
  std::vector<std::size_t> TitleEntriesContaining(std::string_view wanted);
  // CAT: the recipes of Recipes() with a category that contains `wanted`,
  // in record order.
  std::vector<std::size_t> RecipesInCategory(std::string_view wanted);

  // The whole recipe of INDEX.MME record `number` (as ReadRecipe), through
  // the database files kept open for the run.
  Recipe ReadRecipe(std::size_t number);

  // The database in `directory`, read through `files`.
  DatabaseFiles(FileSystem& files, std::string directory)
      : files_(files), directory_(std::move(directory)) {}
  const std::string& directory() const { return directory_; }

 private:
  FileSystem& files_;
  std::string directory_;  // `DbDirectory` as configured
  std::map<std::string, std::string, std::less<>> index_files_;
  std::optional<SearchColumn> title_entries_;
  std::optional<RecipeColumns> recipes_;
  std::optional<RecipeReader> recipe_reader_;
  SearchPlan<TitleMatch> title_plan_;
  SearchPlan<std::vector<std::size_t>> entry_plan_;
  SearchPlan<std::vector<std::size_t>> category_plan_;
};

// The per-database store of a run, keyed by database directory.
class DatabaseCache {
 public:
  // Every database of the run is read through `files`.
  explicit DatabaseCache(FileSystem& files) : files_(files) {}
  DatabaseFiles& For(const std::string& directory);
  // ClearPlannedSearches of every database.
  void ClearPlannedSearches();

 private:
  FileSystem& files_;
  std::map<std::string, std::unique_ptr<DatabaseFiles>, std::less<>> databases_;
};

// The files of the database selected last (USE: or start-up).
DatabaseFiles& SelectedDatabaseFiles(RunState& run);

// `DbName` of the row that `CurrentDatabase` holds, the name that reply
// subjects show. A number outside the table is error 9.
const std::string& CurrentDatabaseName(const RunState& run);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_DATABASE_CACHE_H_
