#include "host/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace kobu {
namespace {

TEST(UsableCpusTest, QuotaTextsGiveTheCpusTheyAllow) {
  const struct {
    const char* cpu_max;
    std::optional<std::size_t> cpus;
  } kCases[] = {
      {"max 100000\n", std::nullopt},  // no limit
      {"200000 100000\n", 2},
      {"150000 100000", 2},  // a part of a CPU counts as one more
      {"50000 100000\n", 1},
      {"1 100000\n", 1},
      {"", std::nullopt},
      {"100000", std::nullopt},
      {"100000 0\n", std::nullopt},
      {"x 100000\n", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CpusOfQuota(c.cpu_max), c.cpus) << c.cpu_max;
  }
}

// The affinity mask is the calling thread's: the count is asked from a
// thread confined to one CPU, so the test's own threads stay as they are.
TEST(UsableCpusTest, FollowsTheAffinityMask) {
  std::size_t confined = 0;
  std::thread([&confined] {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
    int first = 0;
    while (!CPU_ISSET(first, &mask)) ++first;
    CPU_ZERO(&mask);
    CPU_SET(first, &mask);
    ASSERT_EQ(sched_setaffinity(0, sizeof(mask), &mask), 0);
    confined = UsableCpuCount();
  }).join();
  EXPECT_EQ(confined, 1u);
  EXPECT_GE(UsableCpuCount(), 1u);
}

}  // namespace
}  // namespace kobu
