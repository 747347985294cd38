#include "layout/LayoutRun.h"

#include "layout/DrawingSectors.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <velmora/Algorithm.h>
#include <velmora/CoordVectorProperty.h>
#include <velmora/DataSet.h>
#include <velmora/DoubleProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/Graph.h>
#include <velmora/IntegerProperty.h>
#include <velmora/LayoutProperty.h>
#include <velmora/PluginContext.h>
#include <velmora/PluginLister.h>
#include <velmora/Prefetch.h>
#include <velmora/SizeProperty.h>

namespace hv {

namespace {

bool isFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string executableFolder() {
  std::string path(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", &path[0], path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return ".";
  path.resize(static_cast<std::size_t>(length));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

/// One of the module's exported doubles, set for one run and given back its
/// former value when the run is over, so that a later run in the same process
/// starts from the module's own settings.
class ModuleSetting {
 public:
  ModuleSetting() = default;
  ModuleSetting(const ModuleSetting&) = delete;
  ModuleSetting& operator=(const ModuleSetting&) = delete;
  ~ModuleSetting() {
    if (variable != nullptr) *variable = former;
  }

  /// Finds `symbol` in the already loaded module (RTLD_NOLOAD only finds it)
  /// and sets it to `value`; false with a message when it can't.
  bool set(const std::string& modulePath, const char* symbol, double value, std::string& error) {
    void* module = ::dlopen(modulePath.c_str(), RTLD_NOLOAD | RTLD_NOW);
    if (module == nullptr) {
      error = modulePath + ": the layout library is not loaded";
      return false;
    }
    auto* found = static_cast<double*>(::dlsym(module, symbol));
    // The module stays loaded for the life of the process, so the pointer
    // outlives this handle.
    ::dlclose(module);
    if (found == nullptr) {
      error = modulePath + ": the layout library exports no " + symbol;
      return false;
    }
    variable = found;
    former = *found;
    *found = value;
    return true;
  }

 private:
  double* variable = nullptr;
  double former = 0;
};

template <typename Property>
const Property* viewProperty(const vlm::Graph& graph, const char* name, std::string& error) {
  const auto* property = dynamic_cast<const Property*>(graph.getLocalProperty(name));
  if (property == nullptr && error.empty()) {
    error = std::string("the layout left no property \"") + name + "\"";
  }
  return property;
}

// Fills `graph` with the tree: nodes[k] becomes node k's graph node, and each
// leaf's weight goes into `weights` (a leaf that stands for a folded subtree
// or a group weighs what it stands for, also when every leaf weighs 1),
// inner nodes 0.
// The graph numbers the nodes in the order the layout visits them, depth
// first from the root with children in drawing order, so that the layout
// stores its values in id order, the cheapest for the graph's value
// containers; each edge is added when the walk reaches its head, so that every
// node's edges come in drawing order, the order the layout gives its children.
// Nodes the walk does not reach (a shape the layout will refuse) come after
// the others, with all their links, in the tree's order. Returns false when
// the graph numbers its nodes otherwise than one after the other.
bool buildGraph(const ShapedTree& tree, vlm::Graph& graph, vlm::DoubleProperty& weights,
                std::vector<vlm::node>& nodes) {
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  graph.reserve(n, static_cast<unsigned int>(tree.child.size()));
  for (std::uint32_t i = 0; i < n; ++i) {
    if (graph.addNode().id != i) return false;
  }
  nodes.assign(n, vlm::node());
  std::uint32_t next = 0;
  auto place = [&](std::uint32_t k) {
    nodes[k] = vlm::node(next++);
    const bool leaf = tree.childBegin[k] == tree.childBegin[k + 1];
    weights.setNodeValue(nodes[k], leaf ? tree.leafWeight[k] : 0);
  };

  struct Visit {
    std::uint32_t k;
    vlm::node parent;
  };
  std::vector<Visit> stack;
  if (tree.root < n) stack.push_back(Visit{tree.root, vlm::node()});
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    if (nodes[v.k].isValid()) continue;  // cannot happen: every node has one parent
    place(v.k);
    if (v.parent.isValid()) graph.addEdge(v.parent, nodes[v.k]);
    // Last child first, so that the children come out in order. What the
    // walk reads of a child is asked for now, while its elder siblings'
    // subtrees go first.
    for (std::uint32_t j = tree.childBegin[v.k + 1]; j > tree.childBegin[v.k];) {
      const std::uint32_t c = tree.child[--j];
      if (c >= n) continue;
      vlm::detail::prefetchLine(&nodes[c]);
      vlm::detail::prefetchLine(&tree.childBegin[c]);
      vlm::detail::prefetchLine(&tree.leafWeight[c]);
      stack.push_back(Visit{c, nodes[v.k]});
    }
  }
  if (next == n) return true;
  std::vector<std::uint32_t> unreached;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (nodes[k].isValid()) continue;
    unreached.push_back(k);
    place(k);
  }
  for (std::uint32_t k : unreached) {
    for (std::uint32_t j = tree.childBegin[k]; j < tree.childBegin[k + 1]; ++j) {
      if (tree.child[j] < n) graph.addEdge(nodes[k], nodes[tree.child[j]]);
    }
  }
  return true;
}

}  // namespace

LaidOutTree::LaidOutTree() = default;
LaidOutTree::~LaidOutTree() = default;
LaidOutTree::LaidOutTree(LaidOutTree&&) noexcept = default;
LaidOutTree& LaidOutTree::operator=(LaidOutTree&&) noexcept = default;

// The installed plugin folder, relative to the installed command's folder.
#ifndef HALVANE_PLUGINS_FROM_BIN
#define HALVANE_PLUGINS_FROM_BIN "../lib/halvane"
#endif

std::vector<std::string> defaultPluginFolders() {
  std::string here = executableFolder();
  return {here + "/plugins", here + "/" + HALVANE_PLUGINS_FROM_BIN};
}

std::vector<PluginFolder> pluginSearchPath(const std::string& given, const char* searchPath) {
  std::vector<PluginFolder> folders;
  if (!given.empty()) folders.push_back(PluginFolder{given, "--plugins"});
  if (searchPath != nullptr) {
    const std::string path = searchPath;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      if (end > start) {
        folders.push_back(PluginFolder{path.substr(start, end - start), "HALVANE_PLUGIN_PATH"});
      }
      start = end + 1;
    }
  }
  const std::vector<std::string> defaults = defaultPluginFolders();
  folders.push_back(PluginFolder{defaults[0], "build tree"});
  folders.push_back(PluginFolder{defaults[1], "installed"});
  return folders;
}

std::string pluginOrigin(const std::vector<PluginFolder>& folders, const std::string& library) {
  auto real = [](const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string out = resolved;
    std::free(resolved);
    return out;
  };
  const std::string file = real(library);
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
  for (const PluginFolder& f : folders) {
    if (real(f.path) == folder) return f.origin;
  }
  return "";
}

std::string loadLayoutPlugin(const std::vector<std::string>& folders, std::string& error) {
  std::string tried;
  std::vector<std::string> failures;
  for (const std::string& folder : folders) {
    tried += (tried.empty() ? "" : ", ") + folder;
    if (!isFolder(folder)) continue;
    std::vector<std::string> errors;
    vlm::PluginLister::loadPluginsFromDir(folder, errors);
    failures.insert(failures.end(), errors.begin(), errors.end());
    vlm::PluginLister::PluginDescription description;
    if (vlm::PluginLister::pluginDescription(LAYOUT_PLUGIN, description)) {
      if (!description.library.empty()) return description.library;
      error = std::string("the plugin ") + LAYOUT_PLUGIN + " was not loaded from a library";
      return "";
    }
  }
  error = std::string("the layout plugin ") + LAYOUT_PLUGIN + " was not found (looked in " + tried +
          ")";
  for (const std::string& failure : failures) error += "; " + failure;
  return "";
}

bool runLayout(const ShapedTree& tree, const LayoutSettings& settings,
               const std::string& modulePath, LaidOutTree& out, std::string& checkMessage,
               std::string& error) {
  checkMessage.clear();
  error.clear();
  const std::uint32_t n = static_cast<std::uint32_t>(tree.size());
  if (n == 0) {
    error = "the tree is empty";
    return false;
  }

  // The graph, and the weights: the host's own property as "leafsize", or,
  // for equal leaves, the graph's "size" that the plugin falls back on.
  out.graph.reset(vlm::newGraph());
  vlm::Graph& graph = *out.graph;
  auto* weights =
      new vlm::DoubleProperty(&graph, settings.equalWeights ? halvane::WEIGHTS_PROPERTY : "weight");
  graph.attachLocalProperty(weights->getName(), weights);
  out.weights = weights;
  std::vector<vlm::node> nodes;
  if (!buildGraph(tree, graph, *weights, nodes)) {
    error = "the graph numbers its nodes in an unexpected way";
    return false;
  }
  vlm::DataSet parameters;
  if (!settings.equalWeights) parameters.set<vlm::DoubleProperty*>("leafsize", weights);
  parameters.set<bool>("Real surface", !settings.equalWidth);

  ModuleSetting ringWidth, ringGap;
  if (settings.ringWidth &&
      !ringWidth.set(modulePath, "DEFAULT_RADIUS_INCR", *settings.ringWidth, error)) {
    return false;
  }
  if (settings.ringGap && !ringGap.set(modulePath, "raidusSpace", *settings.ringGap, error)) {
    return false;
  }

  // Check first: the plugin's run would print its refusal on standard
  // output, which may be where the result goes.
  vlm::AlgorithmContext context(&graph, &parameters, nullptr);
  std::unique_ptr<vlm::Plugin> plugin(vlm::PluginLister::getPluginObject(LAYOUT_PLUGIN, &context));
  auto* algorithm = dynamic_cast<vlm::Algorithm*>(plugin.get());
  if (algorithm == nullptr) {
    error = std::string("the plugin ") + LAYOUT_PLUGIN + " is not a layout algorithm";
    return false;
  }
  std::string message;
  if (!algorithm->check(message)) {
    checkMessage = message.empty() ? "the layout refused the graph" : message;
    return false;
  }
  if (!algorithm->run()) {
    error = "the layout failed";
    return false;
  }

  Drawing& d = out.drawing;
  d = Drawing{};
  d.graph = &graph;
  d.graphNodes = std::move(nodes);
  d.polygons = viewProperty<vlm::CoordVectorProperty>(graph, halvane::POLYGONS_PROPERTY, error);
  d.labelPaths =
      viewProperty<vlm::CoordVectorProperty>(graph, halvane::LABEL_PATHS_PROPERTY, error);
  d.labelSizes =
      viewProperty<vlm::DoubleVectorProperty>(graph, halvane::LABEL_HEIGHTS_PROPERTY, error);
  d.layout = viewProperty<vlm::LayoutProperty>(graph, halvane::LAYOUT_PROPERTY, error);
  d.size = viewProperty<vlm::SizeProperty>(graph, halvane::SIZE_PROPERTY, error);
  d.shape = viewProperty<vlm::IntegerProperty>(graph, halvane::SHAPE_PROPERTY, error);
  if (!error.empty()) return false;

  d.equalSurface = !settings.equalWidth;
  d.ringWidth = ringWidthOf(settings);
  d.ringGap = ringGapOf(settings);
  d.folded = tree.folded;
  d.names = tree.names;
  d.parent = tree.parent;
  d.root = tree.root;
  d.depth.assign(n, 0);
  d.branch.assign(n, Drawing::NO_PARENT);
  d.weight.resize(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    // The layout's weight, unless the input's differs (raised leaves, totals).
    const bool reported = k < tree.reportedWeight.size() && !std::isnan(tree.reportedWeight[k]);
    d.weight[k] = reported ? tree.reportedWeight[k] : weights->getNodeValue(d.nodeOf(k));
  }
  // Depths and branches top-down, without recursion.
  std::vector<std::uint32_t> queue{tree.root};
  queue.reserve(n);
  for (std::size_t q = 0; q < queue.size(); ++q) {
    std::uint32_t p = queue[q];
    for (std::uint32_t j = tree.childBegin[p]; j < tree.childBegin[p + 1]; ++j) {
      std::uint32_t c = tree.child[j];
      d.depth[c] = d.depth[p] + 1;
      d.branch[c] = p == tree.root ? d.branchCount++ : d.branch[p];
      queue.push_back(c);
    }
  }
  fillSectors(
      d, [&](std::uint32_t k) { return weights->getNodeValue(d.nodeOf(k)); }, tree.root,
      tree.childBegin, tree.child);
  return true;
}

}  // namespace hv
