// Times commands side by side for bench/run.sh.
//
//   bench_measure <repetitions> [--rounds FILE] [--setup CMD] --run CMD [[--setup CMD] --run CMD]
//   ...
//
// Every command is a /bin/sh command line. Each --run may have a --setup
// before it, run (untimed) before every run of its command. All commands run
// once untimed first, to warm the page cache; then the repetitions, the
// commands taking turns within each, so that a change of the machine's pace
// falls on all of them alike. Prints one line per command: the median wall
// time in seconds and the largest peak resident set in kilobytes. With
// --rounds, FILE gets one line per repetition: the wall times of the
// commands in that repetition, in order, so that the ratios of commands run
// side by side can be given with their spread over the repetitions. A
// command that fails ends the measurement with status 1.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string setup;
  std::string run;
  std::vector<double> seconds;
  long max_rss_kb = 0;
};

// Runs `line` through /bin/sh; returns its wall time, adds its peak RSS.
double RunTimed(const std::string& line, long* max_rss_kb) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    std::exit(1);
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_measure: command failed (status %d): %s\n",
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1, line.c_str());
    std::exit(1);
  }
  if (max_rss_kb != nullptr) *max_rss_kb = std::max(*max_rss_kb, usage.ru_maxrss);
  return std::chrono::duration<double>(end - start).count();
}

void RunOnce(Command& command, bool timed) {
  if (!command.setup.empty()) RunTimed(command.setup, nullptr);
  const double seconds = RunTimed(command.run, timed ? &command.max_rss_kb : nullptr);
  if (timed) command.seconds.push_back(seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_measure <repetitions> [--setup CMD] --run CMD ...\n");
    return 2;
  }
  const int repetitions = std::atoi(argv[1]);
  std::vector<Command> commands;
  std::string pending_setup;
  std::string rounds_file;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") {
      rounds_file = argv[i + 1];
    } else if (flag == "--setup") {
      pending_setup = argv[i + 1];
    } else if (flag == "--run") {
      commands.push_back({pending_setup, argv[i + 1], {}, 0});
      pending_setup.clear();
    } else {
      std::fprintf(stderr, "bench_measure: unknown flag %s\n", flag.c_str());
      return 2;
    }
  }
  if (repetitions < 1 || commands.empty()) return 2;

  for (Command& command : commands) RunOnce(command, false);
  for (int r = 0; r < repetitions; ++r) {
    for (Command& command : commands) RunOnce(command, true);
  }
  if (!rounds_file.empty()) {
    FILE* out = std::fopen(rounds_file.c_str(), "w");
    if (out == nullptr) {
      std::perror(rounds_file.c_str());
      return 1;
    }
    for (int r = 0; r < repetitions; ++r) {
      for (std::size_t c = 0; c < commands.size(); ++c) {
        std::fprintf(out, "%s%.6f", c == 0 ? "" : " ", commands[c].seconds[r]);
      }
      std::fprintf(out, "\n");
    }
    std::fclose(out);
  }
  for (Command& command : commands) {
    std::sort(command.seconds.begin(), command.seconds.end());
    const std::size_t n = command.seconds.size();
    const double median = n % 2 == 1 ? command.seconds[n / 2]
                                     : (command.seconds[n / 2 - 1] + command.seconds[n / 2]) / 2;
    std::printf("%.6f %ld\n", median, command.max_rss_kb);
  }
  return 0;
}
