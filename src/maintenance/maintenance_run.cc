#include "maintenance/maintenance_run.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <optional>

#include "common/command_line.h"
#include "common/error_table.h"
#include "common/import_journal.h"
#include "common/index_entries.h"
#include "common/index_files.h"
#include "common/index_set.h"
#include "common/mealmaster_db.h"
#include "common/mealmaster_format.h"
#include "common/program_identity.h"
#include "common/recipe_columns.h"
#include "common/search_columns_file.h"
#include "common/search_columns_format.h"
#include "common/text.h"
#include "common/trigram_index.h"
#include "common/worker_thread.h"
#include "host/fatal_error.h"
#include "host/file_lock.h"
#include "host/files.h"
#include "host/guarded_main.h"
#include "host/line_sort.h"
#include "host/paths.h"
#include "host/usable_cpus.h"

namespace kobu {

namespace {

constexpr std::string_view kBanner = "KOBUSERVE_Enhanced v0.01alpha7, MAINTENANCE";

// Stages of a run that the error handler reports.
constexpr int kStepDatabaseStart = 13;
constexpr int kStepDatabaseFiles = 14;
constexpr int kStepRecipePass = 501;
constexpr int kStepIndexBuild = 552;

void AppendLog(MaintenanceRun& run, std::string_view lines) {
  AppendToFile(run.files, MapPath(run.config.log_file), lines);
}

// The screen of the recipe pass: the title on row 1, the categories on rows
// 3 to 7.
void ShowRecipe(Console& console, std::string_view title_record,
                std::span<const std::string_view> category_records) {
  console.MoveTo(1, 1);
  console.Print(title_record.substr(0, 60));
  for (int row = 3; row <= 7; ++row) {
    console.MoveTo(row, 1);
    console.Print(std::string(12, ' '));
  }
  for (std::size_t k = 0; k < category_records.size() && k < 5; ++k) {
    console.MoveTo(static_cast<int>(3 + k), 1);
    console.Print(category_records[k].substr(0, 11));
  }
}

// The files of a database that the run replaces as one set.
const std::vector<std::string_view> kIndexSetNames = {
    kTitleIndexFileName, kTitleCountFileName, kCategoryIndexFileName, kCategoryCountFileName,
    kSearchColumnsFileName};

// The indexes of the recipes' columns of the search-columns file, built
// beside the final indexes when there are CPUs for it.
struct RecipeIndexes {
  std::future<TrigramIndexTables> titles;
  std::future<TrigramIndexTables> categories;
};

TrigramIndexTables IndexOf(std::future<TrigramIndexTables>& built, const SearchColumn& column) {
  return built.valid() ? built.get() : BuildTrigramIndex(column);
}

// The search-columns file of the database: the recipes of INDEX.MME (as
// stamped before it was read, and read once with the work forms) and the
// entries of `title_index`, the new title index's content.
std::string SearchColumnsContent(const RecipeColumns& recipes, RecipeIndexes& recipe_indexes,
                                 const SourceStamp& index_stamp, std::string_view title_index) {
  const SearchColumn entries = IndexEntries(title_index);
  SearchColumnsIndexes indexes{
      .titles = {}, .categories = {}, .entries = BuildTrigramIndex(entries)};
  indexes.titles = IndexOf(recipe_indexes.titles, recipes.titles());
  indexes.categories = IndexOf(recipe_indexes.categories, recipes.categories());
  return EncodeSearchColumns({.index = index_stamp, .title_index_size = title_index.size()},
                             recipes, entries, indexes);
}

// A final index file's content, the lines it shows and its number of
// entries.
struct FinalIndex {
  std::string content;
  std::string echo;
  std::size_t count = 0;
};

// Sorts a work form in memory and packs it into the content of its final
// index file. The work form is sorted as views into its buffer, so no line
// is copied before it is packed. It touches no console, so that it can run
// on a thread of its own.
FinalIndex BuildFinalIndex(std::string_view work) {
  FinalIndex index;
  index.count = PackIndex(SortedLines(work), index.content, [&](std::string_view line) {
    index.echo.append(line);
    index.echo.push_back('\n');
  });
  return index;
}

std::string CountFileText(std::size_t number) { return std::to_string(number) + "\r\n"; }

// The writers' lock of every configured database whose directory exists
// (a missing one fails at its turn), in configuration order; nothing when
// one of them is held by another run for longer than `wait`, after its
// line is printed.
std::optional<std::vector<FileLock>> LockDatabases(MaintenanceRun& run,
                                                   std::chrono::milliseconds wait) {
  std::vector<FileLock> locks;
  std::vector<std::filesystem::path> locked;
  for (const DatabaseEntry& database : run.config.databases) {
    const std::optional<std::filesystem::path> found =
        run.files.FindExisting(MapPath(database.directory));
    const std::optional<DirectoryEntry> entry = found ? run.files.Status(*found) : std::nullopt;
    if (!entry || !entry->is_directory) continue;
    if (std::find(locked.begin(), locked.end(), *found) != locked.end()) continue;
    std::optional<FileLock> lock = LockDatabaseForWriting(run.files, *found, wait);
    if (!lock) {
      run.console.PrintOutcome(DatabaseBusyText(database.directory));
      run.console.Flush();
      return std::nullopt;
    }
    locks.push_back(std::move(*lock));
    locked.push_back(*found);
  }
  return locks;
}

// The records of the database's INGRED.MME and DIRECT.MME.
LineRecordCounts LineRecords(MaintenanceRun& run, const DatabaseEntry& database) {
  const auto records = [&](std::string_view name, std::size_t size) {
    return static_cast<std::size_t>(
        FileLength(run.files, MapPath(database.directory + std::string(name))) / size);
  };
  return {records(kIngredientFileName, kIngredientRecordSize),
          records(kDirectionFileName, kDirectionRecordSize)};
}

// The recipes left out of the indexes because some of their lines lie past
// the end of INGRED.MME or DIRECT.MME (a database from elsewhere, a disk
// fault): the first few by record number on the console and in the log,
// then how many in all, so that the sysop can find them.
void ReportIncomplete(MaintenanceRun& run, const DatabaseEntry& database,
                      const std::vector<std::size_t>& incomplete) {
  if (incomplete.empty()) return;
  constexpr std::size_t kMostNamed = 10;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < incomplete.size() && i < kMostNamed; ++i) {
    lines.push_back("recipe " + std::to_string(incomplete[i]) + " of " + database.directory +
                    std::string(kIndexFileName) + " left out, its lines lie past the end of " +
                    std::string(kIngredientFileName) + " or " + std::string(kDirectionFileName));
  }
  lines.push_back(std::to_string(incomplete.size()) + " damaged recipes left out of the indexes");
  std::string log;
  for (const std::string& line : lines) {
    run.console.PrintOutcome(database.name + ": " + line);
    log += "|            " + database.name + ": " + line + "\r\n";
  }
  AppendLog(run, log);
}

// What an interrupted import or maintenance run left in the database:
// the import is rolled back, the index set's commit finished, leftovers
// removed.
void MendInterruptedRuns(MaintenanceRun& run, const DatabaseEntry& database) {
  const std::filesystem::path directory = MapPath(database.directory);
  if (RollBackInterruptedImport(run.files, directory)) {
    AppendLog(run, "|            " + database.name + ": an interrupted import was rolled back\r\n");
  }
  FinishInterruptedIndexSet(run.files, directory, kIndexSetNames);
}

// The work files "WORK.TTL" and "WORK.CAT" that an interrupted run (of a
// build that sorted its work forms on disk) may have left in the current
// directory: removed at the start, so that none stays behind.
void DeleteInterruptedWorkFiles(FileSystem& files) {
  for (std::string_view name : {"WORK.TTL", "WORK.CAT"}) DeleteIfExists(files, MapPath(name));
}

// A database directory that does not exist ends the run at the step where
// its paths are set, before anything is logged or written for it (a missing
// INDEX.MME in an existing directory gives empty indexes instead).
void CheckDatabaseDirectory(FileSystem& files, const DatabaseEntry& database) {
  const std::optional<std::filesystem::path> found =
      files.FindExisting(MapPath(database.directory));
  const std::optional<DirectoryEntry> entry = found ? files.Status(*found) : std::nullopt;
  if (!entry || !entry->is_directory) {
    throw FatalError(kErrorPathNotFound, database.directory, database.directory);
  }
}

void PrintEmptyLines(Console& console, int count) {
  for (int i = 0; i < count; ++i) console.PrintLine("");
}

// The screen of a database's start: the banner and which database it is.
void ShowDatabase(Console& console, const std::string& index_name, const DatabaseEntry& database) {
  console.MoveTo(18, 1);
  console.Print(kBanner);
  console.MoveTo(22, 1);
  console.PrintLine("Current DB: " + index_name + ", AKA: " + database.name);
}

// The log line of the recipe pass, and the notes for the sysop at hand: an
// INDEX.MME without a recipe, one that ends in a partial record (a file cut
// short; the partial record holds no recipe). The log holds only its own
// lines and the partial record's.
void NoteRecipeCount(MaintenanceRun& run, const DatabaseEntry& database,
                     const std::string& index_name, const std::filesystem::path& index_file,
                     std::size_t records) {
  const std::size_t recipes = records > 0 ? records - 1 : 0;
  AppendLog(run, "|            " + database.name + " Recipes: " + std::to_string(recipes) + "\r\n");
  if (recipes == 0) {
    run.console.PrintOutcome(database.name + ": no recipe in " + index_name +
                             ", empty indexes written");
  }
  // (One shorter than its first record has no recipe, as the note above says.)
  const std::uintmax_t partial = FileLength(run.files, index_file) % kIndexRecordSize;
  if (partial != 0 && records > 0) {
    const std::string line = database.name + ": " + index_name + " ends in a partial record of " +
                             std::to_string(partial) + " bytes, left out";
    run.console.PrintOutcome(line);
    AppendLog(run, "|            " + line + "\r\n");
  }
}

// The recipe screen, drawn for the eye only, so on a terminal only.
WorkIndexObserver RecipeScreen(Console& console) {
  if (!console.IsTerminal()) return {};
  return [&console](std::string_view title_record,
                    std::span<const std::string_view> category_records) {
    ShowRecipe(console, title_record, category_records);
  };
}

// The lines that tell of the work copies of both indexes and their sort.
void ShowIndexSteps(Console& console, const std::string& title_index_name,
                    const std::string& category_index_name) {
  console.PrintLine("Making work copy of: " + title_index_name + " ...");
  console.PrintLine("");
  console.PrintLine("Sort " + title_index_name);
  PrintEmptyLines(console, 2);
  console.PrintLine("Making work copy of: " + category_index_name + " ...");
  console.PrintLine("");
  console.PrintLine("Sort " + category_index_name);
  console.PrintLine("");
  console.ClearScreen();
}

// Rebuilds the index and count files of one database. The old files stay in
// place until the new ones are complete, and each is replaced atomically, so
// a request run never reads half an index.
void RebuildDatabase(MaintenanceRun& run, const DatabaseEntry& database) {
  Console& console = run.console;
  run.step_number = kStepDatabaseStart;
  console.ClearScreen();

  run.step_number = kStepDatabaseFiles;
  CheckDatabaseDirectory(run.files, database);
  MendInterruptedRuns(run, database);
  const std::string index_name = database.directory + std::string(kIndexFileName);
  const std::string title_index_name = database.directory + std::string(kTitleIndexFileName);
  const std::string category_index_name = database.directory + std::string(kCategoryIndexFileName);
  ShowDatabase(console, index_name, database);

  run.step_number = kStepRecipePass;
  const std::filesystem::path index_file = MapPath(index_name);
  const std::size_t records = RecipeRecordCount(run.files, index_file);
  NoteRecipeCount(run, database, index_name, index_file, records);
  // What INDEX.MME was when it was read: the search columns name it.
  // None (0) when INDEX.MME is missing.
  const SourceStamp index_stamp = StampOfFile(run.files, index_file).value_or(SourceStamp());
  const WorkIndexes work =
      BuildWorkIndexes(run.files, index_file, RecipeScreen(console), LineRecords(run, database));
  console.ClearScreen();
  ReportIncomplete(run, database, work.incomplete);

  run.step_number = kStepIndexBuild;
  ShowIndexSteps(console, title_index_name, category_index_name);
  // With a second CPU the category index is built beside the title index,
  // and the search columns beside the showing of its lines; the lines are
  // shown in the same order either way.
  FinalIndex titles;  // declared before the thread, so that it outlives the thread's jobs
  // With more CPUs, the indexes of the recipes' search columns are built
  // on threads of their own from the start.
  const std::size_t cpus = UsableCpuCount();
  RecipeIndexes recipe_indexes;
  WorkerThread title_indexer;
  WorkerThread category_indexer;
  if (cpus > 2) {
    recipe_indexes.titles =
        title_indexer.Run([&work] { return BuildTrigramIndex(work.recipes.titles()); });
    recipe_indexes.categories =
        category_indexer.Run([&work] { return BuildTrigramIndex(work.recipes.categories()); });
  }
  WorkerThread beside;
  std::future<FinalIndex> category_index;
  if (cpus > 1) {
    category_index = beside.Run([&work] { return BuildFinalIndex(work.categories); });
  }
  titles = BuildFinalIndex(work.titles);
  // The search columns are encoded there too, while the lines are shown.
  std::future<std::string> columns_content;
  if (category_index.valid()) {
    columns_content = beside.Run([&work, &recipe_indexes, &index_stamp, &titles] {
      return SearchColumnsContent(work.recipes, recipe_indexes, index_stamp, titles.content);
    });
  }
  console.Print(titles.echo);
  PrintEmptyLines(console, 2);
  console.ClearScreen();
  FinalIndex categories =
      category_index.valid() ? category_index.get() : BuildFinalIndex(work.categories);
  console.Print(categories.echo);
  std::string columns = columns_content.valid() ? columns_content.get()
                                                : SearchColumnsContent(work.recipes, recipe_indexes,
                                                                       index_stamp, titles.content);
  std::vector<IndexSetFile> set;
  set.push_back({std::string(kTitleIndexFileName), std::move(titles.content)});
  // The recipes the title index lists: a recipe left out is not counted.
  set.push_back({std::string(kTitleCountFileName), CountFileText(work.title_records)});
  set.push_back({std::string(kCategoryIndexFileName), std::move(categories.content)});
  set.push_back({std::string(kCategoryCountFileName), CountFileText(categories.count)});
  // Last, so that it is written after the title index it names.
  set.push_back({std::string(kSearchColumnsFileName), std::move(columns)});
  // The five change together: a reader sees the old set or the new one.
  ReplaceIndexSet(run.files, MapPath(database.directory), set);
  AppendLog(run, "|         " + database.name + " Categories: " + std::to_string(categories.count) +
                     "\r\n|-------- " + TimeText(run.clock.Now()) + "\r\n");
}

}  // namespace

int HandleMaintenanceFatalError(int number, int step_number, std::string_view abort_message,
                                Console& console, std::string_view file_line) {
  PrintEmptyLines(console, 3);
  if (number == kErrorAbort) {
    console.PrintOutcome(abort_message);
  } else {
    console.PrintOutcome("Error at line" + ConsoleNumber(step_number) + "...");
    console.PrintLine("");
    console.PrintOutcome(ErrorLineText(number) + ", process aborted!");
    if (!file_line.empty()) console.PrintOutcome(file_line);
  }
  PrintEmptyLines(console, 3);
  console.Flush();
  return 1;
}

namespace {

constexpr std::string_view kUsage =
    "usage: KOBUEMNT [/QUIET] [configuration file]\n"
    "Builds the title and category indexes and the count files of every database\n"
    "that the configuration file (.\\KOBU_E.CFG by default) lists.\n"
    "/QUIET prints only errors and notes.";

// The run with the configuration file named by `tail` (upper-cased).
int RunWithConfiguration(const std::string& tail, Console& console, Clock& clock, FileSystem& files,
                         std::chrono::milliseconds lock_wait) {
  MaintenanceRun run(console, clock, files);
  std::string abort_message;
  auto body = [&] {
    console.ClearScreen();
    if (tail.empty()) {
      run.config_file = std::string(kDefaultConfigFile);
      console.PrintLine("KOBU_E using default configuration file: " + run.config_file);
    } else {
      run.config_file = tail;
      console.PrintLine("KOBU_E using configuration file: " + run.config_file);
    }
    abort_message = "Specified Configuration file: \"" + run.config_file + "\" does not exist!";
    run.step_number = 1;
    if (!FileHasContent(run.files, MapPath(run.config_file))) throw FatalError(kErrorAbort);
    abort_message.clear();
    run.config = NamingFile(run.config_file, [&] {
      return ParseMaintenanceConfig(ReadFile(run.files, MapPath(run.config_file)),
                                    [&](int step) { run.step_number = step; });
    });

    run.step_number = kStepDatabaseStart;
    const std::optional<std::vector<FileLock>> locks = LockDatabases(run, lock_wait);
    if (!locks) return kExitLockTimeout;
    DeleteInterruptedWorkFiles(run.files);
    const LocalDateTime start = clock.Now();
    AppendLog(run, "/---------  KOBU_E MAINT " + DateText(start) + "\r\n| --------  " +
                       TimeText(start) + "\r\n");
    for (const DatabaseEntry& database : run.config.databases) RebuildDatabase(run, database);
    AppendLog(run, "\\---------  KOBU_E MAINT completed\r\n");
    console.ClearScreen();
    console.Flush();
    return 0;
  };
  return RunGuarded(body, [&](int number, std::string_view detail, std::string_view path) {
    return HandleMaintenanceFatalError(number, run.step_number, abort_message, console,
                                       FailedFileLine(number, detail, path));
  });
}

}  // namespace

int RunMaintenance(const std::vector<std::string>& arguments, Console& console, Clock& clock,
                   FileSystem& files, std::chrono::milliseconds lock_wait) {
  // The switch /QUIET may stand anywhere; the rest is the file name.
  std::vector<std::string> file_words;
  bool quiet = false;
  for (const std::string& word : arguments) {
    if (IsQuietSwitch(word)) {
      quiet = true;
    } else {
      file_words.push_back(word);
    }
  }
  const std::string tail(TrimTrailingBlanks(CommandLineText(file_words)));
  if (tail == "--HELP" || tail == "--VERSION") {
    console.PrintLine(tail == "--HELP" ? std::string(kUsage)
                                       : "KOBUEMNT " + std::string(kVersionText));
    console.Flush();
    return 0;
  }
  if (!quiet) return RunWithConfiguration(tail, console, clock, files, lock_wait);
  QuietConsole quiet_console(console);
  return RunWithConfiguration(tail, quiet_console, clock, files, lock_wait);
}

}  // namespace kobu
