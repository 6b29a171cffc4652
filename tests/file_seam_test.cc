// Every file operation of the programs goes through src/host/ (the file
// system of host/file_system.h), so that tests can make any of them fail:
// no source file outside src/host/ includes the POSIX file headers or calls
// the file operations of the C library itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace kobu {
namespace {

namespace fs = std::filesystem;

TEST(FileSeamTest, NoDirectFileCallsOutsideHost) {
  const std::regex forbidden(
      R"(#include <(fcntl|unistd|sys/stat)\.h>|(^|[^\w.>:])(::)?(open|openat|read|write|pread|pwrite|close|link|linkat|rename|renameat2?|unlink|unlinkat|fsync|fdatasync|ftruncate|fopen|remove)\()");
  const fs::path source = fs::path(KOBU_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(source)) << source;
  int files_checked = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), source);
    if (*relative.begin() == "host") continue;
    std::ifstream in(entry.path());
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
      ++line_number;
      if (line.find("//") != std::string::npos) line = line.substr(0, line.find("//"));
      EXPECT_FALSE(std::regex_search(line, forbidden))
          << relative.string() << ":" << line_number << ": " << line;
    }
    ++files_checked;
  }
  EXPECT_GT(files_checked, 50);
}

}  // namespace
}  // namespace kobu
