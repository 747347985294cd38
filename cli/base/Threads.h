#ifndef HALVANE_CLI_BASE_THREADS_H
#define HALVANE_CLI_BASE_THREADS_H

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Cores.h"

namespace hv {

/// Runs `work(t)` for each t below `count`, on `count` threads (this one
/// among them), and returns once all are done; rethrows what one threw.
/// Where a thread cannot be started (too little address space left for its
/// stack), this thread runs the parts that found none, after its own.
inline void onThreads(unsigned count, const std::function<void(unsigned)>& work) {
  if (count <= 1) {
    work(0);
    return;
  }
  std::vector<std::exception_ptr> failures(count);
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
