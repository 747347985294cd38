// The data writers start no more threads than the cores this process may run
// on (`taskset`, a container's CPUs), whatever the machine has. This program
// counts the threads running at once by standing in for pthread_create, so it
// is a program of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/DataWriterCases.h"
#include "fixtures/LayoutPlugin.h"
#include "fixtures/RandomTrees.h"
#include "layout/LayoutRun.h"
#include "shape/TreeShaping.h"
#include "write/DataWriters.h"

namespace {

// Threads running at once, beside the test's own, and the most of them.
std::atomic<int> running{0};
std::atomic<int> mostRunning{0};

struct Start {
  void* (*run)(void*);
  void* argument;
};

void* counted(void* start) {
  const Start what = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  const int now = running.fetch_add(1) + 1;
  for (int most = mostRunning.load();
       now > most && !mostRunning.compare_exchange_weak(most, now);) {
  }
  void* result = what.run(what.argument);
  running.fetch_sub(1);
  return result;
}

}  // namespace

// The parameters are named as in glibc's declaration, which this definition
// must agree with: names reserved to the implementation, on purpose here.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" int pthread_create(pthread_t* __newthread, const pthread_attr_t* __attr,
                              void* (*__start_routine)(void*), void* __arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  // No exception may leave a C function: without memory, no thread, as the
  // real one answers.
  Start* start = new (std::nothrow) Start{__start_routine, __arg};
  if (start == nullptr) return EAGAIN;
  const int failed = real(__newthread, __attr, counted, start);
  if (failed != 0) delete start;
  return failed;
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

using namespace hv;

TEST(WriterThreads, NoMoreThanTheCoresThisProcessMayUse) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);

  // Large enough to be written by several threads where there are cores.
  ShapedTree shaped = shapeTree(test::randomTree(70000), ShapeOptions{});
  LaidOutTree out;
  std::string refusal, error;
  ASSERT_TRUE(runLayout(shaped, LayoutSettings{}, test::layoutPlugin(), out, refusal, error))
      << refusal << error;
  const Drawing& d = out.drawing;
  const std::vector<test::DataWriterCase> writers = test::dataWriters(d);
  for (std::size_t cores : {std::size_t(1), std::size_t(2), std::size_t(4)}) {
    if (cores > allowed.size()) break;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t k = 0; k < cores; ++k) CPU_SET(allowed[k], &some);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof some, &some));
    for (const auto& [format, write] : writers) {
      std::ostringstream text;
      mostRunning = 0;
      EXPECT_TRUE(write(text, error)) << format << ": " << error;
      // The calling thread writes too.
      EXPECT_GE(int(cores) - 1, mostRunning.load()) << format << " on " << cores << " cores";
    }
  }
  ASSERT_EQ(0, sched_setaffinity(0, sizeof all, &all));
}

}  // namespace
