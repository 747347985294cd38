// The folder scan of /usr (or $HALVANE_SCAN_FOLDER) on a warm cache: the scan
// alone with 1, 2, 4, 8 and one thread per core, and, in the same run, the
// disk-usage tools gdu (parallel) and du on the same folder, and the whole
// command (scan, layout, SVG). Compare medians: run with
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "read/Readers.h"

namespace {

std::string folder() {
  const char* chosen = std::getenv("HALVANE_SCAN_FOLDER");
  return chosen && *chosen ? chosen : "/usr";
}

/// Runs a program to its end with standard output and error on /dev/null;
/// false when it cannot be started or does not exit with 0.
bool runQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  const bool ok = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                  waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

void timeProgram(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!runQuietly(args)) {
      state.SkipWithError(("cannot run " + args[0]).c_str());
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

/// The benchmark's thread count; 0 is one per core this process may use, as
/// the scan's default.
unsigned jobsOf(const benchmark::State& state) {
  if (state.range(0) > 0) return static_cast<unsigned>(state.range(0));
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return static_cast<unsigned>(CPU_COUNT(&cpus));
  return std::max(1u, std::thread::hardware_concurrency());
}

/// The scan alone; the counter "entries" is the size of the tree.
void BM_Scan(benchmark::State& state) {
  hv::ReadOptions options;
  options.jobs = jobsOf(state);
  std::size_t entries = 0;
  for (auto _ : state) {
    hv::TreeData tree;
    std::string error;
    if (!hv::readDirectory(folder(), options, tree, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    entries = tree.size();
    benchmark::DoNotOptimize(tree.weights.data());
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["jobs"] = options.jobs;
}

void BM_Gdu(benchmark::State& state) {
  timeProgram(state, {"gdu", "-n", "-p", folder()});
}

void BM_Du(benchmark::State& state) {
  timeProgram(state, {"du", "-s", folder()});
}

/// The whole command: scan, layout, SVG.
void BM_CommandToSvg(benchmark::State& state) {
  char temporary[] = "/tmp/scan-bench-XXXXXX";
  if (!mkdtemp(temporary)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string output = std::string(temporary) + "/scan.svg";
  timeProgram(state,
              {HALVANE_COMMAND, folder(), "-o", output, "-q", "-j", std::to_string(jobsOf(state))});
  std::remove(output.c_str());
  rmdir(temporary);
  state.counters["jobs"] = jobsOf(state);
}

// 0 is one thread per core.
BENCHMARK(BM_Scan)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Gdu)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Du)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CommandToSvg)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
