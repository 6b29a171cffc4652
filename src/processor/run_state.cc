/*
 * Looks up the database in use for the run: its files by directory, its name by row number.
 */
#include "processor/run_state.h"

#include "common/config.h"
#include "host/fatal_error.h"

namespace kobu {

DatabaseFiles& SelectedDatabaseFiles(RunState& run) {
  return run.database_cache.For(run.selected.directory);
}

const std::string& CurrentDatabaseName(const RunState& run) {
  const int row = ConfigNumber(run.current_database);
  // Rows count from 1: with three databases, 3 gives index 2, while 0 and 4 throw.
  if (row < 1 || row > static_cast<int>(run.config.databases.size())) {
    throw FatalError(kErrorSubscriptOutOfRange, "database " + run.current_database);
  }
  return run.config.databases[static_cast<std::size_t>(row - 1)].name;
}

}  // namespace kobu
