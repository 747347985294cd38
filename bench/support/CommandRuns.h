#ifndef HALVANE_BENCH_COMMANDRUNS_H
#define HALVANE_BENCH_COMMANDRUNS_H

// The command run as a child, once per iteration: its time and the largest
// resident size any run reached.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "HostAllocator.h"

namespace bench {

/// This process's resident size now, in KiB.
inline long residentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

/// Runs `args` (the program's path first) once per iteration of `state`,
/// its standard output to /dev/null when `dropOutput`, as manual time, and
/// reports the largest resident size any run reached ("peak_MiB"). The child
/// is started with fork and exec, not posix_spawn: a child that shares this
/// process's memory until its exec inherits this process's peak as its own,
/// while a forked child starts from this process's resident size at the
/// fork, made small first and reported as "bench_MiB" (the measure cannot go
/// below it). A run that fails ends the benchmark with an error.
inline void timeCommandRuns(benchmark::State& state, std::vector<std::string> args,
                            bool dropOutput) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  vlm::host::releaseFreeMemory();
  const long benchKiB = residentKiB();
  long peakKiB = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    struct rusage usage {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (dropOutput) {
        const int sink = ::open("/dev/null", O_WRONLY);
        if (sink >= 0) ::dup2(sink, STDOUT_FILENO);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("the command failed");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
  }
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024;
  state.counters["bench_MiB"] = static_cast<double>(benchKiB) / 1024;
}

}  // namespace bench

#endif  // HALVANE_BENCH_COMMANDRUNS_H
