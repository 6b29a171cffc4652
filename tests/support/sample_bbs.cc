/*
 * Copies with std::filesystem calls that throw on failure, so a sample file that is missing, or
 * already present in `dir`, stops the test; `dir` itself must exist beforehand.
 */
#include "support/sample_bbs.h"

namespace kobu::testing {

namespace fs = std::filesystem;

fs::path CopySampleBbs(const fs::path& dir) {
  const fs::path examples = fs::path(KOBU_SOURCE_DIR) / "examples";
  for (const char* name : {"KOBU_E.CFG", "KOBU_E.LNG"}) fs::copy_file(examples / name, dir / name);
  fs::create_directories(dir / "db/cooking");
  fs::create_directories(dir / "db/desserts");
  fs::create_directories(dir / "netmail");
  for (const auto& entry : fs::directory_iterator(examples / "netmail")) {
    fs::copy_file(entry.path(), dir / "netmail" / entry.path().filename());
  }
  return examples;
}

}  // namespace kobu::testing
