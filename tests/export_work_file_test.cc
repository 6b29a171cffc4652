// KOBUEWRK.TMP kept open for a run: after every flush the file holds exactly
// the last text written, however long the one before, or is gone after a
// delete; nothing reaches the file before the flush.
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
    const std::string before = dir.Exists("KOBUEWRK.TMP") ? dir.Read("KOBUEWRK.TMP") : "-";
    if (c.text == "-") {
      file.Delete();
    } else {
      file.Write(c.text);
    }
    EXPECT_EQ(dir.Exists("KOBUEWRK.TMP") ? dir.Read("KOBUEWRK.TMP") : "-", before) << c.text;
    file.Flush();
    if (c.text == "-") {
      EXPECT_FALSE(dir.Exists("KOBUEWRK.TMP")) << c.text;
    } else {
      EXPECT_EQ(dir.Read("KOBUEWRK.TMP"), c.text) << c.text.size();
    }
  }
}

TEST(ExportWorkFileTest, OnlyTheLastOfSeveralAnswersIsWritten) {
  ScopedTempDir dir;
  ScopedCurrentDirectory in_dir(dir.path());
  FaultFileSystem files(HostFileSystem());
  ExportWorkFile file(files);
  const struct {
    std::vector<std::string> steps;  // texts written; "-" deletes
    std::string left;                // the file after the flush; "-" none
  } kCases[] = {
      {{"ONE\r\n", "TWO\r\n", "THREE\r\n"}, "THREE\r\n"},
      {{"ONE\r\n", "-"}, "-"},
      {{"-", "AFTER\r\n"}, "AFTER\r\n"},
      {{}, "AFTER\r\n"},  // a flush with nothing asked leaves the file
  };
  for (const auto& c : kCases) {
    for (const std::string& step : c.steps) {
      if (step == "-") {
        file.Delete();
      } else {
        file.Write(step);
      }
    }
    file.Flush();
    EXPECT_EQ(dir.Exists("KOBUEWRK.TMP") ? dir.Read("KOBUEWRK.TMP") : "-", c.left) << c.left;
  }
  EXPECT_EQ(files.Count(FaultOperation::kWrite), 2);  // one per flush that wrote
}

TEST(ExportWorkFileTest, AFailedWriteThrowsAndTheNextOneOpensTheFileAgain) {
  ScopedTempDir dir;
  ScopedCurrentDirectory in_dir(dir.path());
  FaultFileSystem files(HostFileSystem());
  files.FailNth(FaultOperation::kWrite, 2, ENOSPC, "KOBUEWRK");
  ExportWorkFile file(files);
  file.Write("FIRST TEXT\r\n");
  file.Flush();
  file.Write("SECOND\r\n");
  EXPECT_THROW(file.Flush(), FatalError);
  file.Write("THIRD\r\n");
  file.Flush();
  EXPECT_EQ(dir.Read("KOBUEWRK.TMP"), "THIRD\r\n");
  EXPECT_EQ(files.Count(FaultOperation::kOpen), 2);
}

}  // namespace
}  // namespace kobu
