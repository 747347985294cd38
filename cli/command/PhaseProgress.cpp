/*
 * Shows a phase's status line from a thread of its own, so the working code only has to store a
 * counter. The constructor starts that thread, run redraws until stop_ is set, and the destructor
 * sets it under the mutex, wakes the thread and joins it. Only after the join is printed_ read and
 * the line erased.
 */
#include "command/PhaseProgress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <new>

#include "text/NumberFormat.h"

namespace hv {

namespace {

constexpr auto QUIET_START = std::chrono::seconds(1);
constexpr auto REDRAW = std::chrono::milliseconds(100);

std::string duration(double seconds) {
  // Negated so that NaN gives "?" too; the upper bound keeps lround within range.
  if (!(seconds >= 0) || seconds > 1e7) return "?";
  long whole = std::lround(seconds);
  if (whole < 60) return std::to_string(whole) + " s";
  std::string s = std::to_string(whole / 60) + " min";
  // Seconds show below ten minutes only: 125 gives "2 min 5 s", 725 gives "12 min".
  if (whole < 600) s += " " + std::to_string(whole % 60) + " s";
  return s;
}

}  // namespace

PhaseProgress::PhaseProgress(bool wanted, std::string phase, std::uint64_t total, std::string unit)
    : shown_(wanted && ::isatty(STDERR_FILENO) == 1),
      phase_(std::move(phase)),
      total_(total),
      unit_(std::move(unit)),
      start_(std::chrono::steady_clock::now()) {
  if (!shown_) return;
  try {
    ticker_ = std::thread([this] { run(); });
  } catch (...) {
    // No thread to be had (too little memory for its stack): no line then.
  }
}

PhaseProgress::~PhaseProgress() {
  // Nothing to join when the line was not wanted or the thread could not start.
  if (!ticker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  ticker_.join();
  if (printed_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

std::string PhaseProgress::lineFor(const std::string& phase, std::uint64_t done,
                                   std::uint64_t total, const std::string& unit, double seconds) {
  std::string line = phase + ": ";
  if (total == 0 || done == 0) return line + duration(seconds);
  line += humanCount(static_cast<double>(done)) + " of " + humanCount(static_cast<double>(total));
  if (!unit.empty()) line += " " + unit;
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  if (rate > 0) {
    line += ", " + humanCount(std::round(rate)) + "/s";
    // 2000 of 10000 after 4 s is 500/s, so the other 8000 take 16 s. The test also keeps the
    // unsigned difference from wrapping.
    if (done < total) line += ", " + duration(static_cast<double>(total - done) / rate) + " left";
  }
  return line;
}

void PhaseProgress::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // True means the phase ended within the quiet second, with nothing printed.
  if (wake_.wait_for(lock, QUIET_START, [this] { return stop_; })) return;
  while (!stop_) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    try {
      std::string line =
          lineFor(phase_, done_.load(std::memory_order_relaxed), total_, unit_, seconds);
      std::fprintf(stderr, "\r%s\033[K", line.c_str());
      std::fflush(stderr);
      printed_ = true;
    } catch (const std::bad_alloc&) {
      // Memory ran out for the line: the phase itself will tell; this
      // redraw is skipped.
    }
    // Waiting releases the mutex, which lets the destructor set stop_.
    wake_.wait_for(lock, REDRAW, [this] { return stop_; });
  }
}

}  // namespace hv
