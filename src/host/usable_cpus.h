// How many CPUs this process may use: those of its affinity mask
// (`taskset`, a container's cpuset), fewer where the cgroup's CPU quota
// (`cpu.max`, e.g. systemd's CPUQuota=) allows less. Threads are sized to
// this, not to the machine's count, so that a run confined to two CPUs does
// not start fifteen threads that take turns.
#ifndef KOBU_HOST_USABLE_CPUS_H_
#define KOBU_HOST_USABLE_CPUS_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace kobu {

// At least 1; the affinity mask is the calling thread's, the quota is read
// once per process.
std::size_t UsableCpuCount();

// The CPUs a cgroup v2 `cpu.max` text ("max 100000", "150000 100000")
// allows, rounded up; nothing when it sets no limit or cannot be read.
std::optional<std::size_t> CpusOfQuota(std::string_view cpu_max);

}  // namespace kobu

#endif  // KOBU_HOST_USABLE_CPUS_H_
