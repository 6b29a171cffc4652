#include "importer/importer_run.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "common/database_lock.h"
#include "common/error_table.h"
#include "common/import_journal.h"
#include "common/index_files.h"
#include "common/index_set.h"
#include "common/interrupted_write.h"
#include "common/mealmaster_format.h"
#include "common/mealmaster_writer.h"
#include "common/program_identity.h"
#include "common/search_columns_format.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/file_lock.h"
#include "host/files.h"
#include "host/guarded_main.h"
#include "host/paths.h"
#include "importer/database_export.h"
#include "importer/import_progress.h"
#include "importer/input_files.h"
#include "importer/mealmaster_text.h"
#include "importer/text_encoding.h"
#include "importer/web_recipe.h"

namespace kobu {

namespace {

constexpr std::string_view kUsage =
    "usage: KOBUEIMP [/QUIET] [--encoding=utf-8|cp437|latin-1] <database directory> <file>...\n"
    "       KOBUEIMP [/QUIET] --export <database directory> [<text file>]";
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kEncodingOption = "--encoding=";
constexpr std::string_view kExportOption = "--export";
constexpr std::string_view kLinePlace = ":";
constexpr std::string_view kWebPlace = ", recipe ";

// The files of a database directory, which an export must never replace:
// the data, the indexes and counts, the search columns, and the lock and
// journals that keep its writers safe (a journal written over would roll
// the database back, or stop every run that reads it).
constexpr std::string_view kDatabaseFileNames[] = {
    kIndexFileName,         kIngredientFileName,    kDirectionFileName,     kTitleIndexFileName,
    kCategoryIndexFileName, kTitleCountFileName,    kCategoryCountFileName, kSearchColumnsFileName,
    kDatabaseLockFileName,  kImportJournalFileName, kIndexSetCommitFileName};
// The ending of the temporaries of the database's writers, which an
// interrupted index set is read through.
constexpr std::string_view kWriterTemporaryEnding = ".$$$";

// Throws 64 (bad file name) naming `file` when the export must not take its
// place: a symbolic link (refused, neither followed nor replaced, so that
// neither its target nor the link the sysop made is lost), anything but a
// regular file, or a file of the database in `directory` (under its own
// name or another link).
void CheckExportTarget(FileSystem& files, const std::filesystem::path& directory,
                       const std::filesystem::path& output, const std::string& file) {
  if (std::optional<DirectoryEntry> entry = files.Status(output)) {
    if (entry->is_symbolic_link) {
      throw FatalError(kErrorBadFileName, file + ": a symbolic link, not written through");
    }
    if (!entry->is_regular) throw FatalError(kErrorBadFileName, file + ": not a regular file");
  }
  const std::filesystem::path output_directory =
      output.has_parent_path() ? output.parent_path() : std::filesystem::path(".");
  const bool in_database = SameFile(output_directory, directory);
  if (in_database && FoldUpper(output.filename().string()).ends_with(kWriterTemporaryEnding)) {
    throw FatalError(kErrorBadFileName, file + ": a file of the database");
  }
  for (std::string_view name : kDatabaseFileNames) {
    const std::optional<std::filesystem::path> found = files.FindExisting(directory / name);
    if ((in_database && FoldUpper(output.filename().string()) == FoldUpper(name)) ||
        (found && SameFile(*found, output))) {
      throw FatalError(kErrorBadFileName, file + ": a file of the database");
    }
  }
}

// Writes the database's recipes to `file`, or to the console when empty.
// The directory must hold a database: a mistyped one is an error, not an
// empty export written over the backup. The file is written under a
// temporary name beside it and takes the old file's place only when
// complete.
int RunExport(FileSystem& files, const std::string& database, const std::string& file,
              Console& console, Clock& clock) {
  const std::filesystem::path directory = MapPath(database);
  const std::optional<std::filesystem::path> index = files.FindExisting(directory / kIndexFileName);
  if (!index) {
    throw FatalError(kErrorFileNotFound,
                     database + ": no database in it (no " + std::string(kIndexFileName) + ")");
  }
  // Half an import is no database to export; the next import or maintenance
  // run mends it.
  RefuseInterruptedWrite(files, directory, database);
  const LocalDateTime today = clock.Now();
  if (file.empty()) {
    ExportDatabase(files, directory, today, [&](std::string_view text) {
      if (!console.IsTerminal()) return console.Print(text);
      // A terminal shows a CR as "?": the lines without it.
      while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        console.PrintLine(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      }
    });
    console.Flush();
    return kImportComplete;
  }
  const std::filesystem::path output = files.NameForCreate(MapPath(file));
  // The directory as it is spelled on disk, whatever the case given.
  CheckExportTarget(files, index->parent_path(), output, file);
  FileReplacement replacement(files, output);
  const std::size_t count = ExportDatabase(
      files, directory, today, [&](std::string_view text) { replacement.Append(text); });
  replacement.Commit();
  console.PrintLine(std::to_string(count) + " recipes exported");
  console.Flush();
  return kImportComplete;
}

// What the import run reads: the database directory, the files and the
// encoding named on the command line.
struct ImportArguments {
  std::string database;
  std::vector<std::string> files;
  std::optional<TextEncoding> forced_encoding;
};

// The arguments after the options that stand before the database directory;
// nothing when they are not an import's.
std::optional<ImportArguments> ParseImportArguments(std::vector<std::string> arguments) {
  ImportArguments parsed;
  while (!arguments.empty() && arguments.front().starts_with("--")) {
    const std::string& option = arguments.front();
    if (!option.starts_with(kEncodingOption) ||
        !(parsed.forced_encoding = ParseEncodingName(option.substr(kEncodingOption.size())))) {
      return std::nullopt;
    }
    arguments.erase(arguments.begin());
  }
  if (arguments.size() < 2) return std::nullopt;
  parsed.database = arguments[0];
  parsed.files.assign(arguments.begin() + 1, arguments.end());
  return parsed;
}

// `--export <database directory> [<text file>]`, ended through the handler.
int RunExportCommand(const std::vector<std::string>& arguments, Console& console, FileSystem& files,
                     Clock& clock) {
  if (arguments.size() < 2 || arguments.size() > 3) {
    console.PrintLine(kUsage);
    return kImportFileUnreadable;
  }
  return RunGuarded(
      [&] {
        return RunExport(files, arguments[1], arguments.size() == 3 ? arguments[2] : "", console,
                         clock);
      },
      [&](int number, std::string_view detail, std::string_view) {
        console.PrintLine(ErrorLineText(number) + ", process aborted! (" + std::string(detail) +
                          ")");
        console.Flush();
        return kImportFileUnreadable;
      });
}

// One import: the files read one after another into the database, with the
// counts of the summary line.
class Import {
 public:
  Import(ImportArguments arguments, Console& console, FileSystem& files, Clock& clock,
         const ImportOptions& options)
      : arguments_(std::move(arguments)),
        directory_(MapPath(arguments_.database)),
        lock_wait_(options.lock_wait),
        show_threads_(options.show_threads),
        console_(console),
        files_(files),
        progress_(console, clock, options.show_progress) {}

  // Reads every file into the database and shows the summary; the exit
  // status. The database is locked, and the import journaled, so that a
  // failure leaves the database as it was.
  int Run() {
    lock_ = LockDatabaseForWriting(files_, directory_, lock_wait_);
    if (!lock_) {
      console_.PrintLine(DatabaseBusyText(arguments_.database));
      console_.Flush();
      return kExitLockTimeout;
    }
    ImportJournal journal(files_, directory_);
    journal_open_ = true;
    if (journal.rolled_back()) {
      console_.PrintLine(arguments_.database + ": an interrupted import was rolled back");
    }
    DatabaseWriter writer(files_, directory_);
    // One file ahead of the one whose recipes are handed on is read already
    // (its text by the reading threads), so that those threads need not
    // wait at the end of every file. What is found then (a file that cannot
    // be read, a failure) shows in its turn. Declared before the reader,
    // whose threads read the texts until it is gone.
    Input ahead[2];
    MealMasterTextReader text_reader;  // its threads and memory serve every file
    std::vector<std::filesystem::path> paths;
    for (const std::string& name : arguments_.files) paths.push_back(MapPath(name));
    InputFiles inputs(files_, std::move(paths), /*detect_encoding=*/!arguments_.forced_encoding);
    const std::vector<std::string>& names = arguments_.files;
    ReadAhead(inputs, text_reader, names[0], ahead[0]);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      Input& input = ahead[i % 2];
      if (i + 1 < names.size()) ReadAhead(inputs, text_reader, names[i + 1], ahead[(i + 1) % 2]);
      progress_.StartFile(name);
      if (input.error) std::rethrow_exception(input.error);
      if (!input.readable) {
        progress_.Clear();
        console_.PrintLine(name + ": cannot be read" +
                           (input.problem.empty() ? "" : " (" + input.problem + ")"));
        unreadable_ = true;
        continue;
      }
      if (input.web_kind != WebFileKind::kNone) {
        ImportWebFile(name, input.content, input.web_kind, writer);
      } else {
        ImportTextFile(name, text_reader, writer);
      }
    }
    writer.Finish();
    // Only a database on the disk whole is reported as imported.
    journal.Commit();
    journal_open_ = false;
    progress_.Clear();
    console_.PrintLine(Summary());
    if (show_threads_) {
      const std::size_t threads =
          text_reader.threads_started() + inputs.threads_started() + writer.threads_started();
      console_.PrintLine(std::to_string(threads) + " threads started");
    }
    console_.Flush();
    if (unreadable_) return kImportFileUnreadable;
    return skipped_ > 0 || files_skipped_ ? kImportRecipesSkipped : kImportComplete;
  }

  // The end of a run that failed: the error and what was read before it.
  int Abort(int number, std::string_view detail) {
    progress_.Clear();
    // Recipes still buffered by the writer are lost with the run, so only
    // what was read is counted.
    console_.PrintLine(ErrorLineText(number) + ", process aborted! (" + std::string(detail) + ")");
    console_.PrintLine(std::to_string(read_) + " recipes read, " + std::to_string(skipped_) +
                       " skipped before the failure");
    if (journal_open_) RollBack();
    console_.Flush();
    return kImportFileUnreadable;
  }

 private:
  // A file read ahead of its turn.
  struct Input {
    bool readable = false;
    // What the file holds, told from its bytes as read, before any
    // conversion (which may change how it starts): kNone for Meal-Master
    // text, whose reading by text_reader has started.
    WebFileKind web_kind = WebFileKind::kNone;
    std::exception_ptr error;  // thrown in its turn
    std::string content;       // whose memory serves the file after the next
    std::string problem;       // why it cannot be read, when it exists
  };

  // Whatever part of the import was written goes again, now if the disk
  // lets it, else at the next start.
  void RollBack() {
    const std::string& database = arguments_.database;
    try {
      if (RollBackInterruptedImport(files_, directory_)) {
        console_.PrintLine(database + ": nothing imported, the database is as it was");
      } else {
        // The journal was removed, but its removal may not be on the disk.
        console_.PrintLine(database +
                           ": the recipes are written, but the disk failed as they were"
                           " being confirmed");
      }
    } catch (...) {
      // Whatever stops the roll-back now (the disk, memory), the next start
      // does it.
      console_.PrintLine(database +
                         ": the import is rolled back at the next run of KOBUEIMP or KOBUEMNT");
    }
  }

  // Reads the next file of `inputs` (named `name`) into `input`, and starts
  // the reading of its text when it holds Meal-Master text.
  void ReadAhead(InputFiles& inputs, MealMasterTextReader& text_reader, const std::string& name,
                 Input& input) {
    input.web_kind = WebFileKind::kNone;
    input.error = nullptr;
    try {
      input.readable = inputs.Next(input.content);
      input.problem = inputs.problem();
      if (!input.readable) return;
      input.web_kind = WebFileKindOf(name, input.content);
      if (input.web_kind != WebFileKind::kNone) return;
      const TextEncoding encoding =
          arguments_.forced_encoding ? *arguments_.forced_encoding : inputs.encoding();
      if (encoding != TextEncoding::kCp437) {
        Cp437Text text = ConvertToCp437(input.content, encoding);
        replaced_characters_ += text.replaced;
        input.content = std::move(text.text);
      }
      text_reader.Start(input.content, MealMasterTextReader::Records::kGathered);
    } catch (...) {
      input.error = std::current_exception();
    }
  }

  // The recipes of a web file (JSON-LD, or a page holding it), written in
  // the order in which they stand, with the skipped ones.
  void ImportWebFile(const std::string& name, const std::string& content, WebFileKind web_kind,
                     DatabaseWriter& writer) {
    const WebReadResult web =
        web_kind == WebFileKind::kJsonLd ? ReadJsonLdRecipes(content) : ReadWebPageRecipes(content);
    replaced_characters_ += web.replaced;
    control_bytes_ += web.control_bytes;
    const bool found = !web.recipes.empty() || !web.skipped.empty();
    if (!web.exceeded_limit.empty()) {
      // What lies beyond the limit is not read: the reason for all else.
      progress_.Clear();
      console_.PrintLine(name + (found ? ": not read beyond a limit: " : ": skipped: ") +
                         web.exceeded_limit);
    } else if (web.malformed_blocks > 0) {
      // The whole file, or only some blocks of a page that held recipes.
      const std::string what =
          found ? std::to_string(web.malformed_blocks) + " JSON-LD blocks skipped: "
                : std::string("skipped: ");
      progress_.Clear();
      console_.PrintLine(name + ": " + what + std::string(kMalformedJsonReason) + " (" +
                         web.first_error + ")");
    } else if (!found) {
      progress_.Clear();
      console_.PrintLine(name + ": skipped: " + std::string(kNoWebRecipeReason));
    }
    if (!found || web.malformed_blocks > 0 || !web.exceeded_limit.empty()) files_skipped_ = true;
    auto recipe = web.recipes.begin();
    auto skip = web.skipped.begin();
    while (recipe != web.recipes.end() || skip != web.skipped.end()) {
      if (skip == web.skipped.end() ||
          (recipe != web.recipes.end() && recipe->number < skip->number)) {
        if (Take(recipe->recipe, name, kWebPlace, recipe->number)) {
          writer.Append(recipe->recipe);
          for (const Recipe& continuation : recipe->continuations) writer.Append(continuation);
          ++imported_;
        }
        ++recipe;
      } else {
        ++read_;
        progress_.RecipeRead();
        ReportSkip(Location(name, kWebPlace, skip->number), skip->reason);
        ++skip;
      }
    }
  }

  // The recipes of a Meal-Master text, started by ReadAhead. The recipes of
  // each piece of text are written as soon as it is read, so a large file
  // is never held as recipes all at once. The reader hands on only recipes
  // that fit the slots, each counted here, and then their records
  // gathered, which the writer takes as they are.
  void ImportTextFile(const std::string& name, MealMasterTextReader& text_reader,
                      DatabaseWriter& writer) {
    const std::size_t read_before = read_;
    text_reader.Deliver(
        [&](ParsedRecipe&& parsed) {
          control_bytes_ += parsed.control_bytes;
          if (Take(parsed.recipe, name, kLinePlace, parsed.line_number)) ++imported_;
        },
        [&](SkippedRecipe&& skip) {
          ++read_;
          progress_.RecipeRead();
          ReportSkip(Location(name, kLinePlace, skip.line_number), skip.reason);
        },
        [&](EncodedRecipeBatch& batch) { writer.Append(batch); });
    if (read_ == read_before) {
      progress_.Clear();
      console_.PrintLine(name + ": skipped: " + std::string(kNoRecipeReason));
      files_skipped_ = true;
    }
  }

  // Counts a recipe read; true when it is to be written, false when it is
  // too large for the database's slots and has been skipped by name.
  bool Take(const Recipe& recipe, const std::string& file, std::string_view separator,
            std::size_t place) {
    ++read_;
    progress_.RecipeRead();
    if (RecipeFitsSlots(recipe)) return true;
    ReportSkip(Location(file, separator, place),
               std::string(kTooLargeReason) + ": " + recipe.title);
    return false;
  }

  void ReportSkip(const std::string& location, std::string_view reason) {
    ++skipped_;
    progress_.Clear();
    console_.PrintLine(location + ": skipped: " + std::string(reason));
  }

  // A recipe is named by its file and its place there: "soups.mmf:12" (a
  // line) or "pie.json, recipe 2"; the name is made only when needed.
  static std::string Location(const std::string& file, std::string_view separator,
                              std::size_t place) {
    return file + std::string(separator) + std::to_string(place);
  }

  // "N recipes read, N imported, N skipped", and the characters changed
  // where a run had to change any.
  std::string Summary() const {
    std::string summary = std::to_string(read_) + " recipes read, " + std::to_string(imported_) +
                          " imported, " + std::to_string(skipped_) + " skipped";
    if (replaced_characters_ > 0) {
      summary +=
          ", " + std::to_string(replaced_characters_) + " characters transliterated or replaced";
    }
    if (control_bytes_ > 0) {
      summary += ", " + std::to_string(control_bytes_) + " control characters made blanks";
    }
    return summary;
  }

  const ImportArguments arguments_;
  const std::filesystem::path directory_;
  const std::chrono::milliseconds lock_wait_;
  const bool show_threads_;  // the threads started, after the summary
  // Held until the run has ended, also through a failure: its roll-back is
  // a write of the database too.
  std::optional<FileLock> lock_;
  bool journal_open_ = false;  // begun and not yet committed
  Console& console_;
  FileSystem& files_;
  ImportProgress progress_;
  std::size_t read_ = 0;
  std::size_t replaced_characters_ = 0;
  std::size_t control_bytes_ = 0;  // blanked in the recipes' texts
  std::size_t imported_ = 0;
  std::size_t skipped_ = 0;
  bool unreadable_ = false;
  bool files_skipped_ = false;  // files without a recipe
};

}  // namespace

int RunImporter(std::vector<std::string> arguments, Console& console, FileSystem& files,
                Clock& clock, const ImportOptions& given_options) {
  ImportOptions options = given_options;
  // A quiet run shows no progress; all else the importer prints is its
  // summary, the recipes and files it skipped and its errors.
  while (!arguments.empty() && IsQuietSwitch(arguments.front())) {
    options.show_progress = false;
    arguments.erase(arguments.begin());
  }
  if (arguments.size() == 1 && (arguments[0] == kHelpOption || arguments[0] == kVersionOption)) {
    console.PrintLine(arguments[0] == kHelpOption ? std::string(kUsage)
                                                  : "KOBUEIMP " + std::string(kVersionText));
    console.Flush();
    return kImportComplete;
  }
  if (!arguments.empty() && arguments.front() == kExportOption) {
    return RunExportCommand(arguments, console, files, clock);
  }
  std::optional<ImportArguments> parsed = ParseImportArguments(std::move(arguments));
  if (!parsed) {
    console.PrintLine(kUsage);
    return kImportFileUnreadable;
  }
  Import import(std::move(*parsed), console, files, clock, options);
  return RunGuarded([&] { return import.Run(); },
                    [&](int number, std::string_view detail, std::string_view) {
                      return import.Abort(number, detail);
                    });
}

}  // namespace kobu
