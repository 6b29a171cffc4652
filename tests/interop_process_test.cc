// The program runner of the interop tests, on programs every Debian system has.
#include "support/interop_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

// ADD_FAILURE marks the test as failed but does not stop it, and the ASSERT macros cannot be used
// in a function that returns a value. The bare name is returned so that the caller can go on.
std::filesystem::path Tool(const char* name) {
  std::optional<std::filesystem::path> path = FindProgramOnPath(name);
  if (!path) ADD_FAILURE() << name << " not found on PATH";
  return path.value_or(name);
}

TEST(InteropProcessTest, PassesArgumentsUnparsedAndCapturesBothStreams) {
  ScopedTempDir dir;
  // A shell would expand these; execv hands them over as they stand.
  ProgramOutcome echoed = RunInteropProgram(Tool("echo"), {"$HOME", "*", "a b", ""}, dir.path());
  ASSERT_TRUE(echoed.Succeeded()) << echoed.Describe();
  // The blank before the line end separates the empty fourth argument; if that argument were
  // dropped, the output would end in "a b\n".
  EXPECT_EQ(echoed.output, "$HOME * a b \n");

  // ls complains on standard error, so finding the name in output shows that both streams end up
  // there. Its failure status differs between implementations, hence only "not 0".
  ProgramOutcome listed = RunInteropProgram(Tool("ls"), {"no-such-file"}, dir.path());
  EXPECT_TRUE(listed.started);
  EXPECT_TRUE(listed.exited);
  EXPECT_NE(listed.exit_status, 0);
  EXPECT_NE(listed.output.find("no-such-file"), std::string::npos) << listed.output;
}

TEST(InteropProcessTest, RunsInTheWorkingDirectoryWithEmptyInput) {
  ScopedTempDir dir;
  dir.Write("here.txt", "x");
  ProgramOutcome listed = RunInteropProgram(Tool("ls"), {}, dir.path());
  ASSERT_TRUE(listed.Succeeded()) << listed.Describe();
  EXPECT_EQ(listed.output, "here.txt\n");
  // Without arguments cat copies its input until the end, so it finishes at once only if that
  // input is empty.
  ProgramOutcome read = RunInteropProgram(Tool("cat"), {}, dir.path());
  ASSERT_TRUE(read.Succeeded()) << read.Describe();
  EXPECT_EQ(read.output, "");
}

TEST(InteropProcessTest, ReportsExitStatusAndStartFailures) {
  ScopedTempDir dir;
  ProgramOutcome failed = RunInteropProgram(Tool("false"), {}, dir.path());
  EXPECT_TRUE(failed.started);
  EXPECT_TRUE(failed.exited);
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_FALSE(failed.Succeeded());

  // start_error names the step that failed, which tells a missing program from a working directory
  // that cannot be entered.
  ProgramOutcome missing = RunInteropProgram(dir / "no-such-program", {}, dir.path());
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.start_error.find("execv"), std::string::npos) << missing.start_error;

  ProgramOutcome no_directory = RunInteropProgram(Tool("true"), {}, dir / "no-such-directory");
  EXPECT_FALSE(no_directory.started);
  EXPECT_NE(no_directory.start_error.find("working directory"), std::string::npos)
      << no_directory.start_error;
}

TEST(InteropProcessTest, KillsAProgramThatOutlivesItsLimit) {
  ScopedTempDir dir;
  // The limit of 1 second is far below the 30 seconds of sleep, so the program cannot end by
  // itself first.
  ProgramOutcome slept =
      RunInteropProgram(Tool("sleep"), {"30"}, dir.path(), std::chrono::seconds(1));
  EXPECT_TRUE(slept.started);
  EXPECT_TRUE(slept.timed_out);
  EXPECT_FALSE(slept.exited);
  EXPECT_FALSE(slept.Succeeded());
}

TEST(InteropProcessTest, FindsProgramsOnPathOnly) {
  std::optional<std::filesystem::path> ls = FindProgramOnPath("ls");
  ASSERT_TRUE(ls.has_value());
  EXPECT_TRUE(ls->has_parent_path()) << *ls;
  EXPECT_FALSE(FindProgramOnPath("no-such-program-kobu").has_value());
  EXPECT_FALSE(FindProgramOnPath("").has_value());
  // A name that already holds a directory, such as /usr/bin/ls, comes back as it stands.
  EXPECT_EQ(FindProgramOnPath(ls->string()), ls);
}

}  // namespace
}  // namespace kobu::testing
