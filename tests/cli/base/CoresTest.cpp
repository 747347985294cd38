/*
 * Checks the core count against the scheduler's affinity mask, first as inherited, then in forked
 * children that narrow their own mask.
 */
#include "base/Cores.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

/// The CPUs this process may run on.
std::vector<int> allowedCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::vector<int> allowed;
  // An empty list stands for failure, which the test's first assertion catches.
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &cpus)) allowed.push_back(cpu);
  return allowed;
}

// As under `taskset -c 0,1`: the cores counted are those the process may use,
// not the machine's.
TEST(Cores, CountsTheCpusThisProcessMayRunOn) {
  const std::vector<int> allowed = allowedCpus();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(allowed.size(), hv::usableCores());
  for (std::size_t count : {std::size_t(1), std::size_t(2), std::size_t(3)}) {
    if (count > allowed.size()) break;
    // The narrowed mask stays in the child, so the parent and later rounds keep theirs.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cpu_set_t cpus;
      CPU_ZERO(&cpus);
      // With CPUs 2, 5 and 7 allowed, a count of 2 sets 2 and 5.
      for (std::size_t k = 0; k < count; ++k) CPU_SET(allowed[k], &cpus);
      if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(20);
      _exit(hv::usableCores() == count ? 0 : 10);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << count << " CPUs: 10 counted otherwise, 20 not set";
  }
}

}  // namespace
