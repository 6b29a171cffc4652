#include "host/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace kobu {

std::string DateText(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month, t.day, t.year);
  return text;
}

std::string TimeText(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

LocalDateTime SystemClock::Now() {
  std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

double SystemClock::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SeededRandom::SeededRandom()
    : engine_(static_cast<std::uint64_t>(
          std::chrono::system_clock::now().time_since_epoch().count())) {}

double SeededRandom::NextUnit() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

double SequenceRandom::NextUnit() {
  if (values_.empty()) return 0.0;
  double value = values_[next_];
  next_ = (next_ + 1) % values_.size();
  return value;
}

std::uint64_t SystemMemoryGauge::FreeBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes >> unit) {
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  return 0;
}

}  // namespace kobu
