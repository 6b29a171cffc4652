#include "host/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kobu {

namespace {

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string ReadSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The smallest quota of the process's cgroup and those above it: a limit
// set on a parent holds for every group below it.
std::optional<std::size_t> CgroupQuotaCpus() {
  // cgroup v2 names the process's group in one line "0::/path".
  const std::string membership = ReadSmallFile("/proc/self/cgroup");
  const std::size_t start = membership.find("0::");
  if (start == std::string::npos) return std::nullopt;
  std::string group = membership.substr(start + 3);
  group = group.substr(0, group.find('\n'));
  std::optional<std::size_t> smallest;
  std::filesystem::path directory = std::filesystem::path("/sys/fs/cgroup") / group.substr(1);
  for (int depth = 0; depth < 64; ++depth) {
    if (const auto cpus = CpusOfQuota(ReadSmallFile(directory / "cpu.max"))) {
      smallest = smallest ? std::min(*smallest, *cpus) : *cpus;
    }
    if (directory == "/sys/fs/cgroup" || !directory.has_parent_path()) break;
    directory = directory.parent_path();
  }
  return smallest;
}

}  // namespace

std::optional<std::size_t> CpusOfQuota(std::string_view cpu_max) {
  while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) {
    cpu_max.remove_suffix(1);
  }
  const std::size_t blank = cpu_max.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto quota = ParseNumber(cpu_max.substr(0, blank));  // "max" reads as none
  const auto period = ParseNumber(cpu_max.substr(blank + 1));
  if (!quota || !period || *period == 0) return std::nullopt;
  return std::max<std::size_t>(1, (*quota + *period - 1) / *period);
}

std::size_t UsableCpuCount() {
  std::size_t cpus = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
    cpus = std::max(1, CPU_COUNT(&mask));
  }
  // The quota is read once: its files are read by many threads' sizing
  // and a run's cgroup stays the same.
  static const std::optional<std::size_t> quota = CgroupQuotaCpus();
  if (quota) cpus = std::min(cpus, *quota);
  return cpus;
}

}  // namespace kobu
