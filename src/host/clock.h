// The injected sources of the host: the local clock, the pseudo-random
// generator behind the message serials, and the free memory figure.
#ifndef KOBU_HOST_CLOCK_H_
#define KOBU_HOST_CLOCK_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kobu {

struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// "mm-dd-yyyy" and "hh:mm:ss".
std::string DateText(const LocalDateTime& t);
std::string TimeText(const LocalDateTime& t);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
  // Seconds on a clock that only goes forward (not the time of day, which
  // may be set back): for durations and rates.
  virtual double SteadySeconds() = 0;
};

class SystemClock : public Clock {
 public:
  LocalDateTime Now() override;
  double SteadySeconds() override;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime t) : time_(t) {}
  LocalDateTime Now() override { return time_; }
  void Set(LocalDateTime t) { time_ = t; }
  double SteadySeconds() override { return steady_seconds_; }
  // Lets the steady clock go on by `seconds`.
  void Advance(double seconds) { steady_seconds_ += seconds; }

 private:
  LocalDateTime time_;
  double steady_seconds_ = 0.0;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A number in [0, 1).
  virtual double NextUnit() = 0;
};

// Seeded once from the time of day, as the run starts.
class SeededRandom : public RandomSource {
 public:
  SeededRandom();
  double NextUnit() override;

 private:
  std::mt19937_64 engine_;
};

// Gives the numbers of a list in turn, from the start again after the last.
class SequenceRandom : public RandomSource {
 public:
  explicit SequenceRandom(std::vector<double> values) : values_(std::move(values)) {}
  double NextUnit() override;

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
};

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

#endif  // KOBU_HOST_CLOCK_H_
