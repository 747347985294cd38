/*
 * Weighs what a run is expected to take against what the process may still get, and words the
 * messages for when it is not enough. The estimates multiply node counts by the header's per-node
 * constants, and memoryLeft supplies the other side. The refusal builders only format both
 * figures; comparing them is left to the caller. outOfMemoryLine draws on the one RunProgress
 * record instead, so the phase and counts must be stored there before an allocation fails.
 */
#include "command/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace hv {

namespace {

/// "1.6 GiB", "300 MiB": a size for people, written into `out`.
void formatBytes(char* out, std::size_t size, std::uint64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit, so anything larger stays in PiB. For example, 1717986918 bytes are
  // divided three times and print as "1.6 GiB".
  while (value >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
    value /= 1024;
    ++unit;
  }
  std::snprintf(out, size, value < 10 && unit > 0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
}

/// A "Key: N kB" line of /proc/meminfo, in bytes; false when it is missing.
bool meminfoField(const char* text, const char* key, std::uint64_t& bytes) {
  const char* at = std::strstr(text, key);
  if (at == nullptr) return false;
  unsigned long long kib = 0;
  // The space in the format skips the padding between the key and its number; the key has to bring
  // its own colon.
  if (std::sscanf(at + std::strlen(key), " %llu", &kib) != 1) return false;
  bytes = static_cast<std::uint64_t>(kib) * 1024;
  return true;
}

}  // namespace

std::uint64_t estimatedRunBytes(std::size_t nodes, RunOutput output) {
  const std::uint64_t n = static_cast<std::uint64_t>(nodes);
  switch (output) {
    case RunOutput::Picture:
      return n * PICTURE_BYTES_PER_NODE;
    case RunOutput::Text:
      // Past 65,536 nodes the text term stops growing: a million nodes count 1.7 GB of data plus a
      // fixed 196,608,000 bytes of text.
      return n * DATA_BYTES_PER_NODE + std::min(n, TEXT_IN_FLIGHT_NODES) * TEXT_BYTES_PER_NODE;
    case RunOutput::Csv:
      return n * (DATA_BYTES_PER_NODE + CSV_ROW_BYTES_PER_NODE);
    case RunOutput::Layout:
      break;
  }
  return n * DATA_BYTES_PER_NODE;
}

std::uint64_t estimatedPageBytes(std::size_t nodes, std::size_t laidOutNodes) {
  return static_cast<std::uint64_t>(nodes) * PAGE_BYTES_PER_NODE +
         estimatedRunBytes(laidOutNodes, RunOutput::Layout);
}

std::uint64_t estimatedDataBytes(std::size_t nodes, RunOutput output, unsigned threads) {
  const std::uint64_t inFlight = std::min(static_cast<std::uint64_t>(nodes), TEXT_IN_FLIGHT_NODES);
  const std::uint64_t text =
      inFlight * (output == RunOutput::Csv ? CSV_ROW_BYTES_PER_NODE : TEXT_BYTES_PER_NODE);
  // A single thread adds nothing; 4 threads add 256 MiB.
  return text + (threads > 1 ? threads * WRITER_THREAD_BYTES : 0);
}

MemoryLeft memoryLeft() {
  MemoryLeft left;
  struct rlimit limit;
  // With no limit set, left.bytes stays at UINT64_MAX and the system's memory below decides alone.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::uint64_t used = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      unsigned long long pages = 0;
      // The first field of statm is the whole address space in pages, which is what RLIMIT_AS
      // counts, not the resident part. If it cannot be read, the full limit counts as left.
      if (std::fscanf(statm, "%llu", &pages) == 1) {
        used =
            static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
      }
      std::fclose(statm);
    }
    const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
    // The figures are unsigned, so use beyond the limit would wrap round to a huge remainder
    // without this test.
    left.bytes = cap > used ? cap - used : 0;
    left.bound = "the address-space limit";
  }
  if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
    char text[8192];
    // One byte is kept back for the terminator that strstr relies on.
    std::size_t length = std::fread(text, 1, sizeof text - 1, meminfo);
    std::fclose(meminfo);
    text[length] = '\0';
    std::uint64_t available = 0, swap = 0;
    if (meminfoField(text, "MemAvailable:", available)) {
      // A missing SwapFree line leaves swap at 0, so the result needs no check.
      meminfoField(text, "SwapFree:", swap);
      if (available + swap < left.bytes) {
        left.bytes = available + swap;
        left.bound = "available memory";
      }
    }
  }
  return left;
}

std::string memoryRefusal(std::size_t nodes, std::uint64_t need, const MemoryLeft& left) {
  char needText[32], leftText[32];
  formatBytes(needText, sizeof needText, need);
  formatBytes(leftText, sizeof leftText, left.bytes);
  char line[256];
  std::snprintf(line, sizeof line,
                "not enough memory to lay out %zu nodes: the run needs about %s, more than the %s "
                "of %s",
                nodes, needText, leftText, left.bound);
  return line;
}

std::string readRefusal(std::uint64_t bytes, const MemoryLeft& left) {
  char sizeText[32], leftText[32];
  formatBytes(sizeText, sizeof sizeText, bytes);
  formatBytes(leftText, sizeof leftText, left.bytes);
  char line[256];
  std::snprintf(line, sizeof line,
                "not enough memory to read it: the file holds %s, more than the %s of %s", sizeText,
                leftText, left.bound);
  return line;
}

RunProgress& runProgress() {
  // One record for the whole process, built on the first call.
  static RunProgress progress;
  return progress;
}

const char* outOfMemoryLine() {
  // Static because a pointer to it is returned; the next call overwrites the text.
  static char line[256];
  const RunProgress& progress = runProgress();
  // Without a node count there is no estimate to give, so the input's size stands in for it where
  // known.
  if (progress.nodes == 0 && progress.inputBytes > 0) {
    char inputText[32];
    formatBytes(inputText, sizeof inputText, progress.inputBytes);
    std::snprintf(line, sizeof line, "out of memory while %s (%s)", progress.phase, inputText);
  } else if (progress.nodes == 0) {
    std::snprintf(line, sizeof line, "out of memory while %s", progress.phase);
  } else {
    char needText[32];
    formatBytes(needText, sizeof needText,
                progress.dataThreads > 0
                    ? estimatedDataBytes(progress.nodes, progress.output, progress.dataThreads)
                    : estimatedRunBytes(progress.nodes, progress.output));
    std::snprintf(line, sizeof line, "out of memory while %s: %zu nodes, the run needs about %s",
                  progress.phase, progress.nodes, needText);
  }
  return line;
}

}  // namespace hv
