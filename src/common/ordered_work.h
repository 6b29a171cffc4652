// Work split into numbered pieces, done on several threads and handed on in
// order: the importer reads the pieces of a large text side by side and
// writes their recipes one after the other, as one thread would; the request
// processor reads INDEX.MME in ranges side by side into its columns. The pieces
// of one text may be added while those of the text before are still being
// handed on, so that the threads need not wait at the end of every file.
#ifndef KOBU_COMMON_ORDERED_WORK_H_
#define KOBU_COMMON_ORDERED_WORK_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kobu {

// Worker threads kept from one run to the next.
class OrderedWork {
 public:
  // Starts `threads` threads; with 0, everything is done on the calling
  // thread when it is handed on.
  explicit OrderedWork(std::size_t threads);
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
  // Waits for the pieces under way; those not started are dropped.
  ~OrderedWork();

  std::size_t threads() const { return threads_.size(); }

  // Adds a run of `count` pieces after the runs added before: work(i) for
  // every i in [0, count) is done on the threads, the pieces of all runs in
  // the order they were added. At most `window` pieces are worked on or
  // finished but not yet handed on, counted over all runs, so the results
  // held at once stay few: a piece starts only after the piece `window`
  // places before it (in this run or an earlier one) has been handed on.
  // `work` is kept until its run has been handed on. work must not touch
  // what the handing on touches, except piece i's own result once work(i)
  // has ended.
  void Add(std::size_t count, std::size_t window, std::function<void(std::size_t)> work);
  // Hands on the pieces of the oldest run added and not yet handed on:
  // deliver(i) on the calling thread in the order of i, each after work(i)
  // has ended. An exception thrown by work(i) is thrown again in place of
  // deliver(i); one thrown by deliver(i) is passed on. Either way every run
  // added is dropped (the work under way ends first) and the threads serve
  // the runs added after. One caller at a time.
  void Deliver(const std::function<void(std::size_t)>& deliver);
  // Add and Deliver of one run, when no other run is waiting.
  void Run(std::size_t count, std::size_t window, const std::function<void(std::size_t)>& work,
           const std::function<void(std::size_t)>& deliver);
  // Drops every run added: no piece of them is started any more; returns
  // when those under way have ended.
  void DropAll();

 private:
  // A run added, its pieces numbered in the sequence of all runs from
  // `first`.
  struct Batch {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t window = 1;
    std::function<void(std::size_t)> work;
    std::vector<char> finished;
    std::vector<std::exception_ptr> errors;
  };

  void WorkerLoop();
  // The run that holds piece `piece`, which was added and not handed on.
  Batch& BatchOf(std::size_t piece);
  bool CanTake();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable room_;          // workers wait for a piece to take
  std::condition_variable finished_one_;  // the calling thread waits for a piece
  // Guarded by mutex_. The runs not yet handed on, oldest first (a deque:
  // the workers keep references to its runs while others are added).
  std::deque<Batch> batches_;
  std::size_t added_ = 0;      // pieces of all runs added so far
  std::size_t next_ = 0;       // the first piece no worker has taken
  std::size_t delivered_ = 0;  // pieces handed on (or dropped) so far
  std::size_t awaited_ = 0;    // the piece the calling thread waits for
  std::size_t working_ = 0;    // pieces taken and not yet finished
  bool stopping_ = false;
};

// One run of `count` pieces whose results are held in a ring of slots used
// again, one more than the threads and one spare: fill(i, slot) makes piece
// i's result on the threads, take(i, slot) hands it on on the calling thread
// in the order of i (and leaves the slot ready to be filled again). So the
// results held at once stay as few as the slots, whatever the count.
template <typename Slot, typename Fill, typename Take>
void RunInSlots(OrderedWork& work, std::size_t count, Fill fill, Take take) {
  const std::size_t window = work.threads() + 2;
  std::vector<Slot> slots(window);
  work.Run(
      count, window, [&](std::size_t i) { fill(i, slots[i % window]); },
      [&](std::size_t i) { take(i, slots[i % window]); });
}

}  // namespace kobu

#endif  // KOBU_COMMON_ORDERED_WORK_H_
