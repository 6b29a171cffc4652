/*
 * Formats a broken-down local time as zero-padded text, and reads the host's wall clock and its
 * monotonic clock for SystemClock.
 */
#include "host/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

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
  // tm_year counts from 1900 and tm_mon from 0: March 2024 arrives as 124 and 2.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

double SystemClock::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace kobu
