// `DatabaseCache`: the databases a run answers from, each kept once
// (database_files.h) however many requests use it, by its directory.
#ifndef KOBU_PROCESSOR_DATABASE_CACHE_H_
#define KOBU_PROCESSOR_DATABASE_CACHE_H_

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/file_system.h"
#include "processor/database_files.h"

namespace kobu {

// The per-database store of a run, keyed by database directory.
class DatabaseCache {
 public:
  // Every database of the run is read through `files`.
  explicit DatabaseCache(FileSystem& files) : files_(files) {}
  DatabaseFiles& For(const std::string& directory);
  // ClearPlannedSearches of every database.
  void ClearPlannedSearches();

 private:
  FileSystem& files_;
  std::map<std::string, std::unique_ptr<DatabaseFiles>, std::less<>> databases_;
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_DATABASE_CACHE_H_
