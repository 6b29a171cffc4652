// Runs a real program of this system as a child process for end-to-end
// tests: fork and execv directly (no shell), in a given working directory,
// with its standard output and standard error captured. Standard input is
// /dev/null unless the test gives content for it.
#ifndef KOBU_TESTS_SUPPORT_RUN_PROGRAM_H_
#define KOBU_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kobu::testing {

struct RunOptions {
  // Bytes fed to the child's standard input through a pipe, which is closed
  // after them; nothing means standard input is /dev/null.
  std::optional<std::string> stdin_content;
  // The child's whole environment as "NAME=value" entries; nothing means the
  // environment of the test process, unchanged.
  std::optional<std::vector<std::string>> environment;
  // A child still running after this many seconds is killed and the result
  // says so; a guard against a hanging program, not a speed test.
  int kill_after_seconds = 120;
  // The largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ
  // ignored: a write beyond it fails with EFBIG, as on a full disk.
  std::optional<rlim_t> file_size_limit;
  // Asked about every millisecond while the child runs (and whenever it
  // writes output); when it returns true the child is sent `kill_signal`
  // (once).
  std::function<bool()> kill_when;
  int kill_signal = 9;  // SIGKILL
  // Standard output is a pipe whose read end is closed before the child
  // starts, as under "| head" once head has ended: every write to it fails
  // (EPIPE, or SIGPIPE where the child does not ignore it).
  bool output_closed = false;
  // Standard error goes into `output` too, interleaved as written.
  bool merge_error_output = false;
  // The user and group the child runs as (a test run by root that needs a
  // file the program may not write, as one of another user); nothing keeps
  // the test's own.
  std::optional<std::pair<uid_t, gid_t>> user;
};

struct RunResult {
  // The exit status of a normal end; 128 + the signal number when the child
  // was ended by a signal; 127 when the program could not be started.
  int exit_status = -1;
  int term_signal = 0;  // the signal that ended the child, 0 for a normal end
  bool timed_out = false;
  std::string output;        // everything written to standard output
  std::string error_output;  // everything written to standard error
  // Why the program could not be started (exit_status is then 127); empty
  // when it was.
  std::string start_error;
};

// Runs `program` with `arguments` (argv[1] onwards) in `working_dir` and
// waits for it to end.
RunResult RunProgram(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments,
                     const std::filesystem::path& working_dir, const RunOptions& options = {});

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_RUN_PROGRAM_H_
