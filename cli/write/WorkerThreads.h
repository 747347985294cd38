#ifndef HALVANE_CLI_WORKERTHREADS_H
#define HALVANE_CLI_WORKERTHREADS_H

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace hv {

/// Threads that each do a part of one job for the thread that starts them.
/// What a part throws (running out of memory above all) is kept and thrown
/// again by join(), on the starting thread, where an exception leaving a
/// thread would end the process. A part for which no thread can be started
/// (too little memory for its stack, too many threads) is done at once by
/// the starting thread itself. The destructor waits for the threads still
/// running, so that an exception on the starting thread cannot leave them
/// behind.
class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { wait(); }

  /// Room for `count` threads, so that starting them needs no more memory
  /// here. May throw std::bad_alloc, like any allocation.
  void reserve(std::size_t count) { threads_.reserve(count); }

  /// Runs part() on a thread of its own, or here and now when none can be
  /// started.
  template <typename Part>
  void start(Part part) {
    try {
      threads_.emplace_back([this, part]() mutable { run(part); });
    } catch (...) {
      run(part);
    }
  }

  /// Runs part() on the calling thread as a part of the job: what it throws
  /// is kept for join() too.
  template <typename Part>
  void run(Part& part) {
    try {
      part();
    } catch (...) {
      fail(std::current_exception());
    }
  }

  /// Whether a part has thrown, so that the others may stop early.
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  /// Waits for every thread started, then throws again what the first part
  /// to fail threw. Threads may be started again afterwards.
  void join() {
    wait();
    if (failure_) {
      failed_.store(false, std::memory_order_relaxed);
      std::rethrow_exception(std::exchange(failure_, nullptr));
    }
  }

 private:
  void wait() {
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
    threads_.clear();
  }

  void fail(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::move(e);
    failed_.store(true, std::memory_order_relaxed);
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
};

}  // namespace hv

#endif  // HALVANE_CLI_WORKERTHREADS_H
