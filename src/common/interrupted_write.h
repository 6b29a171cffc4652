// What a reader that may not write does with a database that an import cut
// off left half written (common/import_journal.h): it refuses it, naming
// what to run, rather than read recipes without their lines. The next run
// of KOBUEIMP or KOBUEMNT mends it. (Index files cut off at their commit
// need no refusal: common/index_set.h.)
#ifndef KOBU_COMMON_INTERRUPTED_WRITE_H_
#define KOBU_COMMON_INTERRUPTED_WRITE_H_

#include <filesystem>
#include <string_view>

#include "host/file_system.h"

namespace kobu {

// Throws FatalError 75 (path / file access error) with the text of the
// interrupted write when the database in `directory` (`named` as the sysop
// gave it) is half written.
void RefuseInterruptedWrite(FileSystem& files, const std::filesystem::path& directory,
                            std::string_view named);

}  // namespace kobu

#endif  // KOBU_COMMON_INTERRUPTED_WRITE_H_
