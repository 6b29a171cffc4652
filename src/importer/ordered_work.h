// Work split into numbered pieces, done on several threads and handed on in
// order: the importer reads the pieces of a large text side by side and
// writes their recipes one after the other, as one thread would.
#ifndef KOBU_IMPORTER_ORDERED_WORK_H_
#define KOBU_IMPORTER_ORDERED_WORK_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kobu {

// Worker threads kept from one run to the next.
class OrderedWork {
 public:
  // Starts `threads` threads; with 0, Run does everything on the calling
  // thread.
  explicit OrderedWork(std::size_t threads);
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
  ~OrderedWork();

  std::size_t threads() const { return threads_.size(); }

  // Runs work(i) for every i in [0, count) on the threads, and deliver(i)
  // on the calling thread in the order of i, each after work(i) has ended.
  // At most `window` pieces are worked on or finished but not yet
  // delivered, so the results held at once stay few: work(i) starts only
  // after deliver(i - window) has returned. work must not touch what
  // deliver touches, except piece i's own result once work(i) has ended.
  // An exception thrown by work(i) is thrown again in place of deliver(i);
  // one thrown by deliver(i) ends the run (the work under way ends first)
  // and is passed on. One run at a time.
  void Run(std::size_t count, std::size_t window, const std::function<void(std::size_t)>& work,
           const std::function<void(std::size_t)>& deliver);

 private:
  void WorkerLoop();
  bool CanTake() const;
  void EndRun();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable room_;          // workers wait for a piece to take
  std::condition_variable finished_one_;  // the calling thread waits for a piece
  // The run under way, guarded by mutex_.
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t count_ = 0;
  std::size_t window_ = 1;
  std::vector<bool> finished_;
  std::vector<std::exception_ptr> errors_;
  std::size_t next_ = 0;       // the first piece no worker has taken
  std::size_t delivered_ = 0;  // pieces handed on so far
  std::size_t awaited_ = 0;    // the piece the calling thread waits for
  std::size_t working_ = 0;    // pieces taken and not yet finished
  bool running_ = false;
  bool stopping_ = false;
};

}  // namespace kobu

#endif  // KOBU_IMPORTER_ORDERED_WORK_H_
