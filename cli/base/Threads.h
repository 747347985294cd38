#ifndef HALVANE_CLI_BASE_THREADS_H
#define HALVANE_CLI_BASE_THREADS_H

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Cores.h"

namespace hv {

namespace detail {

inline std::atomic<void (*)()>& keptThreadRelease() {
  static std::atomic<void (*)()> release{nullptr};
  return release;
}

/// Threads kept for onThreads once started, each waiting for the next parts
/// to run: starting threads anew for every parallel step costs more than
/// many of the steps. They hold back the signals that end a run from
/// outside, so that those reach the thread that may hold them for a moment.
class ThreadPool {
 public:
  /// The process's pool; a child of fork() gets a pool of its own.
  static ThreadPool& shared() {
    static const bool forks = [] {
      // The threads are not in the child: what it runs, it runs with new ones.
      return ::pthread_atfork(nullptr, nullptr, [] { current() = new ThreadPool; }) == 0;
    }();
    static_cast<void>(forks);
    return *current();
  }

  /// Runs `work(t)` for each t below `count`: t = 0 here, the others on
  /// threads of the pool, started where too few wait, and here too once
  /// this thread is done with its own while some still wait for a thread.
  void run(unsigned count, const std::function<void(unsigned)>& work,
           std::vector<std::exception_ptr>& failures) {
    Job job{&work, count, &failures};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(&job);
      for (unsigned wanted = count - 1; idle_ + starting_ < wanted; ++starting_) {
        if (!startThread()) break;
      }
    }
    ready_.notify_all();
    runParts(job, 0);
    unsigned ran = 0;
    for (unsigned t; (t = job.next.fetch_add(1)) < count; ++ran) runParts(job, t);
    std::unique_lock<std::mutex> lock(mutex_);
    removeJob(&job);
    job.finished += ran;
    done_.wait(lock, [&] { return job.finished == count - 1 && job.users == 0; });
  }

 private:
  struct Job {
    const std::function<void(unsigned)>* work;
    unsigned count;
    std::vector<std::exception_ptr>* failures;
    std::atomic<unsigned> next{1};  // the next part without a thread
    unsigned finished = 0;          // parts other than 0 run, under the mutex
    unsigned users = 0;             // threads of the pool that took the job
  };

  static ThreadPool*& current() {
    static ThreadPool* pool = new ThreadPool;  // lives as long as the process
    return pool;
  }

  static void runParts(Job& job, unsigned t) {
    try {
      (*job.work)(t);
    } catch (...) {
      (*job.failures)[t] = std::current_exception();
    }
  }

  void removeJob(Job* job) {
    const auto at = std::find(jobs_.begin(), jobs_.end(), job);
    if (at != jobs_.end()) jobs_.erase(at);
  }

  bool startThread() {
    // The new thread takes its signal mask from this one.
    sigset_t held, previous;
    sigemptyset(&held);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                       SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT})
      sigaddset(&held, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    bool started = true;
    try {
      std::thread([this] { serve(); }).detach();
    } catch (const std::system_error&) {
      started = false;  // too little address space for its stack: the parts run elsewhere
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    --starting_;
    for (;;) {
      ++idle_;
      ready_.wait(lock, [&] { return !jobs_.empty(); });
      --idle_;
      Job& job = *jobs_.front();
      ++job.users;
      lock.unlock();
      unsigned ran = 0;
      for (unsigned t; (t = job.next.fetch_add(1)) < job.count; ++ran) runParts(job, t);
      void (*const release)() = keptThreadRelease().load(std::memory_order_relaxed);
      if (ran > 0 && release != nullptr) release();
      lock.lock();
      removeJob(&job);  // every part has a thread by now
      job.finished += ran;
      --job.users;
      if (job.finished == job.count - 1 && job.users == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_, done_;
  std::deque<Job*> jobs_;  // those with parts that may still want a thread
  unsigned idle_ = 0, starting_ = 0;
};

}  // namespace detail

/// Sets what a kept thread does once it has run its parts of a step: a
/// program gives its allocator's free memory of that thread back, as a
/// thread that ends would (memory freed elsewhere may wait for the thread
/// that took it).
inline void setKeptThreadRelease(void (*release)()) {
  detail::keptThreadRelease().store(release, std::memory_order_relaxed);
}

/// Runs `work(t)` for each t below `count`, on up to `count` threads (this
/// one among them), and returns once all are done; rethrows what one threw.
/// The parts must not wait for each other: a part that finds no thread (too
/// little address space left for another stack, or every thread busy) runs
/// on one that is done with its own.
inline void onThreads(unsigned count, const std::function<void(unsigned)>& work) {
  if (count <= 1) {
    work(0);
    return;
  }
  std::vector<std::exception_ptr> failures(count);
  struct rlimit space;
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur == RLIM_INFINITY) {
    detail::ThreadPool::shared().run(count, work, failures);
  } else {
    // Under a bound on the address space, threads are not kept: their stacks
    // go back as soon as their parts are done.
    auto guarded = [&](unsigned t) {
      try {
        work(t);
      } catch (...) {
        failures[t] = std::current_exception();
      }
    };
    std::vector<std::thread> threads;
    threads.reserve(count - 1);
    unsigned started = 1;
    try {
      for (; started < count; ++started) threads.emplace_back(guarded, started);
    } catch (const std::system_error&) {
      // The rest run here.
    }
    guarded(0);
    for (unsigned t = started; t < count; ++t) guarded(t);
    for (std::thread& thread : threads) thread.join();
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

/// Runs `work(first, last, t)` on `threads` threads, thread t taking the
/// t-th of as many nearly equal consecutive parts of [0, count).
template <typename Work>
void inParts(std::size_t count, unsigned threads, const Work& work) {
  onThreads(threads, [&](unsigned t) { work(count * t / threads, count * (t + 1) / threads, t); });
}

/// The threads worth starting for `items` items of which a thread should get
/// at least `perThread`: 1 for small inputs, at most the usable cores.
inline unsigned threadsFor(std::size_t items, std::size_t perThread) {
  const std::size_t wanted = std::max<std::size_t>(1, items / std::max<std::size_t>(1, perThread));
  return static_cast<unsigned>(std::min<std::size_t>(usableCores(), wanted));
}

}  // namespace hv

#endif  // HALVANE_CLI_BASE_THREADS_H
