/*
 * Workers take piece numbers in rising order and run them without the lock; the calling thread
 * waits for each piece in turn and delivers it, which makes room for one more. The state of the
 * run is guarded by one mutex, with one condition variable for each side's waiting. A run ends,
 * normally or by an exception, only when no worker is still inside the caller's work function.
 */
#include "importer/ordered_work.h"

#include <algorithm>

namespace kobu {

OrderedWork::OrderedWork(std::size_t threads) {
  for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { WorkerLoop(); });
}

OrderedWork::~OrderedWork() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// Called with mutex_ held. With window_ 3 and nothing delivered, pieces 0 to 2 may be taken; piece
// 3 waits until delivered_ is 1.
bool OrderedWork::CanTake() const {
  return running_ && next_ < count_ && next_ < delivered_ + window_;
}

void OrderedWork::WorkerLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    room_.wait(lock, [&] { return stopping_ || CanTake(); });
    if (stopping_) return;
    const std::size_t piece = next_++;
    ++working_;
    // Still valid after the unlock: EndRun waits for working_ to reach 0 before Run returns.
    const std::function<void(std::size_t)>& work = *work_;
    lock.unlock();
    std::exception_ptr error;
    try {
      work(piece);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    finished_[piece] = true;
    errors_[piece] = std::move(error);
    --working_;
    // The calling thread waits either for piece awaited_ (in Run) or for the last piece under way
    // (in EndRun); other endings need not wake it.
    if (piece == awaited_ || working_ == 0) finished_one_.notify_one();
  }
}

// Takes no more pieces and waits for those under way, which use the
// caller's data.
void OrderedWork::EndRun() {
  std::unique_lock lock(mutex_);
  running_ = false;
  finished_one_.wait(lock, [&] { return working_ == 0; });
  work_ = nullptr;
}

void OrderedWork::Run(std::size_t count, std::size_t window,
                      const std::function<void(std::size_t)>& work,
                      const std::function<void(std::size_t)>& deliver) {
  if (threads_.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
      deliver(i);
    }
    return;
  }
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    count_ = count;
    window_ = std::max<std::size_t>(window, 1);
    finished_.assign(count, false);
    errors_.assign(count, nullptr);
    next_ = 0;
    delivered_ = 0;
    awaited_ = 0;
    running_ = true;
  }
  room_.notify_all();
  try {
    for (std::size_t i = 0; i < count; ++i) {
      std::exception_ptr error;
      {
        std::unique_lock lock(mutex_);
        awaited_ = i;
        finished_one_.wait(lock, [&] { return finished_[i]; });
        error = errors_[i];
      }
      if (error) std::rethrow_exception(error);
      deliver(i);
      {
        std::lock_guard lock(mutex_);
        delivered_ = i + 1;
      }
      room_.notify_one();  // room for one more piece
    }
  } catch (...) {
    EndRun();
    throw;
  }
  EndRun();
}

}  // namespace kobu
