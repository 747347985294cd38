// Memory running out on one of the data writers' threads: the writer's
// caller gets std::bad_alloc, as when it runs out on the caller's own
// thread, and the process goes on (an exception leaving a thread would end
// it). This program replaces operator new, so that a test can make every
// large allocation off the calling thread fail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/DataWriterCases.h"
#include "fixtures/LayoutPlugin.h"
#include "fixtures/RandomTrees.h"
#include "fixtures/Sanitized.h"
#include "layout/LayoutRun.h"
#include "read/TreeData.h"
#include "shape/TreeShaping.h"
#include "write/DataWriters.h"
#include "write/WorkerThreads.h"

#ifndef HALVANE_TEST_SANITIZED
namespace {

// While armed, an allocation of LARGE bytes or more fails on every thread
// but the one that armed it.
std::atomic<bool> armed{false};
std::thread::id armedBy;
constexpr std::size_t LARGE = 64 * 1024;

bool failsHere(std::size_t size) {
  return size >= LARGE && armed.load(std::memory_order_acquire) &&
         std::this_thread::get_id() != armedBy;
}

}  // namespace

void* operator new(std::size_t size) {
  if (failsHere(size)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
#endif

namespace hv {
namespace {

TEST(WorkerThreads, WhatAPartThrowsIsThrownAgainByJoin) {
  WorkerThreads workers;
  std::atomic<int> ran{0};
  for (int round = 0; round < 2; ++round) {
    for (int t = 0; t < 6; ++t) {
      workers.start([&ran, t] {
        ++ran;
        if (t == 3) throw std::runtime_error("part 3");
      });
    }
    auto last = [&ran] { ++ran; };
    workers.run(last);
    try {
      workers.join();
      ADD_FAILURE() << "join threw nothing";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "part 3");
    }
    // Every part ran, and the threads can be started again.
    EXPECT_EQ(ran.exchange(0), 7) << "round " << round;
    EXPECT_FALSE(workers.failed());
  }
  // Without a failure, join throws nothing.
  workers.start([&ran] { ++ran; });
  EXPECT_NO_THROW(workers.join());
  EXPECT_EQ(ran.load(), 1);
}

TEST(WorkerThreads, TheDestructorWaitsForThePartsStillRunning) {
  std::atomic<bool> finished{false};
  try {
    WorkerThreads workers;
    workers.start([&finished] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    });
    throw std::runtime_error("the caller fails");
  } catch (const std::runtime_error&) {
    EXPECT_TRUE(finished.load());
  }
}

TEST(WritersMemory, MemoryRunningOutOnAWriterThreadReachesTheCaller) {
#ifdef HALVANE_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator cannot be replaced here";
#else
  if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "one writer thread on this machine";
  // Large enough to be written by several threads.
  ShapedTree shaped = shapeTree(test::randomTree(70000), ShapeOptions{});
  LaidOutTree out;
  std::string refusal, error;
  ASSERT_TRUE(runLayout(shaped, LayoutSettings{}, test::layoutPlugin(), out, refusal, error))
      << refusal << error;
  const Drawing& d = out.drawing;
  const std::vector<test::DataWriterCase> writers = test::dataWriters(d);
  for (const auto& [format, write] : writers) {
    std::ostringstream text;
    armedBy = std::this_thread::get_id();
    armed.store(true, std::memory_order_release);
    EXPECT_THROW(write(text, error), std::bad_alloc) << format;
    armed.store(false, std::memory_order_release);
    // Nothing is left behind that keeps the next run from writing it all.
    std::ostringstream again;
    EXPECT_TRUE(write(again, error)) << format << ": " << error;
    EXPECT_GT(again.str().size(), 70000u * 10) << format;
  }
#endif
}

}  // namespace
}  // namespace hv
