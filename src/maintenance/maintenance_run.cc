#include "maintenance/maintenance_run.h"

#include <filesystem>
#include <optional>

#include "common/command_line.h"
#include "common/error_table.h"
#include "common/index_files.h"
#include "common/mealmaster_db.h"
#include "common/mealmaster_format.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/guarded_main.h"
#include "host/line_sort.h"
#include "host/paths.h"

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

// Sorts a work form in memory and packs it into its final index file,
// showing each index line; returns the number of entries. The work form is
// sorted as views into its buffer, so no line is copied before it is packed.
std::size_t BuildFinalIndex(FileSystem& files, Console& console, std::string_view work,
                            const std::filesystem::path& index_path) {
  std::string final_index;
  std::string echo;
  const std::size_t count = PackIndex(SortedLines(work), final_index, [&](std::string_view line) {
    echo.append(line);
    echo.push_back('\n');
  });
  ReplaceFileAtomically(files, index_path, final_index);
  console.Print(echo);
  return count;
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
    throw FatalError(kErrorPathNotFound, database.directory);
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

// The log lines of the recipe pass: the count, and a word where there is
// no recipe.
std::string RecipeCountLog(const DatabaseEntry& database, const std::string& index_name,
                           std::size_t recipes) {
  std::string log =
      "|            " + database.name + " Recipes: " + std::to_string(recipes) + "\r\n";
  if (recipes == 0) {
    log += "|            " + database.name + ": no recipe in " + index_name +
           ", empty indexes written\r\n";
  }
  return log;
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
  const std::string index_name = database.directory + std::string(kIndexFileName);
  const std::string title_index_name = database.directory + std::string(kTitleIndexFileName);
  const std::string category_index_name = database.directory + std::string(kCategoryIndexFileName);
  ShowDatabase(console, index_name, database);

  run.step_number = kStepRecipePass;
  const std::filesystem::path index_file = MapPath(index_name);
  const std::size_t records = RecipeRecordCount(run.files, index_file);
  const std::size_t recipes = records > 0 ? records - 1 : 0;
  AppendLog(run, RecipeCountLog(database, index_name, recipes));
  const WorkIndexes work = BuildWorkIndexes(run.files, index_file, RecipeScreen(console));
  console.ClearScreen();

  run.step_number = kStepIndexBuild;
  ShowIndexSteps(console, title_index_name, category_index_name);
  BuildFinalIndex(run.files, console, work.titles, MapPath(title_index_name));
  WriteCountFile(run.files, MapPath(database.directory + std::string(kTitleCountFileName)),
                 static_cast<long long>(recipes));
  PrintEmptyLines(console, 2);
  console.ClearScreen();
  const std::size_t categories =
      BuildFinalIndex(run.files, console, work.categories, MapPath(category_index_name));
  WriteCountFile(run.files, MapPath(database.directory + std::string(kCategoryCountFileName)),
                 static_cast<long long>(categories));
  AppendLog(run, "|         " + database.name + " Categories: " + std::to_string(categories) +
                     "\r\n|-------- " + TimeText(run.clock.Now()) + "\r\n");
}

}  // namespace

int HandleMaintenanceFatalError(int number, int step_number, std::string_view abort_message,
                                Console& console, std::string_view named_file) {
  PrintEmptyLines(console, 3);
  if (number == kErrorAbort) {
    console.PrintLine(abort_message);
  } else {
    console.PrintLine("Error at line" + ConsoleNumber(step_number) + "...");
    console.PrintLine("");
    console.PrintLine(ErrorLineText(number) + ", process aborted!");
    if (!named_file.empty()) console.PrintLine(named_file);
  }
  PrintEmptyLines(console, 3);
  console.Flush();
  return 1;
}

int RunMaintenance(const std::vector<std::string>& arguments, Console& console, Clock& clock,
                   FileSystem& files) {
  MaintenanceRun run(console, clock, files);
  std::string abort_message;
  auto body = [&] {
    console.ClearScreen();
    const std::string tail(TrimTrailingBlanks(CommandLineText(arguments)));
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
    DeleteInterruptedWorkFiles(run.files);
    run.config = ParseMaintenanceConfig(ReadFile(run.files, MapPath(run.config_file)),
                                        [&](int step) { run.step_number = step; });

    run.step_number = kStepDatabaseStart;
    const LocalDateTime start = clock.Now();
    AppendLog(run, "/---------  KOBU_E MAINT " + DateText(start) + "\r\n| --------  " +
                       TimeText(start) + "\r\n");
    for (const DatabaseEntry& database : run.config.databases) RebuildDatabase(run, database);
    AppendLog(run, "\\---------  KOBU_E MAINT completed\r\n");
    console.ClearScreen();
    console.Flush();
    return 0;
  };
  return RunGuarded(body, [&](int number, std::string_view detail) {
    // Only a bad file name says which file (a link, a FIFO or a device).
    return HandleMaintenanceFatalError(number, run.step_number, abort_message, console,
                                       number == kErrorBadFileName ? detail : std::string_view());
  });
}

}  // namespace kobu
