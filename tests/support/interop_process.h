// Runs an outside program for the interop tests (the real tosser and our own
// programs) through RunProgram (support/run_program.h), without a shell, with
// standard output and standard error in one text, and finds tools on PATH.
#ifndef KOBU_TESTS_SUPPORT_INTEROP_PROCESS_H_
#define KOBU_TESTS_SUPPORT_INTEROP_PROCESS_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::testing {

struct ProgramOutcome {
  bool started = false;  // the program was executed (execv succeeded)
  bool exited = false;   // it ended on its own with `exit_status`
  int exit_status = -1;
  int signal = 0;           // the signal that ended it, when it did not exit
  bool timed_out = false;   // it outlived the time limit and was killed
  std::string output;       // standard output and standard error, interleaved
  std::string start_error;  // why it could not be started, when !started

  // True when the program ran and exited with status 0.
  bool Succeeded() const { return started && exited && exit_status == 0; }
  // One paragraph for a failure message: how it ended and what it printed.
  std::string Describe() const;
};

// The first executable file `name` in the directories of PATH; nothing when
// there is none. A name holding a slash is taken as a path as it stands.
std::optional<std::filesystem::path> FindProgramOnPath(std::string_view name);

// Runs `program` with `arguments` (argv[1] on) in `working_directory`, with
// `standard_input` on its standard input (/dev/null without it), and waits
// for it. A program still running
// after `time_limit` is killed, so a hanging tool fails the test instead of
// hanging it; the limit is a guard, not a measurement.
ProgramOutcome RunInteropProgram(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const std::filesystem::path& working_directory,
                                 std::chrono::seconds time_limit = std::chrono::seconds(60),
                                 std::optional<std::string> standard_input = std::nullopt);

// Puts `to` in the place of every `from` in `text`: the placeholders
// ("@ROOT@") of an outside program's configuration made for a test.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_INTEROP_PROCESS_H_
