#ifndef HALVANE_CLI_LAYOUTRUN_H
#define HALVANE_CLI_LAYOUTRUN_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/Drawing.h"
#include "rules/LayoutRules.h"
#include "shape/TreeShaping.h"

namespace vlm {
class DoubleProperty;
class Graph;
}  // namespace vlm

namespace hv {

/// The name under which the layout plugin registers itself.
constexpr const char* LAYOUT_PLUGIN = "HalVane";

/// How the plugin lays the rings out.
struct LayoutSettings {
  bool equalWidth = false;          // rings of equal width instead of equal area
  bool equalWeights = false;        // no "leafsize": the plugin falls back to "size", 1 per leaf
  std::optional<double> ringWidth;  // the module's DEFAULT_RADIUS_INCR, when set
  std::optional<double> ringGap;    // the module's raidusSpace, when set
};

/// The width of the root's ring and the gap between rings of a run.
inline double ringWidthOf(const LayoutSettings& settings) {
  return settings.ringWidth.value_or(halvane::MODULE_RING_WIDTH);
}
inline double ringGapOf(const LayoutSettings& settings) {
  return settings.ringGap.value_or(halvane::MODULE_RING_GAP);
}

/// Loads the plugin libraries of the first folder of `folders` that holds the
/// layout plugin. Returns the path of the library that registered it, or an
/// empty string with one line in `error` (listing the folders tried and the
/// libraries that failed to load).
std::string loadLayoutPlugin(const std::vector<std::string>& folders, std::string& error);

/// The folders where plugins are looked for by default: plugins/ beside the
/// running executable (a build tree), then the installed plugin folder, found
/// from the executable's folder as the install put them (by default
/// ../lib/<multiarch>/halvane or ../lib/halvane), so that an installed tree
/// works wherever it is copied.
std::vector<std::string> defaultPluginFolders();

/// A folder where plugins are looked for, and why.
struct PluginFolder {
  std::string path;
  std::string origin;  // "--plugins", "HALVANE_PLUGIN_PATH", "build tree" or "installed"
};

/// Where the command looks for plugins, in this order: `given` (the folder of
/// --plugins, none when empty), then each folder of `searchPath` (the value of
/// HALVANE_PLUGIN_PATH, folders separated by colons, empty ones skipped; null
/// when unset), then the default folders. O(length of the texts).
std::vector<PluginFolder> pluginSearchPath(const std::string& given, const char* searchPath);

/// The origin of the folder of `folders` that holds `library` (the same file
/// by its real path), or empty when none does.
std::string pluginOrigin(const std::vector<PluginFolder>& folders, const std::string& library);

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
