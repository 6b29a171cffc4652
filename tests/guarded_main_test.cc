/*
 * Runs bodies that return or throw through RunGuarded, then runs three whole programs on a file
 * system whose reads throw std::bad_alloc. Both tests expect an exception to end as an error
 * number or message and exit status 1 instead of escaping. The programs share one directory and
 * clock, while each gets its own console and file system.
 */
#include "host/guarded_main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/error_table.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "importer/importer_run.h"
#include "maintenance/maintenance_run.h"
#include "processor/run.h"
#include "support/config_text.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

TEST(RunGuardedTest, EveryEscapeEndsThroughTheHandler) {
  const struct {
    const char* name;
    std::function<int()> body;
    int expected_status;
    int expected_number;  // -1: the handler is not called
  } kCases[] = {
      {"ordinary end", [] { return 3; }, 3, -1},
      {"fatal error", []() -> int { throw FatalError(kErrorDiskFull, "x"); }, 1, kErrorDiskFull},
      {"out of memory", []() -> int { throw std::bad_alloc(); }, 1, kErrorOutOfMemory},
      {"other exception", []() -> int { throw std::logic_error("bug"); }, 1, kErrorInternal},
      {"not an exception class", []() -> int { throw 42; }, 1, kErrorInternal},
  };
  for (const auto& c : kCases) {
    // Reset for each case, so a number left by the case before cannot pass for a handler call.
    int handled = -1;
    // The handler's result becomes the status: for the disk-full case it stores kErrorDiskFull and
    // returns 1, while the ordinary body's 3 comes back untouched and handled stays -1.
    const int status = RunGuarded(c.body, [&](int number, std::string_view, std::string_view) {
      handled = number;
      return 1;
    });
    EXPECT_EQ(status, c.expected_status) << c.name;
    EXPECT_EQ(handled, c.expected_number) << c.name;
  }
}

// A file system on which every read runs out of memory.
class NoMemoryForReading : public FaultFileSystem {
 public:
  NoMemoryForReading() : FaultFileSystem(HostFileSystem()) {}
  // Only reading is overridden, so finding and opening files still work as in the base class and a
  // program gets as far as its first read.
  std::size_t ReadAt(const File&, std::uint64_t, std::span<char>) override {
    throw std::bad_alloc();
  }
};

TEST(RunGuardedTest, EachProgramEndsThroughItsHandlerWhenMemoryRunsOut) {
  ScopedTempDir dir;
  // The programs are given relative names such as "KOBU_E.CFG" and "db", which resolve only from
  // inside this directory.
  ScopedCurrentDirectory cwd(dir.path());
  ConfigText config;
  config.databases = {".\\DB\\,COOKING,x,Y,Y"};
  dir.Write("KOBU_E.CFG", config.Text());
  dir.Write("soup.txt", "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n");
  // The importer locks the database directory before it reads its input.
  std::filesystem::create_directories(dir.path() / "db");
  FixedClock clock({1996, 3, 7, 9, 5, 3});
  SequenceRandom random({0.5});
  FixedMemoryGauge memory(640 * 1024);
  const std::string out_of_memory = ErrorLineText(kErrorOutOfMemory) + ", process aborted!";

  const struct {
    const char* program;
    std::function<int(Console&, FileSystem&)> run;
  } kCases[] = {
      {"KOBU_E",
       [&](Console& console, FileSystem& files) {
         Host host{console, clock, random, memory, files};
         return RunRequestProcessor({"KOBU_E.CFG"}, host);
       }},
      {"KOBUEMNT", [&](Console& console,
                       FileSystem& files) { return RunMaintenance({}, console, clock, files); }},
      {"KOBUEIMP",
       [&](Console& console, FileSystem& files) {
         return RunImporter({"db", "soup.txt"}, console, files, clock);
       }},
  };
  for (const auto& c : kCases) {
    // A new console each time, so one program's message cannot satisfy the check of the next.
    RecordingConsole console;
    NoMemoryForReading files;
    EXPECT_EQ(c.run(console, files), 1) << c.program;
    // Status 1 alone could come from another error; the text shows that memory was the cause. It
    // is searched for, not compared whole, because a program may print other lines too.
    EXPECT_NE(console.text().find(out_of_memory), std::string::npos) << c.program << "\n"
                                                                     << console.text();
  }
}

}  // namespace
}  // namespace kobu::testing
