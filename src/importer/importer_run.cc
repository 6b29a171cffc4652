#include "importer/importer_run.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "common/error_table.h"
#include "common/index_files.h"
#include "common/mealmaster_format.h"
#include "common/mealmaster_writer.h"
#include "common/text.h"
#include "host/fatal_error.h"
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
    "usage: KOBUEIMP [--encoding=utf-8|cp437|latin-1] <database directory> <file>...\n"
    "       KOBUEIMP --export <database directory> [<text file>]";
constexpr std::string_view kEncodingOption = "--encoding=";
constexpr std::string_view kExportOption = "--export";
constexpr std::string_view kLinePlace = ":";
constexpr std::string_view kWebPlace = ", recipe ";

// The files of a database directory, which an export must never replace.
constexpr std::string_view kDatabaseFileNames[] = {
    kIndexFileName,         kIngredientFileName, kDirectionFileName,    kTitleIndexFileName,
    kCategoryIndexFileName, kTitleCountFileName, kCategoryCountFileName};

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
  const bool in_database = files.SameFile(output_directory, directory);
  for (std::string_view name : kDatabaseFileNames) {
    const std::optional<std::filesystem::path> found = files.FindExisting(directory / name);
    if ((in_database && FoldUpper(output.filename().string()) == FoldUpper(name)) ||
        (found && files.SameFile(*found, output))) {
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
  if (!files.FindExisting(directory / kIndexFileName)) {
    throw FatalError(kErrorFileNotFound,
                     database + ": no database in it (no " + std::string(kIndexFileName) + ")");
  }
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
  CheckExportTarget(files, directory, output, file);
  FileReplacement replacement(files, output);
  const std::size_t count = ExportDatabase(
      files, directory, today, [&](std::string_view text) { replacement.Append(text); });
  replacement.Commit();
  console.PrintLine(std::to_string(count) + " recipes exported");
  console.Flush();
  return kImportComplete;
}

}  // namespace

int RunImporter(std::vector<std::string> arguments, Console& console, FileSystem& files,
                const ImportOptions& options) {
  if (!arguments.empty() && arguments.front() == kExportOption) {
    if (arguments.size() < 2 || arguments.size() > 3) {
      console.PrintLine(kUsage);
      return kImportFileUnreadable;
    }
    SystemClock system_clock;
    return RunGuarded(
        [&] {
          return RunExport(files, arguments[1], arguments.size() == 3 ? arguments[2] : "", console,
                           options.clock ? *options.clock : system_clock);
        },
        [&](int number, std::string_view detail) {
          console.PrintLine(ErrorLineText(number) + ", process aborted! (" + std::string(detail) +
                            ")");
          console.Flush();
          return kImportFileUnreadable;
        });
  }
  // Options stand before the database directory.
  std::optional<TextEncoding> forced_encoding;
  while (!arguments.empty() && arguments.front().starts_with("--")) {
    const std::string& option = arguments.front();
    if (!option.starts_with(kEncodingOption) ||
        !(forced_encoding = ParseEncodingName(option.substr(kEncodingOption.size())))) {
      console.PrintLine(kUsage);
      return kImportFileUnreadable;
    }
    arguments.erase(arguments.begin());
  }
  if (arguments.size() < 2) {
    console.PrintLine(kUsage);
    return kImportFileUnreadable;
  }
  std::size_t read = 0;
  std::size_t replaced_characters = 0;
  std::size_t control_bytes = 0;  // blanked in the recipes' texts
  std::size_t imported = 0;
  std::size_t skipped = 0;
  bool unreadable = false;
  bool files_skipped = false;  // files without a recipe
  SystemClock system_clock;
  ImportProgress progress(console, options.clock ? *options.clock : system_clock,
                          options.show_progress);
  auto body = [&] {
    const std::filesystem::path directory = MapPath(arguments[0]);

    DatabaseWriter writer(files, directory);
    const auto report_skip = [&](const std::string& location, std::string_view reason) {
      ++skipped;
      progress.Clear();
      console.PrintLine(location + ": skipped: " + std::string(reason));
    };
    // A recipe is named by its file and its place there: "soups.mmf:12" (a
    // line) or "pie.json, recipe 2"; the name is made only when needed.
    const auto location = [](const std::string& file, std::string_view separator,
                             std::size_t place) {
      return file + std::string(separator) + std::to_string(place);
    };
    // Counts a recipe read; true when it is to be written, false when it is
    // too large for the database's slots and has been skipped by name.
    const auto take = [&](const Recipe& recipe, const std::string& file, std::string_view separator,
                          std::size_t place) {
      ++read;
      progress.RecipeRead();
      if (RecipeFitsSlots(recipe)) return true;
      report_skip(location(file, separator, place),
                  std::string(kTooLargeReason) + ": " + recipe.title);
      return false;
    };
    // One file ahead of the one whose recipes are handed on is read already
    // (its text by the reading threads), so that those threads need not
    // wait at the end of every file. What is found then (a file that cannot
    // be read, a failure) shows in its turn. Declared before the reader,
    // whose threads read the texts until it is gone.
    struct Input {
      bool readable = false;
      bool started = false;      // its text is being read by text_reader
      std::exception_ptr error;  // thrown in its turn
      std::string content;       // whose memory serves the file after the next
      std::string problem;       // why it cannot be read, when it exists
    };
    Input ahead[2];
    MealMasterTextReader text_reader;  // its threads and memory serve every file
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 1; i < arguments.size(); ++i) paths.push_back(MapPath(arguments[i]));
    InputFiles inputs(files, std::move(paths), /*detect_encoding=*/!forced_encoding);
    const auto read_ahead = [&](const std::string& name, Input& input) {
      input.started = false;
      input.error = nullptr;
      try {
        input.readable = inputs.Next(input.content);
        input.problem = inputs.problem();
        if (!input.readable || WebFileKindOf(name, input.content) != WebFileKind::kNone) return;
        const TextEncoding encoding = forced_encoding ? *forced_encoding : inputs.encoding();
        if (encoding != TextEncoding::kCp437) {
          Cp437Text text = ConvertToCp437(input.content, encoding);
          replaced_characters += text.replaced;
          input.content = std::move(text.text);
        }
        text_reader.Start(input.content, MealMasterTextReader::Records::kGathered);
        input.started = true;
      } catch (...) {
        input.error = std::current_exception();
      }
    };
    if (arguments.size() > 1) read_ahead(arguments[1], ahead[0]);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const std::string& name = arguments[i];
      Input& input = ahead[(i - 1) % 2];
      if (i + 1 < arguments.size()) read_ahead(arguments[i + 1], ahead[i % 2]);
      progress.StartFile(name);
      if (input.error) std::rethrow_exception(input.error);
      if (!input.readable) {
        progress.Clear();
        console.PrintLine(name + ": cannot be read" +
                          (input.problem.empty() ? "" : " (" + input.problem + ")"));
        unreadable = true;
        continue;
      }
      const std::string& content = input.content;
      const WebFileKind web_kind = WebFileKindOf(name, content);
      if (web_kind != WebFileKind::kNone) {
        const WebReadResult web = web_kind == WebFileKind::kJsonLd ? ReadJsonLdRecipes(content)
                                                                   : ReadWebPageRecipes(content);
        replaced_characters += web.replaced;
        control_bytes += web.control_bytes;
        const bool found = !web.recipes.empty() || !web.skipped.empty();
        if (web.malformed_blocks > 0) {
          // The whole file, or only some blocks of a page that held recipes.
          const std::string what =
              found ? std::to_string(web.malformed_blocks) + " JSON-LD blocks skipped: "
                    : std::string("skipped: ");
          progress.Clear();
          console.PrintLine(name + ": " + what + std::string(kMalformedJsonReason) + " (" +
                            web.first_error + ")");
        } else if (!found) {
          progress.Clear();
          console.PrintLine(name + ": skipped: " + std::string(kNoWebRecipeReason));
        }
        if (!web.exceeded_limit.empty()) {
          progress.Clear();
          console.PrintLine(name + ": not read beyond a limit: " + web.exceeded_limit);
        }
        if (!found || web.malformed_blocks > 0 || !web.exceeded_limit.empty()) files_skipped = true;
        // Recipes and skipped ones in the order in which they stand.
        auto recipe = web.recipes.begin();
        auto skip = web.skipped.begin();
        while (recipe != web.recipes.end() || skip != web.skipped.end()) {
          if (skip == web.skipped.end() ||
              (recipe != web.recipes.end() && recipe->number < skip->number)) {
            if (take(recipe->recipe, name, kWebPlace, recipe->number)) {
              writer.Append(recipe->recipe);
              for (const Recipe& continuation : recipe->continuations) writer.Append(continuation);
              ++imported;
            }
            ++recipe;
          } else {
            ++read;
            progress.RecipeRead();
            report_skip(location(name, kWebPlace, skip->number), skip->reason);
            ++skip;
          }
        }
        continue;
      }
      // The recipes of each piece of text are written as soon as it is
      // read, so a large file is never held as recipes all at once. The
      // reader hands on only recipes that fit the slots, each counted here,
      // and then their records gathered, which the writer takes as they are.
      const std::size_t read_before = read;
      text_reader.Deliver(
          [&](ParsedRecipe&& parsed) {
            control_bytes += parsed.control_bytes;
            if (take(parsed.recipe, name, kLinePlace, parsed.line_number)) ++imported;
          },
          [&](SkippedRecipe&& skip) {
            ++read;
            progress.RecipeRead();
            report_skip(location(name, kLinePlace, skip.line_number), skip.reason);
          },
          [&](EncodedRecipeBatch& batch) { writer.Append(batch); });
      if (read == read_before) {
        progress.Clear();
        console.PrintLine(name + ": skipped: " + std::string(kNoRecipeReason));
        files_skipped = true;
      }
    }
    writer.Finish();
    progress.Clear();
    std::string summary = std::to_string(read) + " recipes read, " + std::to_string(imported) +
                          " imported, " + std::to_string(skipped) + " skipped";
    // Only a run that had to change characters says so.
    if (replaced_characters > 0) {
      summary +=
          ", " + std::to_string(replaced_characters) + " characters transliterated or replaced";
    }
    if (control_bytes > 0) {
      summary += ", " + std::to_string(control_bytes) + " control characters made blanks";
    }
    console.PrintLine(summary);
    console.Flush();
    if (unreadable) return kImportFileUnreadable;
    return skipped > 0 || files_skipped ? kImportRecipesSkipped : kImportComplete;
  };
  return RunGuarded(body, [&](int number, std::string_view detail) {
    progress.Clear();
    // Recipes still buffered by the writer are lost with the run, so only
    // what was read is counted.
    console.PrintLine(ErrorLineText(number) + ", process aborted! (" + std::string(detail) + ")");
    console.PrintLine(std::to_string(read) + " recipes read, " + std::to_string(skipped) +
                      " skipped before the failure");
    console.Flush();
    return kImportFileUnreadable;
  });
}

}  // namespace kobu
