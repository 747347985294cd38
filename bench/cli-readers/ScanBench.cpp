// The folder scan of /usr (or $HALVANE_SCAN_FOLDER) on a warm cache: the scan
// alone with 1, 2, 4, 8 and one thread per core, and, in the same run, the
// disk-usage tools gdu (parallel) and du on the same folder, and the whole
// command (scan, layout, SVG). Compare medians: run with
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
//
// Wide folders (BM_Wide*): 10^6 files, empty or of a few bytes, in 1,000
// folders of 1,000 (three levels of ten folders), made once under
// /tmp/halvane-wide-folders (or $HALVANE_WIDE_FOLDER) and reused: nearly all
// of their sectors are too small to see. gdu against the whole command to an
// SVG, a PNG and the page, and, when $HALVANE_BASELINE names another build's
// halvane, that one to an SVG; each with its peak memory ("peakMiB", the
// largest resident size of the child). Run under `taskset -c 0,1` too.
//
// A flat folder (BM_Flat*): 10^6 files side by side in one folder, made once
// under /tmp/halvane-flat-folder (or $HALVANE_FLAT_FOLDER): the root's own
// children, nearly all too small to see. gdu against the command to an SVG,
// and the baseline's, as for the wide folders.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "read/Readers.h"

namespace {

std::string folder() {
  const char* chosen = std::getenv("HALVANE_SCAN_FOLDER");
  return chosen && *chosen ? chosen : "/usr";
}

/// Runs a program to its end with standard output and error on /dev/null;
/// false when it cannot be started or does not exit with 0. `peakKiB`, when
/// given, gets the child's largest resident size.
bool runQuietly(std::vector<std::string> args, long* peakKiB = nullptr) {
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
  struct rusage usage {};
  const bool ok = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                  wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
  if (peakKiB != nullptr) *peakKiB = usage.ru_maxrss;
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

/// Times `args` per iteration; the counter "peakMiB" is the largest resident
/// size the program reached in any iteration.
void timeProgram(benchmark::State& state, const std::vector<std::string>& args) {
  long peak = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    long kib = 0;
    if (!runQuietly(args, &kib)) {
      state.SkipWithError(("cannot run " + args[0]).c_str());
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peak = std::max(peak, kib);
  }
  state.counters["peakMiB"] = static_cast<double>(peak) / 1024;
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

// --------------------------------------------------------- wide folders

constexpr int WIDE_FAN = 10;            // folders per folder, three levels
constexpr int FILES_PER_FOLDER = 1000;  // in each of the 1,000 innermost
std::string wideRoot() {
  const char* chosen = std::getenv("HALVANE_WIDE_FOLDER");
  return chosen && *chosen ? chosen : "/tmp/halvane-wide-folders";
}
std::string wideTree() {
  return wideRoot() + "/tree";
}

/// Makes the wide folders unless a complete set is there: the mark
/// "complete" beside the tree is written last.
bool makeWideFolders(std::string& error) {
  const std::string mark = wideRoot() + "/complete";
  struct stat info;
  if (::stat(mark.c_str(), &info) == 0) return true;
  auto folder = [&](const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    error = "cannot make " + path;
    return false;
  };
  if (!folder(wideRoot()) || !folder(wideTree())) return false;
  for (int a = 0; a < WIDE_FAN; ++a) {
    const std::string pa = wideTree() + "/d" + std::to_string(a);
    if (!folder(pa)) return false;
    for (int b = 0; b < WIDE_FAN; ++b) {
      const std::string pb = pa + "/d" + std::to_string(b);
      if (!folder(pb)) return false;
      for (int c = 0; c < WIDE_FAN; ++c) {
        const std::string pc = pb + "/d" + std::to_string(c);
        if (!folder(pc)) return false;
        for (int f = 0; f < FILES_PER_FOLDER; ++f) {
          const std::string file = pc + "/f" + std::to_string(f);
          const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd < 0) {
            error = "cannot make " + file;
            return false;
          }
          // Every tenth file holds a few bytes, the others none.
          const char bytes[] = "0123456789";
          const std::size_t length = f % 10 == 0 ? static_cast<std::size_t>(f % 7 + 1) : 0;
          const bool written =
              length == 0 || ::write(fd, bytes, length) == static_cast<ssize_t>(length);
          ::close(fd);
          if (!written) {
            error = "cannot write " + file;
            return false;
          }
        }
      }
    }
  }
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    error = "cannot make " + mark;
    return false;
  }
  ::close(fd);
  return true;
}

// --------------------------------------------------------- a flat folder

constexpr int FLAT_FILES = 1000000;
std::string flatRoot() {
  const char* chosen = std::getenv("HALVANE_FLAT_FOLDER");
  return chosen && *chosen ? chosen : "/tmp/halvane-flat-folder";
}
std::string flatTree() {
  return flatRoot() + "/tree";
}

/// Makes the flat folder unless a complete one is there (the mark
/// "complete" is written last); the files are made relative to the folder's
/// descriptor, which spares the kernel a path walk per file.
bool makeFlatFolder(std::string& error) {
  const std::string mark = flatRoot() + "/complete";
  struct stat info;
  if (::stat(mark.c_str(), &info) == 0) return true;
  for (const std::string& path : {flatRoot(), flatTree()}) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot make " + path;
      return false;
    }
  }
  const int dir = ::open(flatTree().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0) {
    error = "cannot open " + flatTree();
    return false;
  }
  bool made = true;
  for (int f = 0; f < FLAT_FILES && made; ++f) {
    const std::string name = "f" + std::to_string(f);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      error = "cannot make " + flatTree() + "/" + name;
      made = false;
      break;
    }
    // As in the wide folders: every tenth file holds a few bytes.
    const char bytes[] = "0123456789";
    const std::size_t length = f % 10 == 0 ? static_cast<std::size_t>(f % 7 + 1) : 0;
    if (length != 0 && ::write(fd, bytes, length) != static_cast<ssize_t>(length)) {
      error = "cannot write " + flatTree() + "/" + name;
      made = false;
    }
    ::close(fd);
  }
  ::close(dir);
  if (!made) return false;
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    error = "cannot make " + mark;
    return false;
  }
  ::close(fd);
  return true;
}

/// Runs `args` on the folder `tree`, made first by `make` when needed; `{}`
/// in `args` stands for the folder, and the output file, if any, goes to a
/// temporary folder and is removed after.
void timeOnFolder(benchmark::State& state, bool (*make)(std::string&), const std::string& tree,
                  std::vector<std::string> args, const std::string& outputName = "") {
  std::string error;
  if (!make(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  char temporary[] = "/tmp/wide-bench-XXXXXX";
  if (!mkdtemp(temporary)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string output = std::string(temporary) + "/" + outputName;
  for (std::string& a : args) {
    if (a == "{}") a = tree;
    if (a == "{out}") a = output;
  }
  timeProgram(state, args);
  if (!outputName.empty()) std::remove(output.c_str());
  rmdir(temporary);
}

/// The same on the wide folders.
void timeOnWideFolders(benchmark::State& state, std::vector<std::string> args,
                       const std::string& outputName = "") {
  timeOnFolder(state, makeWideFolders, wideTree(), std::move(args), outputName);
}

void BM_WideGdu(benchmark::State& state) {
  timeOnWideFolders(state, {"gdu", "-n", "-p", "{}"});
}

/// The whole command on the wide folders, to an output named `name`.
void wideCommand(benchmark::State& state, const std::string& command, const std::string& name) {
  timeOnWideFolders(state, {command, "{}", "-o", "{out}", "-q"}, name);
}
void BM_WideCommandToSvg(benchmark::State& state) {
  wideCommand(state, HALVANE_COMMAND, "wide.svg");
}
void BM_WideCommandToPng(benchmark::State& state) {
  wideCommand(state, HALVANE_COMMAND, "wide.png");
}
void BM_WideCommandToPage(benchmark::State& state) {
  wideCommand(state, HALVANE_COMMAND, "wide.html");
}
/// Another build's command ($HALVANE_BASELINE), to an SVG: the baseline of
/// the same run.
void BM_WideBaselineToSvg(benchmark::State& state) {
  const char* baseline = std::getenv("HALVANE_BASELINE");
  if (baseline == nullptr || *baseline == 0) {
    state.SkipWithError("HALVANE_BASELINE names no other halvane");
    return;
  }
  wideCommand(state, baseline, "wide.svg");
}

void BM_FlatGdu(benchmark::State& state) {
  timeOnFolder(state, makeFlatFolder, flatTree(), {"gdu", "-n", "-p", "{}"});
}
void BM_FlatCommandToSvg(benchmark::State& state) {
  timeOnFolder(state, makeFlatFolder, flatTree(), {HALVANE_COMMAND, "{}", "-o", "{out}", "-q"},
               "flat.svg");
}
/// Another build's command ($HALVANE_BASELINE) on the flat folder, to an SVG.
void BM_FlatBaselineToSvg(benchmark::State& state) {
  const char* baseline = std::getenv("HALVANE_BASELINE");
  if (baseline == nullptr || *baseline == 0) {
    state.SkipWithError("HALVANE_BASELINE names no other halvane");
    return;
  }
  timeOnFolder(state, makeFlatFolder, flatTree(), {baseline, "{}", "-o", "{out}", "-q"},
               "flat.svg");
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
// Alternating, so that each one's neighbours in time are the others.
BENCHMARK(BM_WideGdu)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WideCommandToSvg)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WideBaselineToSvg)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WideCommandToPng)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WideCommandToPage)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FlatGdu)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FlatCommandToSvg)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FlatBaselineToSvg)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
