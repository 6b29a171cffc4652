#include "importer/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kobu {
namespace {

TEST(OrderedWorkTest, DeliversEveryPieceInOrderAfterItsWorkWithinTheWindow) {
  const struct {
    std::size_t threads;
    std::size_t count;
    std::size_t window;
  } kCases[] = {{0, 5, 1},  {1, 1, 1},  {1, 7, 1},   {3, 0, 4},
                {3, 50, 1}, {3, 50, 2}, {4, 200, 8}, {8, 3, 16}};
  for (const auto& c : kCases) {
    const std::string label = std::to_string(c.threads) + " threads, " + std::to_string(c.count) +
                              " pieces, window " + std::to_string(c.window);
    OrderedWork workers(c.threads);
    std::vector<std::size_t> results(c.count, 0);
    std::atomic<std::size_t> delivered = 0;
    std::atomic<bool> early = false;
    std::vector<std::size_t> order;
    workers.Run(
        c.count, c.window,
        [&](std::size_t i) {
          if (i >= c.window && delivered.load() <= i - c.window) early = true;
          results[i] = i * i + 1;
        },
        [&](std::size_t i) {
          EXPECT_EQ(results[i], i * i + 1) << label << ", piece " << i;
          order.push_back(i);
          delivered = i + 1;
        });
    EXPECT_FALSE(early) << label << ": a piece was worked on before the window had room";
    ASSERT_EQ(order.size(), c.count) << label;
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(order[i], i) << label;
  }
}

TEST(OrderedWorkTest, WithoutThreadsEverythingRunsOnTheCallingThread) {
  OrderedWork workers(0);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> events;
  workers.Run(
      3, 1,
      [&](std::size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        events.push_back("work " + std::to_string(i));
      },
      [&](std::size_t i) { events.push_back("deliver " + std::to_string(i)); });
  EXPECT_EQ(events, (std::vector<std::string>{"work 0", "deliver 0", "work 1", "deliver 1",
                                              "work 2", "deliver 2"}));
}

TEST(OrderedWorkTest, AFailureEndsTheRunInPlaceOfItsPieceAndTheThreadsServeTheNextRun) {
  const struct {
    const char* name;
    bool in_work;  // else in deliver
  } kCases[] = {{"work", true}, {"deliver", false}};
  for (const auto& c : kCases) {
    OrderedWork workers(4);
    std::vector<std::size_t> delivered;
    try {
      workers.Run(
          100, 8,
          [&](std::size_t i) {
            if (c.in_work && i == 5) throw std::runtime_error("piece 5");
          },
          [&](std::size_t i) {
            if (!c.in_work && i == 5) throw std::runtime_error("piece 5");
            delivered.push_back(i);
          });
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "piece 5") << c.name;
    }
    EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << c.name;

    std::size_t sum = 0;
    workers.Run(
        10, 2, [](std::size_t) {}, [&](std::size_t i) { sum += i; });
    EXPECT_EQ(sum, 45u) << c.name;
  }
}

}  // namespace
}  // namespace kobu
