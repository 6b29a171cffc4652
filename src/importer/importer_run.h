// KOBUEIMP: reads Meal-Master text exports and web recipes and appends their
// recipes to the Meal-Master database in a directory, creating its three
// files when they do not exist; or writes a database out as text.
//
//   KOBUEIMP [--encoding=utf-8|cp437|latin-1] <database directory> <file>...
//   KOBUEIMP --export <database directory> [<text file>]
//
// Files named ".json", ".html" or ".htm" hold web recipes (web_recipe.h).
// The second form writes the database's recipes as Meal-Master text
// (database_export.h) to the file, or to standard output. The directory
// must hold a database; the file is replaced only when the text is
// complete, and never when it is a symbolic link, no regular file, or a
// file of the database.
//
// Each text file's text is converted to code page 437 first (text_encoding.h):
// from the encoding named, else from UTF-8 when the file is UTF-8, else it
// is taken as code page 437. Characters that had to be transliterated or
// replaced are counted on the summary line, and so are the control bytes
// that the stored texts hold as blanks (stored_text.h).
//
// A recipe that cannot be read or does not fit the 100 slots of a record is
// skipped with one line naming the file, the line and the reason; the
// importer never writes part of a recipe. The run ends with a summary line.
//
// An import is all or nothing (common/import_journal.h): the summary line
// comes only once every recipe is on the disk, and a run that fails, is
// killed or loses power leaves a journal by which the next run of KOBUEIMP
// or KOBUEMNT gives the database back as it was before. The database's
// lock (common/database_lock.h) keeps a second writer out meanwhile.
#ifndef KOBU_IMPORTER_IMPORTER_RUN_H_
#define KOBU_IMPORTER_IMPORTER_RUN_H_

#include <chrono>
#include <string>
#include <vector>

#include "common/database_lock.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/file_system.h"

namespace kobu {

// Exit statuses: everything imported; a file could not be read (also when
// recipes were skipped as well); recipes were skipped; and
// kExitLockTimeout (host/file_lock.h) when another run held the database.
inline constexpr int kImportComplete = 0;
inline constexpr int kImportFileUnreadable = 1;
inline constexpr int kImportRecipesSkipped = 2;

struct ImportOptions {
  // Draw a progress bar (on a terminal, for long imports).
  bool show_progress = false;
  // How long to wait for another writer of the database to finish.
  std::chrono::milliseconds lock_wait = kLockWait;
  // Print at the end how many threads the import started beside the main
  // one (asked for by the environment variable KOBUEIMP_SHOW_THREADS), so
  // that a test sees them follow the processors the process may use.
  bool show_threads = false;
};

// Runs the importer with the program's arguments (without the program name)
// and returns its exit status. `clock` times the progress bar and dates the
// "Via:" lines of --export.
int RunImporter(std::vector<std::string> arguments, Console& console, FileSystem& files,
                Clock& clock, const ImportOptions& options = {});

}  // namespace kobu

#endif  // KOBU_IMPORTER_IMPORTER_RUN_H_
