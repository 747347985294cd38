/*
 * Builds trees as parallel arrays and has the HalVane plugin lay them out, giving a Drawing that
 * picture writers can read. A tree goes into a graph with one node per index and one edge per
 * parent link; the plugin runs on that graph, and the Drawing then receives pointers to the
 * resulting properties along with names, depths, branches and weights. Indices tie it all
 * together: node 0 is the root, and a parent must have a lower index than its children, because
 * depths and branches are derived in one forward pass.
 */
#include "SampleDrawing.h"

#include "layout/DrawingSectors.h"

#include <unistd.h>
#include <velmora/Algorithm.h>
#include <velmora/CoordVectorProperty.h>
#include <velmora/DataSet.h>
#include <velmora/DoubleProperty.h>
#include <velmora/DoubleVectorProperty.h>
#include <velmora/Graph.h>
#include <velmora/IntegerProperty.h>
#include <velmora/LayoutProperty.h>
#include <velmora/Plugin.h>
#include <velmora/PluginContext.h>
#include <velmora/PluginLister.h>
#include <velmora/SizeProperty.h>

#include <cstdlib>
#include <random>

namespace hv {

SampleTree sampleTree() {
  SampleTree t;
  // Returns the new node's index for use as a parent, which also guarantees that parents precede
  // their children.
  auto add = [&](std::string name, std::uint32_t parent, double weight) {
    t.names.push_back(std::move(name));
    t.parent.push_back(parent);
    t.leafWeight.push_back(weight);
    return static_cast<std::uint32_t>(t.names.size() - 1);
  };
  std::uint32_t root = add("sample", Drawing::NO_PARENT, 0);
  std::uint32_t src = add("src", root, 0);
  add("core.cpp", src, 20);
  add("util.cpp", src, 10);
  std::uint32_t include = add("include", src, 0);
  add("a.h", include, 7);
  add("b.h", include, 8);
  std::uint32_t docs = add("docs", root, 0);
  add("guide.md", docs, 18);
  add("api.md", docs, 12);
  add("<script>window.__owned = 1</script>", root, 15);
  std::uint32_t tests = add("tests", root, 0);
  add("t1.cpp", tests, 6);
  add("t2.cpp", tests, 4);
  return t;
}

// Adds entries until the count is reached, so the tree has exactly the requested number of nodes,
// or just the root for 0. Folders still waiting in the queue then stay empty with weight 0. The
// draws come from one sequence, so adding or removing one changes the rest of the tree.
SampleTree generatedTree(std::uint32_t nodes, std::uint32_t seed) {
  static const char* const WORDS[] = {"alpha", "atlas",   "beacon", "cedar",  "delta",   "ember",
                                      "fjord", "garnet",  "harbor", "indigo", "juniper", "kelp",
                                      "lumen", "maple",   "nectar", "onyx",   "pebble",  "quartz",
                                      "raven", "saffron", "tundra", "umber",  "violet",  "willow"};
  static const char* const EXTENSIONS[] = {".txt", ".png", ".cpp", ".md", ".json", ".log"};
  std::mt19937 random(seed);
  SampleTree t;
  t.bytes = true;
  t.names.push_back("root");
  t.parent.push_back(Drawing::NO_PARENT);
  t.leafWeight.push_back(0);
  // Folders are filled in the order they were made, each with a handful of
  // entries; about a third of the entries are folders again, fewer deeper down.
  std::vector<std::uint32_t> depth{0};
  std::vector<std::uint32_t> queue{0};
  for (std::size_t next = 0; next < queue.size() && t.names.size() < nodes; ++next) {
    std::uint32_t parent = queue[next];
    // The root gets six entries, other folders 2 to 8 per visit.
    std::uint32_t entries = parent == 0 ? 6 : 2 + random() % 7;
    for (std::uint32_t e = 0; e < entries && t.names.size() < nodes; ++e) {
      // The chance of a folder falls from 40% under depth 1 to 20% under depth 5. The depth test
      // comes first because the subtraction is unsigned and would wrap round beyond depth 9.
      bool folder = parent == 0 || (depth[parent] < 6 && random() % 100 < 45 - 5 * depth[parent]);
      std::string name = WORDS[random() % 24];
      name += folder ? "-" + std::to_string(random() % 90 + 10) : EXTENSIONS[random() % 6];
      auto id = static_cast<std::uint32_t>(t.names.size());
      t.names.push_back(name);
      t.parent.push_back(parent);
      depth.push_back(depth[parent] + 1);
      // File sizes spread over several orders of magnitude, as on real disks.
      double size = std::exp(std::uniform_real_distribution<double>(6, 15)(random));
      t.leafWeight.push_back(folder ? 0 : std::round(size));
      if (folder) queue.push_back(id);
    }
    // Keep filling the last folders when the tree has run out of them.
    if (next + 1 == queue.size() && t.names.size() < nodes) queue.push_back(queue[next / 2]);
  }
  return t;
}

std::string pluginDirectory() {
  if (const char* build = std::getenv("VELMORA_BUILD_DIR")) {
    return std::string(build) + "/bin/plugins";
  }
  char self[4096];
  // readlink does not terminate the text, so the returned length marks its end.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "plugins";
  std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/')) + "/plugins";
}

std::unique_ptr<LaidOutTree> LaidOutTree::layOut(const SampleTree& tree,
                                                 const std::string& pluginDir, std::string& error) {
  // The plugin registry is shared by the process, so a second call finds the plugin already there.
  // The check after loading decides success; load errors are only reported if HalVane is still
  // absent.
  if (!vlm::PluginLister::pluginExists("HalVane")) {
    std::vector<std::string> errors;
    vlm::PluginLister::loadPluginsFromDir(pluginDir, errors);
    if (!vlm::PluginLister::pluginExists("HalVane")) {
      error = "no HalVane plugin in " + pluginDir;
      for (const std::string& e : errors) error += "; " + e;
      return nullptr;
    }
  }
  std::unique_ptr<LaidOutTree> laid(new LaidOutTree());
  vlm::Graph* graph = vlm::newGraph();
  // Handed over at once, so that the early return below frees the graph through the destructor.
  laid->graph_ = graph;
  const std::size_t count = tree.names.size();
  graph->reserve(static_cast<unsigned int>(count), static_cast<unsigned int>(count));
  std::vector<vlm::node> nodes;
  for (std::size_t i = 0; i < count; ++i) nodes.push_back(graph->addNode());
  for (std::size_t i = 0; i < count; ++i) {
    if (tree.parent[i] != Drawing::NO_PARENT) graph->addEdge(nodes[tree.parent[i]], nodes[i]);
  }
  auto* size = graph->getLocalProperty<vlm::DoubleProperty>("size");
  for (std::size_t i = 0; i < count; ++i) size->setNodeValue(nodes[i], tree.leafWeight[i]);

  vlm::DataSet parameters;
  parameters.set<bool>("Real surface", true);
  // The context keeps the addresses of the graph and the parameters, so both are declared before
  // the plugin and outlive it.
  vlm::AlgorithmContext context(graph, &parameters, nullptr);
  std::unique_ptr<vlm::Plugin> plugin(vlm::PluginLister::getPluginObject("HalVane", &context));
  auto* algorithm = dynamic_cast<vlm::Algorithm*>(plugin.get());
  std::string message;
  // The cast also gives null when no plugin object was made. The order matters: run() is reached
  // only after check() has accepted the graph, and only check() can fill the message.
  if (algorithm == nullptr || !algorithm->check(message) || !algorithm->run()) {
    error = "the layout failed: " + message;
    return nullptr;
  }

  Drawing& d = laid->drawing;
  // The drawing points at the graph that this LaidOutTree owns, so it must not be used, even as a
  // copy, after the tree is destroyed.
  d.graph = graph;
  d.polygons = graph->getProperty<vlm::CoordVectorProperty>("viewPolygonCoords");
  d.labelPaths = graph->getProperty<vlm::CoordVectorProperty>("viewLabelPaths");
  d.labelSizes = graph->getProperty<vlm::DoubleVectorProperty>("viewLabelPathsSize");
  d.layout = graph->getProperty<vlm::LayoutProperty>("viewLayout");
  d.size = graph->getProperty<vlm::SizeProperty>("viewSize");
  d.shape = graph->getProperty<vlm::IntegerProperty>("viewShape");
  d.names = tree.names;
  d.parent = tree.parent;
  d.weightsAreBytes = tree.bytes;
  d.root = 0;
  d.depth.assign(count, 0);
  d.branch.assign(count, Drawing::NO_PARENT);
  d.weight.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Read back from the property rather than from the tree, so that a change made by the run
    // reaches the drawing.
    d.weight[i] = size->getNodeValue(nodes[i]);
    // Parents come before their children in these trees.
    std::uint32_t p = tree.parent[i];
    if (p == Drawing::NO_PARENT) continue;
    d.depth[i] = d.depth[p] + 1;
    // Each child of the root opens a new branch and deeper nodes inherit their parent's: in the
    // sample tree a.h gets the number of src, by way of include.
    d.branch[i] = p == 0 ? d.branchCount++ : d.branch[p];
  }
  // The children in the order the edges were added: by number.
  std::vector<std::uint32_t> childBegin(count + 1, 0), child;
  for (std::size_t i = 0; i < count; ++i)
    if (tree.parent[i] != Drawing::NO_PARENT) ++childBegin[tree.parent[i] + 1];
  for (std::size_t i = 0; i < count; ++i) childBegin[i + 1] += childBegin[i];
  child.resize(childBegin[count]);
  // A separate write position per parent, because childBegin itself must stay intact for
  // fillSectors.
  std::vector<std::uint32_t> next(childBegin.begin(), childBegin.end() - 1);
  for (std::size_t i = 0; i < count; ++i)
    if (tree.parent[i] != Drawing::NO_PARENT)
      child[next[tree.parent[i]]++] = static_cast<std::uint32_t>(i);
  fillSectors(
      d, [&](std::uint32_t k) { return size->getNodeValue(nodes[k]); }, 0, childBegin, child);
  return laid;
}

// Sole owner of the graph, which is why copying is disabled: a copy would delete it twice.
LaidOutTree::~LaidOutTree() {
  delete graph_;
}

}  // namespace hv
