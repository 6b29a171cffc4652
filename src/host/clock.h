// The local clock of the host, injected so that tests fix the time.
#ifndef KOBU_HOST_CLOCK_H_
#define KOBU_HOST_CLOCK_H_

#include <string>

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
  double SteadySeconds() override {
    const double now = steady_seconds_;
    steady_seconds_ += step_;
    return now;
  }
  // Lets the steady clock go on by `seconds`.
  void Advance(double seconds) { steady_seconds_ += seconds; }
  // Lets the steady clock go on by `seconds` after every look at it.
  void AdvanceOnEveryLook(double seconds) { step_ = seconds; }

 private:
  LocalDateTime time_;
  double steady_seconds_ = 0.0;
  double step_ = 0.0;
};

}  // namespace kobu

#endif  // KOBU_HOST_CLOCK_H_
