/*
 * Creates the store of a directory at its first use and returns that same object afterwards.
 */
#include "processor/database_cache.h"

namespace kobu {

void DatabaseCache::ClearPlannedSearches() {
  for (auto& [directory, files] : databases_) files->ClearPlannedSearches();
}

DatabaseFiles& DatabaseCache::For(const std::string& directory) {
  auto it = databases_.find(directory);
  if (it == databases_.end()) {
    it = databases_.emplace(directory, std::make_unique<DatabaseFiles>(files_, directory)).first;
  }
  // The reference outlasts later insertions, since the map holds pointers.
  return *it->second;
}

}  // namespace kobu
