#include "command/PhaseProgress.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

TEST(PhaseProgress, LinesTellWhatIsDoneTheRateAndTheTimeLeft) {
  struct Case {
    std::uint64_t done, total;
    double seconds;
    const char* line;
  } cases[] = {
      {0, 0, 3.2, "Writing json: 3 s"},        // nothing known but the time
      {0, 1000000, 1.4, "Writing json: 1 s"},  // nothing done yet
      {250000, 1000000, 2, "Writing json: 250,000 of 1,000,000 nodes, 125,000/s, 6 s left"},
      {1000000, 1000000, 8, "Writing json: 1,000,000 of 1,000,000 nodes, 125,000/s"},
      {1000, 1000000, 10, "Writing json: 1,000 of 1,000,000 nodes, 100/s, 166 min left"},
      {100000, 1000000, 10, "Writing json: 100,000 of 1,000,000 nodes, 10,000/s, 1 min 30 s left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhaseProgress::lineFor("Writing json", c.done, c.total, "nodes", c.seconds), c.line);
  }
}

TEST(PhaseProgress, OffTheTerminalThereIsNothingToReport) {
  // Tests run with standard error captured: no line, no counter to feed.
  PhaseProgress off(false, "Reading");
  EXPECT_EQ(off.counter(), nullptr);
}

}  // namespace
}  // namespace hv
