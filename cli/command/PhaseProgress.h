#ifndef HALVANE_CLI_PHASEPROGRESS_H
#define HALVANE_CLI_PHASEPROGRESS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace hv {

/// One progress line on a terminal's standard error for a phase of the
/// command (reading, laying out, writing). Nothing shows for a phase that
/// ends within about a second; after that the line is redrawn ten times a
/// second by a thread of its own: the phase, what is done out of `total`
/// (when the phase reports it), the rate and the time left, or else the time
/// spent. The line is cleared when the phase ends. With `wanted` false (a
/// quiet run, or standard error not a terminal) it does nothing at all.
class PhaseProgress {
 public:
  PhaseProgress(bool wanted, std::string phase, std::uint64_t total = 0, std::string unit = "");
  ~PhaseProgress();
  PhaseProgress(const PhaseProgress&) = delete;
  PhaseProgress& operator=(const PhaseProgress&) = delete;

  /// Where the phase stores how much it has done; any thread, relaxed stores.
  std::atomic<std::uint64_t>* counter() { return shown_ ? &done_ : nullptr; }

  /// The line for `done` of `total` after `seconds`, as it is shown. O(1).
  static std::string lineFor(const std::string& phase, std::uint64_t done, std::uint64_t total,
                             const std::string& unit, double seconds);

 private:
  void run();

  const bool shown_;
  const std::string phase_;
  const std::uint64_t total_;
  const std::string unit_;
  std::atomic<std::uint64_t> done_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool printed_ = false;
  std::chrono::steady_clock::time_point start_;
  std::thread ticker_;
};

}  // namespace hv

#endif  // HALVANE_CLI_PHASEPROGRESS_H
