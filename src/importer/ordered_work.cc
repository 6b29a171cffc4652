#include "importer/ordered_work.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kobu {
namespace {

// The pieces' progress, shared by the workers and the delivering thread.
class PieceBoard {
 public:
  PieceBoard(std::size_t count, std::size_t window)
      : window_(std::max<std::size_t>(window, 1)), finished_(count, false), errors_(count) {}

  // The next piece for a worker, once the window has room; false when there
  // is none left or the run is stopping.
  bool Take(std::size_t& piece) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] {
      return stopping_ || next_ == finished_.size() || next_ < delivered_ + window_;
    });
    if (stopping_ || next_ == finished_.size()) return false;
    piece = next_++;
    return true;
  }

  void Finish(std::size_t piece, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    finished_[piece] = true;
    errors_[piece] = std::move(error);
    if (piece == awaited_) finished_one_.notify_one();
  }

  // Waits for `piece` to end; its work's exception, if any.
  std::exception_ptr Await(std::size_t piece) {
    std::unique_lock lock(mutex_);
    awaited_ = piece;
    finished_one_.wait(lock, [&] { return finished_[piece]; });
    return errors_[piece];
  }

  void Delivered(std::size_t piece) {
    std::lock_guard lock(mutex_);
    delivered_ = piece + 1;
    room_.notify_one();  // room for one more piece
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    room_.notify_all();
  }

 private:
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable room_;          // workers wait for the window to move
  std::condition_variable finished_one_;  // the delivering thread waits for a piece
  std::vector<bool> finished_;
  std::vector<std::exception_ptr> errors_;
  std::size_t next_ = 0;       // the first piece no worker has taken
  std::size_t delivered_ = 0;  // pieces handed on so far
  std::size_t awaited_ = 0;    // the piece the delivering thread waits for
  bool stopping_ = false;
};

// The worker threads; leaving the scope stops and joins them, also when
// delivering threw.
class Workers {
 public:
  Workers(PieceBoard& board, std::size_t threads, const std::function<void(std::size_t)>& work)
      : board_(board) {
    for (std::size_t t = 0; t < threads; ++t) {
      threads_.emplace_back([&board, &work] {
        std::size_t piece = 0;
        while (board.Take(piece)) {
          std::exception_ptr error;
          try {
            work(piece);
          } catch (...) {
            error = std::current_exception();
          }
          board.Finish(piece, std::move(error));
        }
      });
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  ~Workers() {
    board_.Stop();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  PieceBoard& board_;
  std::vector<std::thread> threads_;
};

}  // namespace

void RunInOrder(std::size_t count, std::size_t threads, std::size_t window,
                const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver) {
  if (threads == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
      deliver(i);
    }
    return;
  }
  PieceBoard board(count, window);
  Workers workers(board, std::min(threads, count), work);
  for (std::size_t i = 0; i < count; ++i) {
    if (std::exception_ptr error = board.Await(i)) std::rethrow_exception(error);
    deliver(i);
    board.Delivered(i);
  }
}

}  // namespace kobu
