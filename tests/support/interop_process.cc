#include "support/interop_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace kobu::testing {

namespace {

using Clock = std::chrono::steady_clock;

bool IsExecutableFile(const std::filesystem::path& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// What the child reports through the error pipe when it cannot start: the
// step that failed and its errno. Written with one write() so that the
// parent reads it whole.
struct StartFailure {
  int step;  // 0 standard streams, 1 working directory, 2 execv
  int error;
};

std::string StartFailureText(const StartFailure& failure) {
  static const char* const kSteps[] = {"cannot set up standard streams",
                                       "cannot change to the working directory", "execv failed"};
  int step = failure.step >= 0 && failure.step <= 2 ? failure.step : 2;
  return std::string(kSteps[step]) + ": " + strerror(failure.error);
}

}  // namespace

std::string ProgramOutcome::Describe() const {
  std::string text;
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
                                 std::chrono::seconds time_limit) {
  ProgramOutcome outcome;

  // Everything the child needs is built before fork: after it, the child
  // calls only async-signal-safe functions.
  std::string program_text = program.string();
  std::string directory_text = working_directory.string();
  std::vector<std::string> argument_storage;
  argument_storage.reserve(arguments.size() + 1);
  argument_storage.push_back(program_text);
  argument_storage.insert(argument_storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argument_storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int output_pipe[2] = {-1, -1};
  int error_pipe[2] = {-1, -1};
  if (pipe2(output_pipe, O_CLOEXEC) != 0 || pipe2(error_pipe, O_CLOEXEC) != 0) {
    outcome.start_error = std::string("pipe failed: ") + strerror(errno);
    CloseIfOpen(output_pipe[0]);
    CloseIfOpen(output_pipe[1]);
    return outcome;
  }

  pid_t pid = fork();
  if (pid < 0) {
    outcome.start_error = std::string("fork failed: ") + strerror(errno);
    for (int* fd : {&output_pipe[0], &output_pipe[1], &error_pipe[0], &error_pipe[1]}) {
      CloseIfOpen(*fd);
    }
    return outcome;
  }
  if (pid == 0) {
    StartFailure failure{0, 0};
    int null_input = open("/dev/null", O_RDONLY);
    if (null_input < 0 || dup2(null_input, STDIN_FILENO) < 0 ||
        dup2(output_pipe[1], STDOUT_FILENO) < 0 || dup2(output_pipe[1], STDERR_FILENO) < 0) {
      failure = {0, errno};
    } else if (chdir(directory_text.c_str()) != 0) {
      failure = {1, errno};
    } else {
      execv(program_text.c_str(), argv.data());
      failure = {2, errno};
    }
    ssize_t ignored = write(error_pipe[1], &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }

  CloseIfOpen(output_pipe[1]);
  CloseIfOpen(error_pipe[1]);

  // The error pipe closes on a successful execv (close-on-exec) or carries
  // the reason the child could not start.
  StartFailure failure{};
  ssize_t got;
  do {
    got = read(error_pipe[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  CloseIfOpen(error_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    outcome.start_error = StartFailureText(failure);
    CloseIfOpen(output_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return outcome;
  }
  outcome.started = true;

  const Clock::time_point deadline = Clock::now() + time_limit;
  auto remaining_ms = [&deadline]() {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  };

  char buffer[4096];
  while (output_pipe[0] >= 0) {
    int wait_ms = remaining_ms();
    if (wait_ms == 0) {
      outcome.timed_out = true;
      break;
    }
    pollfd entry{output_pipe[0], POLLIN, 0};
    int ready = poll(&entry, 1, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;  // the deadline check above ends the loop
    ssize_t count = read(output_pipe[0], buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (count == 0) break;  // every writer has closed the pipe
    outcome.output.append(buffer, static_cast<std::size_t>(count));
  }
  CloseIfOpen(output_pipe[0]);

  int status = 0;
  bool reaped = false;
  while (!outcome.timed_out) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      reaped = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (remaining_ms() == 0) {
      outcome.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (outcome.timed_out) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else if (reaped) {
    if (WIFEXITED(status)) {
      outcome.exited = true;
      outcome.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      outcome.signal = WTERMSIG(status);
    }
  }
  return outcome;
}

}  // namespace kobu::testing
