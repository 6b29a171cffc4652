#include "importer/importer_run.h"

#include <cstdio>
#include <string_view>

#include "common/error_table.h"
#include "common/mealmaster_writer.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/guarded_main.h"
#include "host/paths.h"
#include "importer/input_files.h"
#include "importer/mealmaster_text.h"

namespace kobu {

namespace {

constexpr std::string_view kUsage = "usage: KOBUEIMP <database directory> <text file>...";
constexpr std::size_t kProgressWidth = 40;

// A bar of the bytes read so far over all files, redrawn in place.
class ProgressBar {
 public:
  ProgressBar(Console& console, bool enabled, std::uintmax_t total_bytes)
      : console_(console), enabled_(enabled && total_bytes > 0), total_(total_bytes) {}

  void Advance(std::uintmax_t bytes) {
    done_ += bytes;
    if (!enabled_) return;
    const std::size_t filled = static_cast<std::size_t>(kProgressWidth * done_ / total_);
    if (filled == drawn_) return;
    drawn_ = filled;
    console_.Print("\r[" + std::string(filled, '#') + std::string(kProgressWidth - filled, ' ') +
                   "] " + std::to_string(100 * done_ / total_) + "%");
    console_.Flush();
  }

  void End() {
    if (enabled_ && drawn_ != kNotDrawn) console_.Print("\n");
  }

 private:
  static constexpr std::size_t kNotDrawn = static_cast<std::size_t>(-1);
  Console& console_;
  bool enabled_;
  std::uintmax_t total_;
  std::uintmax_t done_ = 0;
  std::size_t drawn_ = kNotDrawn;
};

}  // namespace

int RunImporter(const std::vector<std::string>& arguments, Console& console, FileSystem& files,
                const ImportOptions& options) {
  if (arguments.size() < 2) {
    console.PrintLine(kUsage);
    return kImportFileUnreadable;
  }
  std::size_t read = 0;
  std::size_t imported = 0;
  std::size_t skipped = 0;
  bool unreadable = false;
  auto body = [&] {
    const std::filesystem::path directory = MapPath(arguments[0]);
    std::uintmax_t total_bytes = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) total_bytes += FileLength(files, MapPath(arguments[i]));
    // Long imports show a bar; a few small files do not need one.
    ProgressBar progress(console, options.show_progress && total_bytes > (1u << 20), total_bytes);

    DatabaseWriter writer(files, directory);
    MealMasterTextReader text_reader;  // its threads and memory serve every file
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 1; i < arguments.size(); ++i) paths.push_back(MapPath(arguments[i]));
    InputFiles inputs(files, std::move(paths));
    std::string content;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const std::string& name = arguments[i];
      if (!inputs.Next(content)) {
        progress.End();
        console.PrintLine(name + ": cannot be read");
        unreadable = true;
        continue;
      }
      // Each recipe is written as soon as it is read, so a large file is
      // never held as recipes all at once.
      text_reader.Read(
          content,
          [&](ParsedRecipe&& parsed) {
            ++read;
            if (!RecipeFitsSlots(parsed.recipe)) {
              console.PrintLine(name + ":" + std::to_string(parsed.line_number) +
                                ": skipped: " + std::string(kTooLargeReason) + ": " +
                                parsed.recipe.title);
              ++skipped;
              return;
            }
            writer.Append(parsed.records);
            ++imported;
          },
          [&](SkippedRecipe&& skip) {
            ++read;
            console.PrintLine(name + ":" + std::to_string(skip.line_number) + ": skipped: " +
                              skip.reason);
            ++skipped;
          });
      progress.Advance(content.size());
    }
    writer.Finish();
    progress.End();
    console.PrintLine(std::to_string(read) + " recipes read, " + std::to_string(imported) +
                      " imported, " + std::to_string(skipped) + " skipped");
    console.Flush();
    if (unreadable) return kImportFileUnreadable;
    return skipped > 0 ? kImportRecipesSkipped : kImportComplete;
  };
  return RunGuarded(body, [&](int number, std::string_view detail) {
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
