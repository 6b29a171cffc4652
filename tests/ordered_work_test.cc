/*
 * Drives OrderedWork with work and deliver callbacks that record what they are given, and checks
 * that pieces may be worked on in parallel but are handed on strictly by index. Run covers a
 * single run; Add queues several runs, and each Deliver call hands on the oldest one queued. The
 * window bounds how far work may go ahead of delivery, counted over all queued runs. An exception
 * from either callback, or a call to DropAll, discards what is queued, and the same object must
 * then still serve new runs.
 */
#include "common/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kobu {
namespace {

// The cases include no threads, no pieces at all, a window of one, and more threads and window
// than there are pieces (8 threads, 3 pieces, window 16).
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
    // Atomic because the work callbacks read it on other threads while pieces are being handed on.
    std::atomic<std::size_t> delivered = 0;
    std::atomic<bool> early = false;
    std::vector<std::size_t> order;
    workers.Run(
        c.count, c.window,
        [&](std::size_t i) {
          // Piece i may start only once piece i - window has been handed on. With window 2, piece
          // 2 needs delivered to be at least 1. The first comparison keeps the unsigned
          // subtraction from wrapping for the pieces of the first window.
          if (i >= c.window && delivered.load() <= i - c.window) early = true;
          // Each piece writes its own element, so the vector needs no lock. The value is at least
          // 1, so the initial 0 shows up in deliver as work that was not done.
          results[i] = i * i + 1;
        },
        [&](std::size_t i) {
          EXPECT_EQ(results[i], i * i + 1) << label << ", piece " << i;
          order.push_back(i);
          // Stored as the last step, so a piece i + window that starts while piece i is still
          // being handed on is counted as early too.
          delivered = i + 1;
        });
    EXPECT_FALSE(early) << label << ": a piece was worked on before the window had room";
    // Must stop the test on a mismatch, since the loop below indexes order up to count.
    ASSERT_EQ(order.size(), c.count) << label;
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(order[i], i) << label;
  }
}

// With no threads there is nobody to work ahead, so each piece is worked on and handed on before
// the next begins. The plain vector of events relies on both callbacks staying on the calling
// thread.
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

// Whichever callback throws, the exception has to reach the caller of Run in piece 5's turn: after
// 0 to 4 are handed on, and with nothing after it handed on.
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
            // When this throws on a worker, pieces 6 to 12 may already be worked on, because
            // window 8 admits them once 0 to 4 are delivered. Their results must still be
            // discarded.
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
    // The indices 0 to 9 add up to 45, so a piece left over from the failed run or a lost piece
    // changes the sum.
    EXPECT_EQ(sum, 45u) << c.name;
  }
}

// Runs added while the ones before wait to be handed on form one sequence:
// each run is handed on in order, after its own work, and the window counts
// over all of them.
TEST(OrderedWorkTest, RunsAddedAheadAreHandedOnInTurnWithinOneWindow) {
  const struct {
    std::size_t threads;
    std::vector<std::size_t> runs;  // the sizes of the runs, added before any is handed on
    std::size_t window;
  } kCases[] = {
      {0, {3, 0, 2}, 1},      {1, {5, 5}, 1},      {3, {1, 1, 1, 1}, 2},
      {4, {40, 3, 0, 25}, 6}, {8, {2, 30, 2}, 16},
  };
  for (const auto& c : kCases) {
    std::string label = std::to_string(c.threads) + " threads, window " + std::to_string(c.window);
    OrderedWork workers(c.threads);
    std::size_t total = 0;
    std::vector<std::size_t> firsts;  // of each run in the sequence
    for (std::size_t count : c.runs) {
      // Gives each run its offset in the whole sequence. Runs of 3, 0 and 2 start at 0, 3 and 3,
      // with a total of 5.
      firsts.push_back(total);
      total += count;
    }
    std::vector<std::size_t> results(total, 0);
    std::atomic<std::size_t> delivered = 0;  // in the sequence
    std::atomic<bool> early = false;
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
      // The offset is captured by value because the callback runs after this loop step has ended.
      // The other captures are references to locals that outlive the deliveries.
      workers.Add(c.runs[r], c.window, [&, first = firsts[r]](std::size_t i) {
        const std::size_t piece = first + i;
        // The position in the sequence is tested, not the index within the run. For runs of 40, 3,
        // 0 and 25 with window 6, the first piece of the second run is piece 40 and has to wait
        // until 35 pieces are handed on.
        if (piece >= c.window && delivered.load() <= piece - c.window) early = true;
        results[piece] = piece * 3 + 1;
      });
    }
    std::vector<std::size_t> order;
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
      // Deliver is called once for each Add, in the same order and also for an empty run, which
      // pairs the offset with the right run.
      workers.Deliver([&, first = firsts[r]](std::size_t i) {
        const std::size_t piece = first + i;
        EXPECT_EQ(results[piece], piece * 3 + 1) << label << ", piece " << piece;
        order.push_back(piece);
        delivered = piece + 1;
      });
    }
    EXPECT_FALSE(early) << label << ": a piece was worked on before the window had room";
    ASSERT_EQ(order.size(), total) << label;
    for (std::size_t i = 0; i < total; ++i) EXPECT_EQ(order[i], i) << label;
  }
}

// A failure while one run is handed on drops the runs added after it: none
// of their pieces is handed on, and runs added afterwards are served.
TEST(OrderedWorkTest, AFailureDropsTheRunsAddedAfterIt) {
  const struct {
    const char* name;
    std::size_t threads;
    bool in_work;  // else in deliver
  } kCases[] = {{"work", 4, true}, {"deliver", 4, false}, {"deliver alone", 0, false}};
  // The case without threads checks that runs queued ahead are dropped even when no worker is
  // involved.
  for (const auto& c : kCases) {
    OrderedWork workers(c.threads);
    std::vector<std::string> delivered;
    workers.Add(10, 4, [&](std::size_t i) {
      if (c.in_work && i == 3) throw std::runtime_error("piece 3");
    });
    workers.Add(10, 4, [](std::size_t) {});
    try {
      workers.Deliver([&](std::size_t i) {
        if (!c.in_work && i == 3) throw std::runtime_error("piece 3");
        delivered.push_back("first " + std::to_string(i));
      });
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "piece 3") << c.name;
    }
    // The dropped second run is not handed on.
    workers.Deliver([&](std::size_t i) { delivered.push_back("second " + std::to_string(i)); });
    // An entry starting with "second" would mean that the later run survived the failure of the
    // first.
    EXPECT_EQ(delivered, (std::vector<std::string>{"first 0", "first 1", "first 2"})) << c.name;

    std::vector<std::size_t> results(6, 0);
    workers.Add(6, 2, [&](std::size_t i) { results[i] = i + 10; });
    std::size_t sum = 0;
    workers.Deliver([&](std::size_t i) { sum += results[i]; });
    // The results are 10 to 15, which add up to 75 only if every piece was worked on before it was
    // handed on.
    EXPECT_EQ(sum, 75u) << c.name;
  }
}

// Runs dropped on purpose (a caller that fails elsewhere) end the work on
// them before DropAll returns; their pieces are never handed on.
TEST(OrderedWorkTest, DropAllEndsTheWorkOnEveryRunAdded) {
  OrderedWork workers(3);
  // Counts the callbacks now running. It is a local that the workers use by reference, so a
  // callback still running after DropAll could also outlive it.
  std::atomic<int> working = 0;
  for (int run = 0; run < 3; ++run) {
    workers.Add(50, 8, [&](std::size_t) {
      ++working;
      // Gives other threads a chance to run while the counter is raised, which makes it likelier
      // that DropAll meets work in progress.
      std::this_thread::yield();
      --working;
    });
  }
  workers.DropAll();
  EXPECT_EQ(working.load(), 0) << "work still under way after DropAll";
  std::size_t handed_on = 0;
  workers.Deliver([&](std::size_t) { ++handed_on; });
  EXPECT_EQ(handed_on, 0u);
  workers.Run(
      4, 2, [](std::size_t) {}, [&](std::size_t) { ++handed_on; });
  EXPECT_EQ(handed_on, 4u);
}

}  // namespace
}  // namespace kobu
