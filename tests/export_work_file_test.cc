// KOBUEWRK.TMP kept open for a run: after every write the file holds exactly
// the last text, however long the one before; a delete removes it.
#include "processor/export_work_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/fatal_error.h"
#include "host/files.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::FaultFileSystem;
using testing::FaultOperation;
using testing::HostFileSystem;
using testing::ScopedCurrentDirectory;
using testing::ScopedTempDir;

TEST(ExportWorkFileTest, HoldsTheLastTextAfterEveryStep) {
  ScopedTempDir dir;
  ScopedCurrentDirectory in_dir(dir.path());
  dir.Write("KOBUEWRK.TMP", "an earlier run's export, longer than the first text\r\n");
  ExportWorkFile file(HostFileSystem());
  const struct {
    std::string text;  // written; "-" deletes
  } kCases[] = {{"SHORT\r\n"},
                {std::string(5000, 'L') + "\r\n"},
                {"MID TEXT\r\n"},
                {""},
                {"-"},
                {"AFTER DELETE\r\n"},
                {"-"},
                {"-"},
                {"X"}};
  for (const auto& c : kCases) {
    if (c.text == "-") {
      file.Delete();
      EXPECT_FALSE(dir.Exists("KOBUEWRK.TMP")) << c.text;
      continue;
    }
    file.Write(c.text);
    EXPECT_EQ(dir.Read("KOBUEWRK.TMP"), c.text) << c.text.size();
  }
}

TEST(ExportWorkFileTest, AFailedWriteThrowsAndTheNextOneOpensTheFileAgain) {
  ScopedTempDir dir;
  ScopedCurrentDirectory in_dir(dir.path());
  FaultFileSystem files(HostFileSystem());
  files.FailNth(FaultOperation::kWrite, 2, ENOSPC, "KOBUEWRK");
  ExportWorkFile file(files);
  file.Write("FIRST TEXT\r\n");
  EXPECT_THROW(file.Write("SECOND\r\n"), FatalError);
  file.Write("THIRD\r\n");
  EXPECT_EQ(dir.Read("KOBUEWRK.TMP"), "THIRD\r\n");
  EXPECT_EQ(files.Count(FaultOperation::kOpen), 2);
}

}  // namespace
}  // namespace kobu
