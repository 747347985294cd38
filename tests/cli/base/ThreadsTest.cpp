#include "base/Threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/Sanitized.h"

namespace {

/// How many times each part of an onThreads(count) ran.
std::vector<int> partsRun(unsigned count) {
  std::vector<std::atomic<int>> runs(count);
  hv::onThreads(count, [&](unsigned t) { runs[t].fetch_add(1); });
  std::vector<int> out;
  out.reserve(count);
  for (const std::atomic<int>& r : runs) out.push_back(r.load());
  return out;
}

// The threads are kept from one call to the next: every call must still run
// each of its parts once, whatever ran before it and however many it asks.
TEST(Threads, EveryPartRunsOnceCallAfterCall) {
  for (int round = 0; round < 3; ++round) {
    for (unsigned count : {1u, 2u, 3u, 7u, 16u, 40u, 2u}) {
      const std::vector<int> runs = partsRun(count);
      EXPECT_EQ(runs, std::vector<int>(count, 1)) << "count " << count << ", round " << round;
    }
  }
}

// Parts that start parallel work of their own, and calls from several
// threads at once: the threads busy with the outer parts cannot take the
// inner ones, which must run all the same.
TEST(Threads, CallsWithinPartsAndSideBySideComplete) {
  constexpr unsigned OUTER = 6, INNER = 9;
  std::vector<std::atomic<int>> runs(OUTER * INNER);
  hv::onThreads(OUTER, [&](unsigned o) {
    hv::onThreads(INNER, [&](unsigned i) { runs[o * INNER + i].fetch_add(1); });
  });
  for (unsigned k = 0; k < OUTER * INNER; ++k) EXPECT_EQ(runs[k].load(), 1) << "part " << k;

  std::vector<std::vector<int>> side(4);
  std::vector<std::thread> callers;
  for (unsigned c = 0; c < side.size(); ++c)
    callers.emplace_back([&side, c] { side[c] = partsRun(5 + c); });
  for (std::thread& caller : callers) caller.join();
  for (unsigned c = 0; c < side.size(); ++c) EXPECT_EQ(side[c], std::vector<int>(5 + c, 1));
}

// What a part throws comes back to the caller, the lowest part's first, once
// every part has run; the threads serve the next call as before.
TEST(Threads, AFailedPartIsRethrownAfterAllRan) {
  std::vector<std::atomic<int>> runs(8);
  try {
    hv::onThreads(8, [&](unsigned t) {
      runs[t].fetch_add(1);
      if (t == 3 || t == 6) throw std::runtime_error("part " + std::to_string(t));
    });
    FAIL() << "nothing was thrown";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "part 3");
  }
  for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
  EXPECT_EQ(partsRun(8), std::vector<int>(8, 1));
}

// A signal sent to the process from outside reaches a thread that may hold
// it while a file takes its name, never one of the kept threads.
TEST(Threads, KeptThreadsHoldBackSignalsFromOutside) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> others{0}, open{0};
  hv::onThreads(8, [&](unsigned) {
    if (std::this_thread::get_id() == caller) return;
    ++others;
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      if (!sigismember(&mask, signal)) ++open;
    // What the thread's own work raises is not held back.
    if (sigismember(&mask, SIGPIPE) || sigismember(&mask, SIGSEGV)) ++open;
  });
  EXPECT_EQ(open.load(), 0);
  sigset_t mine;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGTERM)) << "the caller's own mask is left as it was";
  static_cast<void>(others.load());
}

std::atomic<int> releases{0};
std::atomic<bool> releasedOnCaller{false};
std::thread::id releaseCaller;

// A kept thread gives its memory back once it has run parts of a step, as a
// thread that ended would; the calling thread is not asked to.
TEST(Threads, AKeptThreadReleasesItsMemoryAfterItsParts) {
  releaseCaller = std::this_thread::get_id();
  hv::setKeptThreadRelease([] {
    ++releases;
    if (std::this_thread::get_id() == releaseCaller) releasedOnCaller = true;
  });
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  hv::onThreads(8, [&](unsigned) {
    if (std::this_thread::get_id() != caller) ++elsewhere;
  });
  hv::setKeptThreadRelease(nullptr);
  EXPECT_EQ(releases.load() > 0, elsewhere.load() > 0);
  EXPECT_LE(releases.load(), elsewhere.load());
  EXPECT_FALSE(releasedOnCaller.load());
}

// A child of fork() has none of its parent's threads; its calls still run.
// So do they under a bound on the address space, where no thread is kept.
TEST(Threads, AForkedChildRunsItsParts) {
#ifdef HALVANE_TEST_THREAD_SANITIZED
  GTEST_SKIP() << "ThreadSanitizer starts no thread in a child of a process with threads";
#endif
  EXPECT_EQ(partsRun(6), std::vector<int>(6, 1));  // threads started in the parent
#ifdef HALVANE_TEST_SANITIZED
  const bool cases[] = {false};  // a sanitizer's shadow memory fits under no bound
#else
  const bool cases[] = {false, true};
#endif
  for (const bool bounded : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit space;
      if (bounded &&
          (::getrlimit(RLIMIT_AS, &space) != 0 ||
           (space.rlim_cur = std::uint64_t(64) << 30, ::setrlimit(RLIMIT_AS, &space)) != 0))
        _exit(2);
      bool thrown = false;
      try {
        hv::onThreads(5, [](unsigned t) {
          if (t == 4) throw std::runtime_error("part 4");
        });
      } catch (const std::runtime_error&) {
        thrown = true;
      }
      _exit(partsRun(6) == std::vector<int>(6, 1) && thrown ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (bounded ? "bounded" : "unbounded");
  }
}

}  // namespace
