// `DatabaseFiles`: what a run keeps of one database directory, so that
// every file is read once per run however many requests use it: the title
// and category index files that the maintenance program writes, the entries
// of the title index for the ALL: search, the titles and categories of
// INDEX.MME for the GET: and CAT: searches, and the database files kept
// open to read whole recipes.
#ifndef KOBU_PROCESSOR_DATABASE_FILES_H_
#define KOBU_PROCESSOR_DATABASE_FILES_H_

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/mealmaster_db.h"
#include "common/recipe_columns.h"
#include "common/search_column.h"
#include "common/search_columns_file.h"
#include "common/worker_thread.h"
#include "host/file_system.h"
#include "processor/search_plan.h"
#include "processor/title_match.h"

namespace kobu {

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
  // the database files kept open for the run; nothing when some of its
  // lines lie past the end of INGRED.MME or DIRECT.MME.
  std::optional<Recipe> ReadRecipe(std::size_t number);

  // The database in `directory`, read through `files`.
  DatabaseFiles(FileSystem& files, std::string directory)
      : files_(files), directory_(std::move(directory)) {}
  const std::string& directory() const { return directory_; }

 private:
  FileSystem& files_;
  std::string directory_;  // `DbDirectory` as configured
  std::map<std::string, std::string, std::less<>> index_files_;
  // The database's search-columns file, looked for once per run: where it
  // matches INDEX.MME and the title index, the searches read it instead.
  const MappedSearchColumns* SearchColumnsFile();
  // After the shared searches of a column: the pages of the file they read
  // (spread over much of it) are let go, so that a run holds at once only
  // those one column's searches read, and later requests map again the few
  // they read.
  void LetSearchedPagesGo();
  bool search_columns_looked_for_ = false;
  std::unique_ptr<MappedSearchColumns> search_columns_;
  std::optional<SearchColumn> title_entries_;
  std::optional<RecipeColumns> recipes_;
  std::optional<RecipeReader> recipe_reader_;
  SearchPlan<TitleMatch> title_plan_;
  SearchPlan<std::vector<std::size_t>> entry_plan_;
  SearchPlan<std::vector<std::size_t>> category_plan_;
  WorkerThread page_releaser_;  // last: ends before the file it lets go of
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_DATABASE_FILES_H_
