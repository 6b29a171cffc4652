/*
 * Turns an import journal found in the directory into a thrown error; with none, simply returns.
 */
#include "common/interrupted_write.h"

#include "common/import_journal.h"
#include "host/fatal_error.h"

namespace kobu {

void RefuseInterruptedWrite(FileSystem& files, const std::filesystem::path& directory,
                            std::string_view named) {
  // `directory` is what gets checked; `named` only goes into the message.
  if (HasImportJournal(files, directory)) {
    throw FatalError(kErrorPathFileAccess, InterruptedImportText(named));
  }
}

}  // namespace kobu
