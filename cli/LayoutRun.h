#ifndef HALVANE_CLI_LAYOUTRUN_H
#define HALVANE_CLI_LAYOUTRUN_H

#include <memory>
#include <string>
#include <vector>

#include "Drawing.h"
#include "TreeShaping.h"

namespace vlm {
class DoubleProperty;
class Graph;
}  // namespace vlm

namespace hv {

/// The name under which the layout plugin registers itself.
constexpr const char* LAYOUT_PLUGIN = "HalVane";

/// How the plugin lays the rings out.
struct LayoutSettings {
  bool equalWidth = false;    // rings of equal width instead of equal area
  bool equalWeights = false;  // no "leafsize": the plugin falls back to "size", 1 per leaf
  bool setRingWidth = false;
  double ringWidth = 10;  // the module's DEFAULT_RADIUS_INCR, when set
  bool setRingGap = false;
  double ringGap = 1;  // the module's raidusSpace, when set
};

/// Loads the plugin libraries of the first folder of `folders` that holds the
/// layout plugin. Returns the path of the library that registered it, or an
/// empty string with one line in `error` (listing the folders tried and the
/// libraries that failed to load).
std::string loadLayoutPlugin(const std::vector<std::string>& folders, std::string& error);

/// The folders where plugins are looked for by default: plugins/ beside the
/// running executable, then ../lib/velmora/plugins for an installed layout.
std::vector<std::string> defaultPluginFolders();

/// A laid-out tree: the graph (owned), its weight property and the drawing
/// over both.
struct LaidOutTree {
  std::unique_ptr<vlm::Graph> graph;
  vlm::DoubleProperty* weights = nullptr;  // subtree weights after the run, owned by the graph
  Drawing drawing;

  LaidOutTree();
  ~LaidOutTree();
  LaidOutTree(LaidOutTree&&) noexcept;
  LaidOutTree& operator=(LaidOutTree&&) noexcept;

  /// Gives up the graph without deleting it, for a process about to end; the
  /// drawing stays usable until then.
  void releaseToExit() { static_cast<void>(graph.release()); }
};

/// Builds the graph of `tree` (node k of the tree is node k of the graph,
/// children in the tree's order), runs the layout plugin on it through the
/// plugin registry and fills the drawing from the six view properties.
/// `modulePath` is the library loadLayoutPlugin returned; the ring width and
/// gap are set in it before the run. When the plugin's check refuses the
/// graph, returns false with its message in `checkMessage` (and `error`
/// empty); any other failure gives false with one line in `error`.
/// Time and memory O(n) plus the layout's.
bool runLayout(const ShapedTree& tree, const LayoutSettings& settings,
               const std::string& modulePath, LaidOutTree& out, std::string& checkMessage,
               std::string& error);

}  // namespace hv

#endif  // HALVANE_CLI_LAYOUTRUN_H
