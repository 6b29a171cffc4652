// The replies to a mixed set of requests over two databases (USE: between
// them, GET:, ALL:, CAT:, TITLES, CATEGORIES, found and not found, needles
// of one to many bytes) are the
// same byte for byte whether the request processor searches the
// search-columns files that KOBUEMNT wrote or reads the databases without
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/search_columns_file.h"
#include "common/search_columns_format.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "processor/run.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/run_program.h"
#include "support/sample_bbs.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

// The sample BBS with its recipes imported and its indexes built, and more
// requests beside its sample ones.
void MakeSite(ScopedTempDir& dir) {
  const fs::path examples = CopySampleBbs(dir.path());
  ASSERT_EQ(RunProgram(KOBUEIMP_PATH,
                       {"./db/cooking/", (examples / "recipes/cooking.mmf").string(),
                        (examples / "recipes/kasespatzle.json").string()},
                       dir.path())
                .exit_status,
            0);
  ASSERT_EQ(RunProgram(KOBUEIMP_PATH,
                       {"./db/desserts/", (examples / "recipes/desserts.mmf").string()}, dir.path())
                .exit_status,
            0);
  ASSERT_EQ(RunProgram(KOBUEMNT_PATH, {}, dir.path()).exit_status, 0);
  const char* kBodies[] = {
      "USE: COOKING\rGET: soup\rGET: no such dish\rALL: e\rALL: pie \rCAT: main\rCAT: \r"
      "USE: DESSERTS\rGET: \rALL: CAKE\r",
      "USE: DESSERTS\rCAT: dessert\rTITLES\rCATEGORIES\rUSE: COOKING\rTITLES\rCATEGORIES\r"
      "CAT: zzz\rALL: zzz\r",
      "GET: bread\rALL: \rUSE: DESSERTS\rGET: pie\rGET: PIE\rCAT: pies\r",
      // Needles of two and three bytes, with blanks inside, and matching
      // nothing: some answered by the files' indexes, some by a pass.
      "GET: ie\rGET: pie crust\rGET: qqq\rALL: pi\rALL: e p\rALL: qqq\rCAT: ain\rCAT: zz\r"
      "CAT: main dish\rUSE: DESSERTS\rALL: ake\rALL:  ca\rGET: cake\rCAT: ert\r",
  };
  int number = 20;
  for (const char* body : kBodies) {
    dir.Write("netmail/" + std::to_string(number) + ".msg",
              MessageFileBytes(NetmailHeader("KOBUSERVE", "Requester " + std::to_string(number),
                                             250, 101, 250, static_cast<std::int16_t>(number)),
                               body));
    ++number;
  }
}

// One run of the request processor in `dir`, with a fixed clock and serials;
// what it printed.
std::string RunRobot(const fs::path& dir) {
  ScopedCurrentDirectory cwd(dir);
  RecordingConsole console;
  FixedClock clock({1996, 3, 7, 9, 5, 3});
  SequenceRandom random({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8});
  FixedMemoryGauge memory(640 * 1024);
  Host host{console, clock, random, memory, HostFileSystem()};
  EXPECT_EQ(RunRequestProcessor({".\\KOBU_E.CFG", "/NOCAT"}, host), 0);
  return console.text();
}

std::map<std::string, std::string> Netmail(ScopedTempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir / "netmail")) {
    const std::string name = entry.path().filename().string();
    files[name] = dir.Read("netmail/" + name);
  }
  return files;
}

TEST(SearchColumnsRepliesTest, RepliesAreTheSameWithTheFileAndWithout) {
  ScopedTempDir with;
  MakeSite(with);
  ScopedTempDir without;
  fs::copy(with.path(), without.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const char* db : {"db/cooking", "db/desserts"}) {
    // KOBUEMNT wrote files that match their databases.
    EXPECT_NE(OpenSearchColumns(HostFileSystem(), with / db), nullptr) << db;
    ASSERT_TRUE(fs::remove(without / db / kSearchColumnsFileName)) << db;
  }
  const std::string console_with = RunRobot(with.path());
  const std::string console_without = RunRobot(without.path());
  EXPECT_EQ(console_with, console_without);
  const std::map<std::string, std::string> replies = Netmail(with);
  EXPECT_GT(replies.size(), 20u);
  EXPECT_EQ(replies, Netmail(without));
  EXPECT_EQ(with.Read("KOBU_E.LOG"), without.Read("KOBU_E.LOG"));
}

}  // namespace
}  // namespace kobu::testing
