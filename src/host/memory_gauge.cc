/*
 * Scans /proc/meminfo as name, number, unit triples until MemAvailable and converts its kilobytes
 * to bytes (2048 becomes 2097152).
 */
#include "host/memory_gauge.h"

#include <fstream>
#include <string>

namespace kobu {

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
