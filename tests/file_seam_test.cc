// Every file operation of the programs goes through src/host/ (the file
// system of host/file_system.h), so that tests can make any of them fail:
// no source file outside src/host/ includes the POSIX file headers, calls
// the file operations of the C library or the disk-touching functions of
// std::filesystem itself, opens a file stream, or reaches the host's file
// system by a global instead of the one its caller hands on. Only the three
// mains make the real file system (and may look at the disk themselves).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace kobu {
namespace {

namespace fs = std::filesystem;

// The calls a line of a source file outside src/host/ must not make.
bool CallsTheDiskItself(std::string line) {
  static const std::regex kCLibrary(
      R"(#include <(fcntl|unistd|sys/stat)\.h>|(^|[^\w.>:])(::)?(open|openat|read|write|pread|pwrite|close|link|linkat|rename|renameat2?|unlink|unlinkat|fsync|fdatasync|ftruncate|fopen|remove)\()");
  static const std::regex kFilesystem(
      R"((std::filesystem|\bfs)::(exists|is_directory|is_regular_file|is_symlink|is_empty|is_other|is_fifo|is_block_file|is_character_file|is_socket|status|symlink_status|file_size|last_write_time|hard_link_count|space|equivalent|canonical|weakly_canonical|absolute|relative|proximate|current_path|temp_directory_path|read_symlink|create_directory|create_directories|create_symlink|create_directory_symlink|create_hard_link|copy|copy_file|copy_symlink|remove|remove_all|rename|resize_file|permissions|directory_iterator|recursive_directory_iterator|directory_entry)\b)");
  static const std::regex kStreams(R"(\b(std::)?(i|o)?fstream\b|\bFILE\s*\*)");
  // The host's lookups and file system that bypass the run's.
  static const std::regex kBypass(
      R"(\b(HostFileSystem|ResolveExisting|ResolveForCreate)\b|\bPosixFileSystem\b)");
  if (line.find("//") != std::string::npos) line = line.substr(0, line.find("//"));
  return std::regex_search(line, kCLibrary) || std::regex_search(line, kFilesystem) ||
         std::regex_search(line, kStreams) || std::regex_search(line, kBypass);
}

// The check finds what it is for, and lets through what a program may do
// with names and its own file system.
TEST(FileSeamTest, TheCheckFindsAPlantedCall) {
  const struct {
    const char* line;
    bool forbidden;
  } kCases[] = {
      {"#include <unistd.h>", true},
      {"  int fd = ::open(name, O_RDONLY);", true},
      {"  if (!found || !std::filesystem::is_directory(*found)) {", true},
      {"  fs::remove(path);", true},
      {"  for (const auto& e : fs::directory_iterator(dir)) {", true},
      {"  std::uintmax_t size = std::filesystem::file_size(p);", true},
      {"  std::ifstream in(path);", true},
      {"  std::optional<File> file = HostFileSystem().Open(path, OpenMode::kRead);", true},
      {"  const auto found = ResolveExisting(MapPath(name));", true},
      {"  PosixFileSystem files;", true},
      {"  const fs::path netmail = MapPath(run.config.netmail_area);", false},
      {"  const std::string ext = std::filesystem::path(name).extension().string();", false},
      {"  std::optional<fs::path> found = files.FindExisting(path);", false},
      {"  file->Truncate(length);  // fs::remove would be wrong here", false},
      {"  ReadFile(files, path);", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(CallsTheDiskItself(c.line), c.forbidden) << c.line;
}

TEST(FileSeamTest, NoDirectFileCallsOutsideHost) {
  const fs::path source = fs::path(KOBU_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(source)) << source;
  int files_checked = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), source);
    if (*relative.begin() == "host") continue;
    if (relative.filename() == "main.cc") continue;  // makes the real file system
    std::ifstream in(entry.path());
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
      ++line_number;
      EXPECT_FALSE(CallsTheDiskItself(line))
          << relative.string() << ":" << line_number << ": " << line;
    }
    ++files_checked;
  }
  EXPECT_GT(files_checked, 50);
}

}  // namespace
}  // namespace kobu
