// `AnswerOutput`: the file work of the answering (the log lines, the replies
// and their journal lines, the syncs and the marks) done in the order it is
// handed over, on a thread of its own where the file system may be used from
// several threads, so that the next answers are made while the last ones are
// written.
//
// The order is all that the promise of one answer per request rests on, and
// it stays as it is: what a kill, a power cut or a failure leaves on disk is
// what the same work done on one thread would leave at that point. After a
// failure nothing more is done; the failure comes out of the next Post, Send
// or Wait, so that the answering stops as it would have at the failing step,
// with at most a few answers made ahead in memory and dropped. Through a
// file system used from one thread, each piece of work is done at once, on
// the calling thread, and throws there (and its failure again from every
// later call).
#ifndef KOBU_PROCESSOR_ANSWER_OUTPUT_H_
#define KOBU_PROCESSOR_ANSWER_OUTPUT_H_

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <vector>

#include "common/worker_thread.h"

namespace kobu {

class AnswerOutput {
 public:
  // On a thread of its own when `own_thread`, else at once.
  explicit AnswerOutput(bool own_thread) : own_thread_(own_thread) {}
  AnswerOutput(const AnswerOutput&) = delete;
  AnswerOutput& operator=(const AnswerOutput&) = delete;
  // The work handed over is done first (or passed by after a failure); a
  // failure then is not thrown: Wait is the place to learn it.
  ~AnswerOutput() = default;

  // Adds `work` after the work added before. On a thread of its own it is
  // kept until Send hands over what was added, one wake-up of the thread
  // for all of a record's work.
  void Post(std::function<void()> work);
  // Hands over the work added since the last Send. The caller goes on
  // while it is done, unless that leaves more than kMostAhead handings
  // over undone: then it waits until half of them are done.
  void Send();
  // Sends, and returns once every piece of work is done.
  void Wait();

  // Handings over not yet done that the caller may run ahead of.
  static constexpr std::size_t kMostAhead = 64;

 private:
  // Throws the failure of work done before, if any.
  void ThrowFailure();
  // Waits for the oldest handing over; keeps its failure.
  void TakeOldest();

  const bool own_thread_;
  std::vector<std::function<void()>> added_;
  std::deque<std::future<void>> sent_;
  std::exception_ptr failure_;        // of the first work that failed
  std::atomic<bool> failed_ = false;  // set by the thread, read by its work
  WorkerThread thread_;               // last: ends before what its work uses
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_ANSWER_OUTPUT_H_
