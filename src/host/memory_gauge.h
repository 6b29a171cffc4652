// The free memory figure of the host (shown by the debug report), injected
// so that tests fix it.
#ifndef KOBU_HOST_MEMORY_GAUGE_H_
#define KOBU_HOST_MEMORY_GAUGE_H_

#include <cstdint>

namespace kobu {

class MemoryGauge {
 public:
  virtual ~MemoryGauge() = default;
  virtual std::uint64_t FreeBytes() = 0;
};

// Reads MemAvailable from /proc/meminfo (0 when it cannot be read).
class SystemMemoryGauge : public MemoryGauge {
 public:
  std::uint64_t FreeBytes() override;
};

class FixedMemoryGauge : public MemoryGauge {
 public:
  explicit FixedMemoryGauge(std::uint64_t bytes) : bytes_(bytes) {}
  std::uint64_t FreeBytes() override { return bytes_; }

 private:
  std::uint64_t bytes_;
};

}  // namespace kobu

#endif  // KOBU_HOST_MEMORY_GAUGE_H_
