#include "processor/activity_log.h"

#include <gtest/gtest.h>

#include <string>

#include "host/fatal_error.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

constexpr LocalDateTime kNow{1996, 3, 7, 9, 5, 3};
constexpr std::string_view kHeader = "\r\n---------- 03-07-1996 KOBU_E 1.00\r\n";

// A name or a request from a netmail may hold any byte: in the log every
// control byte (below 32, and 127) stands as "?", so that `tail` of the log
// runs no escape sequence; code page 437 letters stay as they are.
TEST(ActivityLogTest, ControlBytesOfNamesAndRequestsAreWrittenAsQuestionMarks) {
  const struct {
    const char* name;
    std::string from_name;
    std::string request_text;
    std::string logged_name;
    std::string logged_text;
  } kCases[] = {
      {"plain", "JOHN SMITH", "Apple Pie", "JOHN SMITH", "Apple Pie"},
      {"clear screen", "EVE\x1b[2J", "Pie\x1b[2J", "EVE?[2J", "Pie?[2J"},
      {"window title", "EVE", "\x1b]0;owned\a", "EVE", "?]0;owned?"},
      {"bell, tab, DEL", "A\aB", "x\ty\x7fz", "A?B", "x?y?z"},
      {"NUL and the lowest bytes", std::string("N\0\x01\x1f", 4), "-", "N???", "-"},
      {"code page 437 letters", "M\x9aLLER",
       "cr\x8ame br\x96l\x82"
       "e",
       "M\x9aLLER",
       "cr\x8ame br\x96l\x82"
       "e"},
      {"C1 range stays (it is text in code page 437)",
       "\x9b"
       "31M",
       "\x84",
       "\x9b"
       "31M",
       "\x84"},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    const std::string log = (dir / "KOBU_E.LOG").string();
    {
      ActivityLog activity(HostFileSystem(), log, kNow);
      activity.WriteRequestLine(c.from_name, "2:250/99.0", "01", "02", c.request_text);
    }
    EXPECT_EQ(dir.Read("KOBU_E.LOG"), std::string(kHeader) + "R           " + c.logged_name +
                                          " of (2:250/99.0) [01/02] requested: " + c.logged_text +
                                          "\r\n")
        << c.name;
  }
}

// A line that meets a full disk is cut back to where the log ended after
// the line before it, also after lines of this run: the log never ends in
// half a line.
TEST(ActivityLogTest, ALineCutOffByAFullDiskIsCutBack) {
  for (const int full_from_line : {1, 2, 3}) {
    SCOPED_TRACE("the disk is full from line " + std::to_string(full_from_line));
    ScopedTempDir dir;
    dir.Write("KOBU_E.LOG", "old line\r\n");
    FaultFileSystem files(HostFileSystem());
    files.DiskFullFromWrite(full_from_line + 1);  // the run header is the first write
    std::string expected = "old line\r\n" + std::string(kHeader);
    {
      ActivityLog activity(files, (dir / "KOBU_E.LOG").string(), kNow);
      for (int line = 1; line <= 3; ++line) {
        const std::string text = "line " + std::to_string(line);
        if (line < full_from_line) {
          activity.WriteLine(text);
          expected += text + "\r\n";
        } else {
          EXPECT_THROW(activity.WriteLine(text), FatalError);
        }
      }
    }
    EXPECT_EQ(dir.Read("KOBU_E.LOG"), expected);
  }
}

}  // namespace
}  // namespace kobu::testing
