#ifndef HALVANE_CLI_BASE_CORES_H
#define HALVANE_CLI_BASE_CORES_H

#include <sched.h>

#include <algorithm>
#include <thread>

namespace hv {

/// The cores this process may run on (its affinity mask, as `taskset` sets
/// it), or the machine's cores when the mask cannot be read; at least 1.
/// The number of threads worth starting for work that keeps every core busy.
inline unsigned usableCores() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
    return static_cast<unsigned>(CPU_COUNT(&cpus));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace hv

#endif  // HALVANE_CLI_BASE_CORES_H
