/*
 * Runs a program as a child process, feeds it input, collects its output and reports how it ended.
 * RunProgram prepares the strings and pointer lists before the fork, StartChild sets up the child
 * and calls execve, and a close-on-exec pipe tells the parent whether that worked. A poll loop
 * then serves the streams and kills the child at the deadline or when kill_when asks for it; the
 * exit status is collected once both outputs have ended. SIGPIPE is ignored in the whole calling
 * process meanwhile.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kobu::testing {

namespace {

void MakePipe(int fds[2]) {
  // Close-on-exec keeps these descriptors out of the started program, where a stray write end
  // would hold back the end of file. The copies dup2 makes for the standard streams do not carry
  // the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  }
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  // The value -1 makes a second call harmless and tells the poll loop that the stream is finished.
  fd = -1;
}

// Pointers into `texts` ended by a null pointer, as execve wants them.
std::vector<char*> PointerList(std::vector<std::string>& texts) {
  // The pointers lead into the strings of `texts`, which must outlive the list and stay unchanged.
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the child reports through the start pipe when it cannot start: the
// step that failed and its errno, in one write so that the parent reads it
// whole. A successful execve closes the pipe (close-on-exec) unwritten.
struct StartFailure {
  int step;  // 0 limits, standard streams and user, 1 working directory, 2 execve
  int error;
};

std::string StartFailureText(const StartFailure& failure) {
  static const char* const kSteps[] = {"cannot set up the limits, standard streams and user",
                                       "cannot change to the working directory", "execve failed"};
  // A step outside 0 to 2 is shown as the last one, so the index stays within the table.
  const int step = failure.step >= 0 && failure.step <= 2 ? failure.step : 2;
  return std::string(kSteps[step]) + ": " + std::strerror(failure.error);
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void StartChild(const char* program, char* const* argv, char* const* envp,
                             const char* working_dir, int stdin_fd, int stdout_fd, int stderr_fd,
                             const rlimit* file_size_limit, const std::pair<uid_t, gid_t>* user,
                             int start_fd) {
  StartFailure failure{0, 0};
  ::signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
  if (file_size_limit != nullptr) {
    // Ignored, SIGXFSZ stays ignored across exec, so a write past the limit
    // fails with EFBIG instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
  }
  // The chain stops at the first failure, so errno belongs to that call. Groups are given up
  // before the user, because after setuid to an ordinary user the process may no longer change
  // them.
  if ((file_size_limit != nullptr && ::setrlimit(RLIMIT_FSIZE, file_size_limit) != 0) ||
      ::dup2(stdin_fd, STDIN_FILENO) < 0 || ::dup2(stdout_fd, STDOUT_FILENO) < 0 ||
      ::dup2(stderr_fd, STDERR_FILENO) < 0 ||
      (user != nullptr && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 ||
                           ::setuid(user->first) != 0))) {
    failure = {0, errno};
  } else if (::chdir(working_dir) != 0) {
    failure = {1, errno};
  } else {
    ::execve(program, argv, envp);
    // Reached only on failure, since a successful execve does not return.
    failure = {2, errno};
  }
  // The process ends with _exit, which runs no exit handlers and flushes no stdio buffers; both
  // are copies of the parent's.
  [[maybe_unused]] ssize_t n = ::write(start_fd, &failure, sizeof failure);
  ::_exit(127);
}

}  // namespace

RunResult RunProgram(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments,
                     const std::filesystem::path& working_dir, const RunOptions& options) {
  std::vector<std::string> argv_texts;
  argv_texts.push_back(program.string());
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = PointerList(argv_texts);
  std::vector<std::string> env_texts;
  std::vector<char*> envp;
  // Without a given environment the child inherits the parent's. A given but empty one yields just
  // the null pointer, so the child starts with no variables.
  if (options.environment) {
    env_texts = *options.environment;
    envp = PointerList(env_texts);
  }
  const std::string program_text = program.string();
  const std::string working_dir_text = working_dir.string();
  rlimit file_size_limit = {};
  if (options.file_size_limit) {
    file_size_limit = {*options.file_size_limit, *options.file_size_limit};
  }

  // The -1 entries stand for "no input pipe" and carry through to in_fd, which the loop then
  // skips.
  int out_pipe[2], err_pipe[2], start_pipe[2], in_pipe[2] = {-1, -1};
  MakePipe(out_pipe);
  MakePipe(err_pipe);
  MakePipe(start_pipe);
  int child_stdin = -1;
  if (options.stdin_content) {
    MakePipe(in_pipe);
    child_stdin = in_pipe[0];
  } else {
    // Without input the child reads end of file at once rather than the test's own standard input.
    child_stdin = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (child_stdin < 0) throw std::runtime_error("cannot open /dev/null");
  }

  // With the read end gone before the fork, the child's writes to this pipe meet a broken pipe
  // from the start, and out_fd below is -1.
  if (options.output_closed) CloseIfOpen(out_pipe[0]);

  // A child that ends without reading its input must not kill the test.
  struct sigaction ignore = {}, saved_pipe = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &saved_pipe);

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::sigaction(SIGPIPE, &saved_pipe, nullptr);
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    // When error output is merged, both streams share one pipe and keep their order; the other
    // pipe then simply reports end of file.
    StartChild(program_text.c_str(), argv.data(), options.environment ? envp.data() : environ,
               working_dir_text.c_str(), child_stdin, out_pipe[1],
               options.merge_error_output ? out_pipe[1] : err_pipe[1],
               options.file_size_limit ? &file_size_limit : nullptr,
               options.user ? &*options.user : nullptr, start_pipe[1]);
  }

  ::close(child_stdin);
  // The input read end was closed as child_stdin. The parent's write ends must go as well, or its
  // reads would never see end of file.
  in_pipe[0] = -1;
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(start_pipe[1]);
  RunResult result;
  {
    // Closed unwritten on a successful execve, else the reason it failed.
    StartFailure failure{};
    ssize_t got;
    do {
      // Blocks until execve closes the pipe (0 bytes read) or the child reports a failure, so the
      // time limit below starts after the program has.
      got = ::read(start_pipe[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(start_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) result.start_error = StartFailureText(failure);
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0], in_fd = in_pipe[1];
  // A blocking write could wait on a child that is itself waiting for its output to be read;
  // non-blocking, the loop can serve both.
  if (in_fd >= 0) ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);

  std::string_view pending_input;
  if (options.stdin_content) pending_input = *options.stdin_content;
  // Empty input is closed right away, as there is nothing to write and the child should see end of
  // file.
  if (in_fd >= 0 && pending_input.empty()) CloseIfOpen(in_fd);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.kill_after_seconds);
  bool killed = false;

  // The loop ends when both outputs are closed, not when the child exits, so output still in the
  // pipes after a kill is collected too.
  while (out_fd >= 0 || err_fd >= 0) {
    if (!killed && options.kill_when && options.kill_when()) {
      ::kill(pid, options.kill_signal);
      killed = true;
      CloseIfOpen(in_fd);
    }
    pollfd fds[3];
    nfds_t count = 0;
    int* owners[3];
    // Closed streams take no slot, so `owners` records which variable a slot belongs to: with
    // err_fd closed, slot 1 is in_fd.
    for (int* fd : {&out_fd, &err_fd, &in_fd}) {
      if (*fd < 0) continue;
      fds[count] = {*fd, static_cast<short>(fd == &in_fd ? POLLOUT : POLLIN), 0};
      owners[count++] = fd;
    }
    int wait_ms = -1;
    if (!killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Clamped at 0 because poll takes a negative time as "wait without limit". With kill_when
      // set, the wait is at most 1 ms so that the condition is asked again soon.
      wait_ms = static_cast<int>(std::max<long long>(0, left.count()));
      if (options.kill_when) wait_ms = std::min(wait_ms, 1);
    }
    int ready = ::poll(fds, count, wait_ms);
    if (ready < 0) {
      // A signal interrupted the wait; the next pass works out the remaining time afresh.
      if (errno == EINTR) continue;
      break;
    }
    // A short wait that ends without output only means: ask kill_when again.
    if (ready == 0 && options.kill_when && std::chrono::steady_clock::now() < deadline) continue;
    if (ready == 0) {
      ::kill(pid, SIGKILL);
      // Stops both a second kill and the deadline check; later passes only drain the outputs.
      killed = true;
      result.timed_out = true;
      CloseIfOpen(in_fd);
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      // Any event counts, not just readable or writable: a hang-up or error shows itself in the
      // read or write below, which then closes the stream.
      if (fds[i].revents == 0) continue;
      int& fd = *owners[i];
      if (&fd == &in_fd) {
        ssize_t n = ::write(fd, pending_input.data(), pending_input.size());
        if (n > 0) pending_input.remove_prefix(static_cast<std::size_t>(n));
        // A write may take only part of the input, and the rest waits for the next pass. The pipe
        // is closed when all is written, which gives the child its end of file, or on a real error
        // such as a child that no longer reads.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || pending_input.empty()) {
          CloseIfOpen(fd);
        }
        continue;
      }
      char buffer[8192];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (&fd == &out_fd ? result.output : result.error_output)
            .append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        CloseIfOpen(fd);
      }
    }
  }
  // The outputs can end while input is still pending.
  CloseIfOpen(in_fd);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::sigaction(SIGPIPE, &saved_pipe, nullptr);
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.term_signal = WTERMSIG(status);
    // Follows the shell's convention: a child ended by SIGKILL (9) gets exit status 137.
    result.exit_status = 128 + result.term_signal;
  }
  return result;
}

}  // namespace kobu::testing
