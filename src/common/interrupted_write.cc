#include "common/interrupted_write.h"

#include "common/import_journal.h"
#include "common/index_set.h"
#include "host/fatal_error.h"

namespace kobu {

void RefuseInterruptedWrite(FileSystem& files, const std::filesystem::path& directory,
                            std::string_view named) {
  if (HasImportJournal(files, directory)) {
    throw FatalError(kErrorPathFileAccess, InterruptedImportText(named));
  }
  if (HasUnfinishedIndexSet(files, directory)) {
    throw FatalError(kErrorPathFileAccess, UnfinishedIndexSetText(named));
  }
}

}  // namespace kobu
