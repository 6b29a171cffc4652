#include "common/ordered_work.h"

#include <algorithm>
#include <utility>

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

OrderedWork::Batch& OrderedWork::BatchOf(std::size_t piece) {
  for (Batch& batch : batches_) {
    // Runs lie end to end, so the first one ending beyond the piece holds it: after runs of 3 and
    // 4 pieces, piece 3 fails 3 < 3 and matches 3 < 7.
    if (piece < batch.first + batch.count) return batch;
  }
  return batches_.back();  // not reached: the piece was added
}

// Call with mutex_ held. With delivered_ 3 and a window of 2, pieces 3 and 4 can be taken and 5
// waits.
bool OrderedWork::CanTake() { return next_ < added_ && next_ < delivered_ + BatchOf(next_).window; }

void OrderedWork::WorkerLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    room_.wait(lock, [&] { return stopping_ || CanTake(); });
    if (stopping_) return;
    const std::size_t piece = next_++;
    ++working_;
    // The run stays until its pieces are handed on or dropped, and neither
    // happens before this piece has ended.
    Batch& batch = BatchOf(piece);
    lock.unlock();
    std::exception_ptr error;
    try {
      batch.work(piece - batch.first);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    batch.finished[piece - batch.first] = 1;
    batch.errors[piece - batch.first] = std::move(error);
    --working_;
    // Woken after the unlock: woken before, the waiter would find the
    // mutex still held and go to sleep again, and on few processors it
    // takes the processor from this thread while this thread holds it.
    const bool awaited = piece == awaited_ || working_ == 0;
    lock.unlock();
    if (awaited) finished_one_.notify_one();
    lock.lock();
  }
}

void OrderedWork::Add(std::size_t count, std::size_t window,
                      std::function<void(std::size_t)> work) {
  {
    std::lock_guard lock(mutex_);
    Batch& batch = batches_.emplace_back();
    batch.first = added_;
    batch.count = count;
    batch.window = std::max<std::size_t>(window, 1);
    batch.work = std::move(work);
    batch.finished.assign(count, 0);
    batch.errors.assign(count, nullptr);
    added_ += count;
  }
  if (!threads_.empty() && count > 0) room_.notify_all();
}

void OrderedWork::DropAll() {
  std::unique_lock lock(mutex_);
  // Leaves the workers nothing to take, so working_ can only fall; the runs are cleared after that
  // because workers hold references into them.
  next_ = added_;
  finished_one_.wait(lock, [&] { return working_ == 0; });
  batches_.clear();
  delivered_ = added_;
}

void OrderedWork::Deliver(const std::function<void(std::size_t)>& deliver) {
  std::unique_lock lock(mutex_);
  if (batches_.empty()) return;
  Batch& batch = batches_.front();
  lock.unlock();
  try {
    for (std::size_t i = 0; i < batch.count; ++i) {
      if (threads_.empty()) {
        batch.work(i);
      } else {
        lock.lock();
        awaited_ = batch.first + i;
        finished_one_.wait(lock, [&] { return batch.finished[i] != 0; });
        std::exception_ptr error = batch.errors[i];
        lock.unlock();
        if (error) std::rethrow_exception(error);
      }
      deliver(i);
      lock.lock();
      delivered_ = batch.first + i + 1;
      // Without threads no worker advances next_, so it follows the deliveries here.
      if (threads_.empty()) next_ = delivered_;
      // Wakes a worker only when a piece waits for the room made.
      const bool room = CanTake();
      lock.unlock();
      if (room) room_.notify_one();
    }
  } catch (...) {
    // DropAll locks mutex_ itself, which must not be held already.
    if (lock.owns_lock()) lock.unlock();
    DropAll();
    throw;
  }
  lock.lock();
  batches_.pop_front();
}

void OrderedWork::Run(std::size_t count, std::size_t window,
                      const std::function<void(std::size_t)>& work,
                      const std::function<void(std::size_t)>& deliver) {
  Add(count, window, work);
  Deliver(deliver);
}

}  // namespace kobu
