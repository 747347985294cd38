#ifndef HALVANE_TESTS_CLI_PICTURES_SAMPLEDRAWING_H
#define HALVANE_TESTS_CLI_PICTURES_SAMPLEDRAWING_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "layout/Drawing.h"

namespace vlm {
class Graph;
}

namespace hv {

/// A hierarchy to lay out: parents by index (NO_PARENT for node 0, the root)
/// and a weight for each leaf.
struct SampleTree {
  std::vector<std::string> names;
  std::vector<std::uint32_t> parent;
  std::vector<double> leafWeight;
  bool bytes = false;
};

/// The small tree the picture tests know by heart:
///   sample (100)
///     src (45): core.cpp 20, util.cpp 10, include (15): a.h 7, b.h 8
///     docs (30): guide.md 18, api.md 12
///     "<script>window.__owned = 1</script>" (15)
///     tests (10): t1.cpp 6, t2.cpp 4
SampleTree sampleTree();

/// A directory-like tree of about `nodes` nodes, the same for the same seed.
SampleTree generatedTree(std::uint32_t nodes, std::uint32_t seed);

/// A tree laid out by the "HalVane" plugin, with the drawing every writer reads.
class LaidOutTree {
 public:
  /// Loads the plugin from `pluginDir` (once per process) and runs it on
  /// `tree` with rings of equal area. Null, with a message, when that fails.
  static std::unique_ptr<LaidOutTree> layOut(const SampleTree& tree, const std::string& pluginDir,
                                             std::string& error);
  ~LaidOutTree();
  LaidOutTree(const LaidOutTree&) = delete;
  LaidOutTree& operator=(const LaidOutTree&) = delete;

  Drawing drawing;

 private:
  LaidOutTree() = default;
  vlm::Graph* graph_ = nullptr;
};

/// build/bin/plugins under the build folder the tests run for (the
/// VELMORA_BUILD_DIR variable), or beside the running executable.
std::string pluginDirectory();

}  // namespace hv

#endif  // HALVANE_TESTS_CLI_PICTURES_SAMPLEDRAWING_H
