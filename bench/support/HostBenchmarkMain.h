#ifndef VELMORA_BENCH_HOSTBENCHMARKMAIN_H
#define VELMORA_BENCH_HOSTBENCHMARKMAIN_H

#include <benchmark/benchmark.h>

#include "HostAllocator.h"

namespace vlm {
namespace bench {

/// The main() of a benchmark that allocates as the command does: large
/// pages first, then Google Benchmark's own start.
inline int runAsHost(int argc, char** argv) {
  vlm::host::useLargePages();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
}  // namespace vlm

#endif  // VELMORA_BENCH_HOSTBENCHMARKMAIN_H
