#include "processor/answer_output.h"

#include <utility>

namespace kobu {

void AnswerOutput::Post(std::function<void()> work) {
  ThrowFailure();
  if (!own_thread_) {
    try {
      work();
    } catch (...) {
      failure_ = std::current_exception();
      throw;
    }
    return;
  }
  added_.push_back(std::move(work));
}

void AnswerOutput::Send() {
  ThrowFailure();
  if (added_.empty()) return;
  sent_.push_back(thread_.Run([this, work = std::exchange(added_, {})] {
    // Work after a failure is passed by: what follows a step that failed
    // must not reach the disk.
    if (failed_.load(std::memory_order_acquire)) return;
    try {
      for (const std::function<void()>& piece : work) piece();
    } catch (...) {
      failed_.store(true, std::memory_order_release);
      throw;
    }
  }));
  if (sent_.size() > kMostAhead) {
    // Waits for the handing over that leaves half as many undone: they are
    // done in order, so one wake-up frees room for many.
    sent_[sent_.size() - kMostAhead / 2 - 1].wait();
    while (sent_.size() > kMostAhead / 2) TakeOldest();
  }
  ThrowFailure();
}

void AnswerOutput::Wait() {
  Send();
  while (!sent_.empty()) TakeOldest();
  ThrowFailure();
}

void AnswerOutput::TakeOldest() {
  std::future<void> oldest = std::move(sent_.front());
  sent_.pop_front();
  try {
    oldest.get();
  } catch (...) {
    if (!failure_) failure_ = std::current_exception();
  }
}

void AnswerOutput::ThrowFailure() {
  if (!failure_ && failed_.load(std::memory_order_acquire)) {
    // The failing handing over is among those sent: take them in order.
    while (!failure_ && !sent_.empty()) TakeOldest();
  }
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace kobu
