/*
 * Finds a program by walking PATH, runs it through `RunProgram` and turns the result into a
 * `ProgramOutcome` that tells four endings apart: not started, killed at the time limit, exited,
 * or ended by a signal. `Describe` puts that ending and the output into words for a failure
 * message.
 */
#include "support/interop_process.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/run_program.h"

namespace kobu::testing {

namespace {

bool IsExecutableFile(const std::filesystem::path& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  // Directories can pass the X_OK test too, so the file type is checked as well.
  return S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string ProgramOutcome::Describe() const {
  std::string text;
  // The order matters: `exited` is also false for a program that never started or ran out of time,
  // so those two are asked first.
  if (!started) {
    text = "not started (" + start_error + ")";
  } else if (timed_out) {
    text = "killed after the time limit";
  } else if (exited) {
    text = "exited with status " + std::to_string(exit_status);
  } else {
    text = "ended by signal " + std::to_string(signal);
  }
  text += "; output:\n" + output;
  return text;
}

std::optional<std::filesystem::path> FindProgramOnPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path path(name);
    if (IsExecutableFile(path)) return path;
    return std::nullopt;
  }
  const char* path_variable = getenv("PATH");
  std::string_view directories =
      path_variable != nullptr ? std::string_view(path_variable) : "/usr/local/bin:/usr/bin:/bin";
  // An empty entry means the working directory: "/a::/b" tries /a, then ".", then /b. The last
  // entry has no colon after it and is tried before the loop ends.
  while (true) {
    std::size_t colon = directories.find(':');
    std::string_view directory = directories.substr(0, colon);
    std::filesystem::path candidate =
        std::filesystem::path(directory.empty() ? "." : std::string(directory)) / std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    directories.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

ProgramOutcome RunInteropProgram(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const std::filesystem::path& working_directory,
                                 std::chrono::seconds time_limit,
                                 std::optional<std::string> standard_input) {
  RunOptions options;
  options.stdin_content = std::move(standard_input);
  options.kill_after_seconds = static_cast<int>(time_limit.count());
  options.merge_error_output = true;
  const RunResult result = RunProgram(program, arguments, working_directory, options);
  ProgramOutcome outcome;
  outcome.start_error = result.start_error;
  outcome.started = result.start_error.empty();
  outcome.timed_out = result.timed_out;
  outcome.output = result.output;
  // Otherwise `exit_status` stays -1 and `signal` 0, so a kill at the time limit is not reported
  // as the program's own ending.
  if (outcome.started && !outcome.timed_out) {
    if (result.term_signal == 0) {
      outcome.exited = true;
      outcome.exit_status = result.exit_status;
    } else {
      outcome.signal = result.term_signal;
    }
  }
  return outcome;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a `to` that holds `from` is not replaced again:
  // "a" to "aa" turns "aba" into "aabaa". `from` must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace kobu::testing
