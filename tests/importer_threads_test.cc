// The importer sizes its threads to the CPUs the process may use: confined
// to one CPU (as by `taskset -c 0`) it starts one reading thread, one
// reader of the files and one writer, however many the machine has, and
// builds the same database as with every CPU.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

// Meal-Master text of `count` recipes, far more than one piece that a
// reading thread takes.
std::string ManyRecipes(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: Soup " +
            std::to_string(i) +
            "\r\n Categories: Soups\r\n      Yield: 2 Servings\r\n\r\n      1 c  Water\r\n"
            "      2    Carrots\r\n\r\n  Boil the water, add the carrots.\r\n\r\nMMMMM\r\n";
  }
  return text;
}

// Runs the importer with this thread's affinity set to `cpus` (the child
// inherits it), asking it to tell its threads; what it printed.
RunResult ImportOn(const std::vector<int>& cpus, ScopedTempDir& dir, const std::string& db) {
  cpu_set_t saved;
  EXPECT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  if (!cpus.empty()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    EXPECT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
  }
  fs::create_directories(dir / db);
  RunOptions options;
  options.environment = std::vector<std::string>{"KOBUEIMP_SHOW_THREADS=1"};
  const RunResult result =
      RunProgram(KOBUEIMP_PATH, {"./" + db + "/", "soups.mmf", "soups2.mmf"}, dir.path(), options);
  EXPECT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
  return result;
}

// The number in "N threads started".
int ThreadsStarted(const std::string& output) {
  const std::size_t at = output.find(" threads started\n");
  if (at == std::string::npos) return -1;
  const std::size_t start = output.rfind('\n', at);
  return std::stoi(output.substr(start == std::string::npos ? 0 : start + 1));
}

TEST(ImporterThreadsTest, OneCpuGivesOneThreadOfEachKindAndTheSameDatabase) {
  cpu_set_t mine;
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  int first_cpu = 0;
  while (!CPU_ISSET(first_cpu, &mine)) ++first_cpu;
  ScopedTempDir dir;
  dir.Write("soups.mmf", ManyRecipes(8000));
  dir.Write("soups2.mmf", ManyRecipes(10));
  const RunResult pinned = ImportOn({first_cpu}, dir, "pinned");
  ASSERT_EQ(pinned.exit_status, 0) << pinned.output << pinned.error_output;
  EXPECT_EQ(ThreadsStarted(pinned.output), 3) << pinned.output;
  const RunResult free = ImportOn({}, dir, "free");
  ASSERT_EQ(free.exit_status, 0) << free.output << free.error_output;
  EXPECT_GE(ThreadsStarted(free.output), 3) << free.output;
  for (const char* name : {"INDEX.MME", "INGRED.MME", "DIRECT.MME"}) {
    EXPECT_EQ(dir.Read(std::string("pinned/") + name), dir.Read(std::string("free/") + name))
        << name;
  }
}

}  // namespace
}  // namespace kobu::testing
