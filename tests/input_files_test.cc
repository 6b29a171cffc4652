#include "importer/input_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/files.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::ScopedTempDir;

TEST(InputFilesTest, GivesEachFileInTurnOrThatItCannotBeRead) {
  ScopedTempDir dir;
  dir.Write("first.mmf", "one");
  dir.Write("folder/inner.mmf", "inside");
  dir.Write("last.mmf", std::string(100000, 'x'));
  const struct {
    const char* name;
    bool readable;
    std::string content;
  } kCases[] = {
      {"first.mmf", true, "one"},
      {"folder", false, ""},  // a directory
      {"missing.mmf", false, ""},
      {"FIRST.MMF", true, "one"},  // names in any case
      {"last.mmf", true, std::string(100000, 'x')},
      {"first.mmf", true, "one"},  // a shorter file after a longer one
  };
  std::vector<std::filesystem::path> paths;
  for (const auto& c : kCases) paths.push_back(dir / c.name);
  InputFiles inputs(HostFileSystem(), paths);
  std::string content;
  for (const auto& c : kCases) {
    ASSERT_EQ(inputs.Next(content), c.readable) << c.name;
    if (c.readable) {
      EXPECT_EQ(content, c.content) << c.name;
    }
  }
}

}  // namespace
}  // namespace kobu
