#include "processor/answer_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kobu {
namespace {

// Work is done in the order it was posted, across handings over; on a thread
// of its own the poster never runs more than kMostAhead handings over ahead.
TEST(AnswerOutputTest, DoesTheWorkInOrderOnItsThreadOrAtOnce) {
  for (const bool own_thread : {false, true}) {
    SCOPED_TRACE(own_thread ? "own thread" : "at once");
    const std::thread::id poster = std::this_thread::get_id();
    std::vector<int> done;  // touched by the work only
    std::atomic<int> sends_done = 0;
    std::atomic<bool> on_poster = false;
    std::atomic<bool> elsewhere = false;
    constexpr int kSends = 3 * static_cast<int>(AnswerOutput::kMostAhead);
    {
      AnswerOutput output(own_thread);
      for (int send = 0; send < kSends; ++send) {
        for (int piece = 0; piece < 3; ++piece) {
          output.Post([&, value = send * 3 + piece] {
            (std::this_thread::get_id() == poster ? on_poster : elsewhere) = true;
            done.push_back(value);
          });
        }
        output.Post([&] { ++sends_done; });
        output.Send();
        EXPECT_LE(send + 1 - sends_done.load(), static_cast<int>(AnswerOutput::kMostAhead));
      }
      output.Wait();
      EXPECT_EQ(sends_done.load(), kSends);
    }
    ASSERT_EQ(done.size(), static_cast<std::size_t>(3 * kSends));
    for (int i = 0; i < 3 * kSends; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(on_poster.load(), !own_thread);
    EXPECT_EQ(elsewhere.load(), own_thread);
  }
}

// After a failure nothing more is done, in the same handing over or a later
// one, and every later call throws that failure.
TEST(AnswerOutputTest, AfterAFailureNothingMoreIsDoneAndEveryCallThrowsIt) {
  const struct {
    const char* name;
    bool own_thread;
    bool fail_late;  // the failing piece is the second of its handing over
  } kCases[] = {{"at once", false, false},
                {"own thread, first piece", true, false},
                {"own thread, second piece", true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> done;
    AnswerOutput output(c.own_thread);
    output.Post([&] { done.push_back("before"); });
    output.Send();
    bool thrown = false;
    try {
      if (c.fail_late) output.Post([&] { done.push_back("same handing over"); });
      output.Post([] { throw std::runtime_error("disk full"); });
      output.Post([&] { done.push_back("after, same handing over"); });
      output.Send();
      // On its own thread the failure comes out of a later call.
      output.Post([&] { done.push_back("after"); });
      output.Send();
      output.Wait();
    } catch (const std::runtime_error& error) {
      thrown = true;
      EXPECT_STREQ(error.what(), "disk full");
    }
    EXPECT_TRUE(thrown);
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [&] { output.Post([&] { done.push_back("much later"); }); }, [&] { output.Send(); },
             [&] { output.Wait(); }}) {
      EXPECT_THROW(call(), std::runtime_error);
    }
    std::vector<std::string> expected = {"before"};
    if (c.fail_late) expected.push_back("same handing over");
    EXPECT_EQ(done, expected);
  }
}

// What was handed over is done before the output is gone, also when its
// owner leaves by a failure of its own without waiting.
TEST(AnswerOutputTest, WorkHandedOverIsDoneBeforeTheOutputIsGone) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> done = 0;
  std::thread releaser;
  {
    AnswerOutput output(true);
    output.Post([&] {
      released.wait();
      ++done;
    });
    output.Post([&] { ++done; });
    output.Send();
    releaser = std::thread([&] { release.set_value(); });
  }
  EXPECT_EQ(done.load(), 2);
  releaser.join();
}

}  // namespace
}  // namespace kobu
