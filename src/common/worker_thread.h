// `WorkerThread`: one thread that does the jobs handed to it one after the
// other, in the order given, kept for as long as its owner lives: what the
// importer reads its next files and writes its record batches on, instead of
// a thread started for every file and every batch.
#ifndef KOBU_COMMON_WORKER_THREAD_H_
#define KOBU_COMMON_WORKER_THREAD_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace kobu {

class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Does the jobs still waiting, then ends the thread.
  ~WorkerThread();

  // Hands `job` to the thread (started by the first job) and returns its
  // result to come; an exception that ends the job comes out of the
  // future's get().
  template <typename Job>
  auto Run(Job job) -> std::future<decltype(job())> {
    using Result = decltype(job());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    std::future<Result> result = task->get_future();
    Post([task] { (*task)(); });
    return result;
  }

  // 1 once the thread has been started, else 0.
  std::size_t threads_started() const { return thread_.joinable() ? 1 : 0; }

 private:
  void Post(std::function<void()> job);
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kobu

#endif  // KOBU_COMMON_WORKER_THREAD_H_
