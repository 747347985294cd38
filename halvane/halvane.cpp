#include "halvane.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "halvane/SectorKernel.h"
#include "rules/LayoutRules.h"
#include "rules/NodeSectors.h"
#include "rules/RingSchedule.h"
#include "velmora/CoordVectorProperty.h"
#include "velmora/DataSet.h"
#include "velmora/DoubleProperty.h"
#include "velmora/DoubleVectorProperty.h"
#include "velmora/Graph.h"
#include "velmora/IntegerProperty.h"
#include "velmora/LayoutProperty.h"
#include "velmora/Plugin.h"
#include "velmora/PluginLister.h"
#include "velmora/Prefetch.h"
#include "velmora/SizeProperty.h"
#include "velmora/TreeTest.h"
#include "velmora/Vector.h"

double DEFAULT_RADIUS_INCR = halvane::MODULE_RING_WIDTH;
double raidusSpace = halvane::MODULE_RING_GAP;

namespace {

using halvane::FIRST_RING_RADIUS;
using halvane::FULL_TURN_END;
using halvane::FULL_TURN_START;
using halvane::MIN_LEAF_WEIGHT;
using halvane::POLYGON_SHAPE;
// How many nodes ahead of the one at hand a walk asks for the memory it will
// touch: enough to cover a trip to main memory.
constexpr size_t PREFETCH_AHEAD = 12;

const char* const NOT_A_TREE = "The graph is not a tree";
const char* const NO_GRAPH = "There is no graph to lay out";
const char* const WEIGHT_NOT_FINITE = "The total weight of the tree is not finite";

const char* const POLYGONS = halvane::POLYGONS_PROPERTY;
const char* const LABEL_PATHS = halvane::LABEL_PATHS_PROPERTY;
const char* const LABEL_HEIGHTS = halvane::LABEL_HEIGHTS_PROPERTY;
const char* const LAYOUT = halvane::LAYOUT_PROPERTY;
const char* const SIZE = halvane::SIZE_PROPERTY;
const char* const SHAPE = halvane::SHAPE_PROPERTY;
const char* const WEIGHTS = halvane::WEIGHTS_PROPERTY;

// The help frame of a parameter, with its rows and help sentence.
std::string parameterHelp(const std::string& type, const std::string& values,
                          const std::string& defaultValue, const std::string& sentence) {
  std::string html =
      "<!DOCTYPE html><html><head><style type=\"text/css\">"
      ".body { font-family: \"Segoe UI\", Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", "
      "\"Bitstream Vera Sans\", \"Trebuchet MS\", Verdana, \"Verdana Ref\", sans-serif; }"
      "    "
      ".paramtable { width: 100%; border: 0px; border-bottom: 1px solid #C9C9C9; padding: 5px; }"
      "    "
      ".help { font-style: italic; font-size: 90%; }"
      "</style></head><body>"
      "<table border=\"0\" class=\"paramtable\">";
  html += "<tr><td><b>type</b><td>" + type + "</td></tr>";
  html += "<tr><td><b>values</b><td>" + values + "</td></tr>";
  html += "<tr><td><b>default</b><td>" + defaultValue + "</td></tr>";
  html += "</table>";
  html += "<p class=\"help\">" + sentence + "</p>";
  html += "</body></html>";
  return html;
}

// The text of a refused run when the graph's `name` is not a `className`.
std::string wrongClass(const std::string& name, const std::string& className) {
  return "The property \"" + name + "\" is not of the class " + className;
}

// Why the ring settings cannot make a layout, or empty when they can. A ring
// must have a finite width greater than 0: a width of 0 gives rings without
// area, a negative one turns a ring inside out (and its area negative, so the
// next ring's width is the square root of a negative number). A gap may be 0,
// rings that touch, but not negative, where a ring would overlap the one
// inside it.
std::string ringSettingsRefusal() {
  const auto describe = [](const char* setting, double value, const char* wanted) {
    std::ostringstream text;
    text << "The setting " << setting << " is " << value << ", not " << wanted;
    return text.str();
  };
  if (!(std::isfinite(DEFAULT_RADIUS_INCR) && DEFAULT_RADIUS_INCR > 0))
    return describe("DEFAULT_RADIUS_INCR", DEFAULT_RADIUS_INCR,
                    "a ring width: a finite number greater than 0");
  if (!(std::isfinite(raidusSpace) && raidusSpace >= 0))
    return describe("raidusSpace", raidusSpace, "a gap between rings: a finite number, 0 or more");
  return std::string();
}

// Whether `property` is exactly of the framework's class P, so that storing
// with the non-virtual move does what the virtual setter would, and that its
// stores can be reordered when nobody watches. A host class derived from P
// may replace setNodeValue, and then must see every store, in order.
template <typename P>
bool isExactly(const P& property) {
  return typeid(property) == typeid(P);
}

// Whether the graph itself holds a property `name` that is not a P.
template <typename P>
bool localOfOtherClass(vlm::Graph* graph, const std::string& name) {
  return graph->hasLocalProperty(name) &&
         dynamic_cast<P*>(graph->getLocalProperty(name)) == nullptr;
}

// The children of n, in the host's order.
void appendChildren(const vlm::Graph* tree, vlm::node n, std::vector<vlm::node>& out) {
  std::unique_ptr<vlm::Iterator<vlm::node>> it(tree->childNodes(n));
  while (it->hasNext()) out.push_back(it->next());
}

// One sector still to be laid out.
struct SectorTask {
  vlm::node n;
  double alpha1, alpha2, radius, radiusIncr;
  // The node's breadth-first place, when the layout follows a walked tree.
  size_t index;
};

// A node of the weight pass whose children are being summed; its children are
// children[begin, end) of the pass's child list, those before `next` done.
struct WeightFrame {
  vlm::node n;
  size_t begin, next, end;
  double sum;
};

// The same over a walked tree: the node at breadth-first place `place`, whose
// children are at the places [next, end) still to do.
struct WalkedFrame {
  unsigned int place, next, end;
  double sum;
};

// Where a node's bounding box puts it, worked out while its polygon is made:
// the position and the size that the bounding-box pass stores.
struct NodeBox {
  vlm::Coord position;
  vlm::Size size;
  bool known = false;
};

// The boxes of one run, by node. Node ids of a graph are dense up to a few
// times its node count; ids beyond that, as in a small subgraph of a big
// graph, go to a hash map.
class NodeBoxes {
 public:
  // Room is made for `nodes` ids, the graph's node count, with the first box
  // kept.
  NodeBoxes(unsigned int nodes, unsigned int denseIds)
      : denseIds(denseIds), room(std::min(nodes, denseIds)) {}

  // Offers the properties that a box may be stored into as soon as it is
  // known, instead of being kept for the last pass: only for a run where
  // nobody can tell in which order, and between which other stores, the
  // positions, sizes and shapes are stored (see placeAtOnce), and only
  // properties of the framework's classes themselves.
  void offer(vlm::LayoutProperty* layout, vlm::SizeProperty* size, vlm::IntegerProperty* shape) {
    offered = BoxProperties{layout, size, shape};
  }

  // From now on a box goes straight to the offered properties, when some
  // were offered: for a layout whose vector stores nobody can see either.
  void placeAtOnce() { atOnce = offered.layout != nullptr; }

  // Whether every box went straight to the properties (none was kept).
  bool placed() const { return atOnce; }

  void put(vlm::node n, const float lo[3], const float hi[3]) {
    NodeBox at;
    NodeBox* box = &at;
    if (atOnce) {
      // Kept nowhere.
    } else if (n.id < denseIds) {
      if (dense.capacity() == 0) dense.reserve(room);
      if (n.id >= dense.size()) dense.resize(std::max<size_t>(n.id + 1, 2 * dense.size()));
      box = &dense[n.id];
    } else {
      box = &sparse[n.id];
    }
    float centre[3], extent[2];
    halvane::kernel::boxOf(lo, hi, centre, extent);
    box->position = vlm::Coord(centre[0], centre[1], centre[2]);
    box->size = vlm::Size(extent[0], extent[1], 1.0f);
    box->known = true;
    if (atOnce) {
      // The offered properties are of the framework's classes themselves, so
      // the non-virtual store does what the virtual one would.
      offered.layout->takeNodeValue(n, vlm::Coord(box->position));
      offered.size->takeNodeValue(n, vlm::Size(box->size));
      offered.shape->takeNodeValue(n, int(POLYGON_SHAPE));
    }
  }

  void prefetch(vlm::node n) const {
    if (n.id < dense.size()) vlm::detail::prefetchLine(&dense[n.id]);
  }

  const NodeBox* find(vlm::node n) const {
    if (n.id < dense.size()) return dense[n.id].known ? &dense[n.id] : nullptr;
    const auto it = sparse.find(n.id);
    return it == sparse.end() ? nullptr : &it->second;
  }

 private:
  struct BoxProperties {
    vlm::LayoutProperty* layout;
    vlm::SizeProperty* size;
    vlm::IntegerProperty* shape;
  };

  unsigned int denseIds;
  unsigned int room;
  BoxProperties offered{nullptr, nullptr, nullptr};
  bool atOnce = false;
  std::vector<NodeBox> dense;
  std::unordered_map<unsigned int, NodeBox> sparse;
};

// The sector of one node: its angles and its ring.
using SectorSpan = halvane::NodeSector;
using halvane::Ring;

// The ring of the children of a sector on the ring (radius, radiusIncr): one
// gap further out, of the same area or the default width. The globals are
// read here, at the moment of use.
Ring childRing(double radius, double radiusIncr, bool equalSurface) {
  return halvane::childRing(Ring{radius, radiusIncr}, equalSurface, DEFAULT_RADIUS_INCR,
                            raidusSpace);
}

// The number of rings below the root's in a walked tree: its depth. The
// places of one depth follow each other, and their children are the next
// depth's.
unsigned int depthOf(const vlm::BreadthFirstTree& tree) {
  unsigned int depth = 0;
  for (unsigned int begin = 0, end = 1; tree.firstChild[begin] < tree.firstChild[end]; ++depth) {
    const unsigned int nextBegin = tree.firstChild[begin];
    end = tree.firstChild[end];
    begin = nextBegin;
  }
  return depth;
}

// Why the rings of a tree `depth` rings deep cannot be drawn with the current
// settings, or empty when they can: every ring must have a finite width
// greater than 0, and the outermost must end where a float still holds the
// sum of two coordinates (the bounding boxes and radial labels add two
// points). Settings that pass ringSettingsRefusal can still fail here when
// they are so large that the rings outgrow floats or their areas doubles.
// Time O(depth).
std::string ringScheduleRefusal(unsigned int depth, bool equalSurface) {
  constexpr double LARGEST_RADIUS = std::numeric_limits<float>::max() / 2;
  Ring ring = halvane::firstRing(DEFAULT_RADIUS_INCR);
  for (unsigned int d = 0;; ++d) {
    if (!(ring.radiusIncr > 0 && ring.radius + ring.radiusIncr <= LARGEST_RADIUS)) {
      std::ostringstream text;
      text << "The rings do not fit: with DEFAULT_RADIUS_INCR " << DEFAULT_RADIUS_INCR
           << " and raidusSpace " << raidusSpace << ", ring " << d << " would start at radius "
           << ring.radius << " and be " << ring.radiusIncr << " wide";
      return text.str();
    }
    if (d == depth) return std::string();
    ring = childRing(ring.radius, ring.radiusIncr, equalSurface);
  }
}

// The tree of a run as the tree test walked it, breadth first, so that the
// two passes walk it again without asking the host: besides the walk itself,
// by breadth-first place, each node's weight after the weight pass, and the
// places in depth-first preorder, the order in which both passes visit the
// nodes (and so the order of their stores).
struct WalkedTree {
  vlm::BreadthFirstTree tree;
  std::vector<double> weight;
  std::vector<unsigned int> preorder;

  vlm::node nodeAt(unsigned int place) const { return tree.nodes[place]; }
  // The node that a pass visits `ahead` visits after its k-th, or none.
  const vlm::node* later(size_t k, size_t ahead) const {
    return k + ahead < preorder.size() ? &tree.nodes[preorder[k + ahead]] : nullptr;
  }
};

// The places of `walked` in depth-first preorder, children in the host's order.
void orderDepthFirst(WalkedTree& walked);

// updateSize over a walked tree: the same values, written in the same order,
// also kept in walked.weight.
void weighWalkedTree(WalkedTree& walked, vlm::DoubleProperty* sizes);

// updateSize, asking the host for the children.
void weighTree(vlm::Graph* tree, vlm::node n, vlm::DoubleProperty* sizes);

// The sector layout of halvaneLayout; with `boxes`, also each node's
// bounding box; with `walked`, the tree and weights come from there instead
// of from the host, and when nobody watches the three vector properties the
// stores go in id order (see layoutInIdOrder). Returns the polygon property
// written, or null when one of the three properties could not be had.
vlm::CoordVectorProperty* layoutSectors(vlm::Graph* tree, vlm::node n, double alpha1, double alpha2,
                                        double radius, double radiusIncr, bool equalSurface,
                                        vlm::DoubleProperty* sizes, const WalkedTree* walked,
                                        NodeBoxes* boxes);

// The sector layout of a walked tree whose node ids run up to `highestId`,
// with the same values, stored in id order (each node's label path, label
// heights and polygon, then its box). Stores in id order keep the value
// containers in their dense mode and fill them front to back; stores in the
// layout's depth-first order scatter over the ids. For a run whose three
// vector properties are of the framework's own classes and watched by nobody,
// so that the order of their stores cannot be seen.
void layoutInIdOrder(const WalkedTree& walked, unsigned int highestId, const SectorSpan& root,
                     bool equalSurface, vlm::CoordVectorProperty* labelPath,
                     vlm::DoubleVectorProperty* labelPathSze, vlm::CoordVectorProperty* polygons,
                     NodeBoxes* boxes);

}  // namespace

// ---------------------------------------------------------------------------
// Plugin object

Halvane::Halvane(const vlm::PluginContext* context) : vlm::Algorithm(context) {
  addInParameter<vlm::DoubleProperty>(
      "leafsize",
      parameterHelp("DoubleProperty", "the weight of each leaf (at least 0.00001)", "none",
                    "The weight of a leaf sets its share of its parent's angle; a node's sector "
                    "spans an angle proportional to the weights of the leaves below it. Without "
                    "it the graph's \"size\" property is used."),
      "none", false);
  addInParameter<bool>("Real surface", "", "true", false);
}

Halvane::~Halvane() = default;

std::string Halvane::name() const {
  return "HalVane";
}
std::string Halvane::group() const {
  return "Tree";
}
std::string Halvane::author() const {
  return "Velmora Team";
}
std::string Halvane::date() const {
  return "07/01/2011";
}
std::string Halvane::info() const {
  return "Alpha";
}
std::string Halvane::release() const {
  return "0.1";
}
std::string Halvane::velmoraRelease() const {
  return "4.1";
}

std::string Halvane::refusal(vlm::BreadthFirstTree* walk) const {
  if (graph == nullptr) return NO_GRAPH;
  std::string settings = ringSettingsRefusal();
  if (!settings.empty()) return settings;
  if (!(walk != nullptr ? vlm::TreeTest::isTree(graph, *walk) : vlm::TreeTest::isTree(graph)))
    return NOT_A_TREE;
  // The weights come from "size" only when "leafsize" gives none.
  vlm::DoubleProperty* leafsize = nullptr;
  if (dataSet == nullptr || !dataSet->get("leafsize", leafsize) || leafsize == nullptr) {
    if (graph->hasProperty(WEIGHTS) &&
        dynamic_cast<vlm::DoubleProperty*>(graph->getProperty(WEIGHTS)) == nullptr)
      return wrongClass(WEIGHTS, "vlm::DoubleProperty");
  }
  if (localOfOtherClass<vlm::CoordVectorProperty>(graph, POLYGONS))
    return wrongClass(POLYGONS, "vlm::CoordVectorProperty");
  if (localOfOtherClass<vlm::LayoutProperty>(graph, LAYOUT))
    return wrongClass(LAYOUT, "vlm::LayoutProperty");
  if (localOfOtherClass<vlm::SizeProperty>(graph, SIZE))
    return wrongClass(SIZE, "vlm::SizeProperty");
  if (localOfOtherClass<vlm::IntegerProperty>(graph, SHAPE))
    return wrongClass(SHAPE, "vlm::IntegerProperty");
  if (localOfOtherClass<vlm::CoordVectorProperty>(graph, LABEL_PATHS))
    return wrongClass(LABEL_PATHS, "vlm::CoordVectorProperty");
  if (localOfOtherClass<vlm::DoubleVectorProperty>(graph, LABEL_HEIGHTS))
    return wrongClass(LABEL_HEIGHTS, "vlm::DoubleVectorProperty");
  return std::string();
}

bool Halvane::check(std::string& erreurMsg) {
  erreurMsg = refusal();
  return erreurMsg.empty();
}

bool Halvane::run() {
  // Nothing is touched until the graph and the properties it holds are known
  // to fit. The tree test's walk serves both passes.
  WalkedTree walked;
  const std::string why = refusal(&walked.tree);
  if (!why.empty()) {
    std::cout << why << std::endl;
    return false;
  }

  // Rings that a float can hold, all of them wider than nothing, or nothing
  // is written.
  bool equalSurface = true;
  if (dataSet != nullptr) dataSet->get("Real surface", equalSurface);
  const std::string rings = ringScheduleRefusal(depthOf(walked.tree), equalSurface);
  if (!rings.empty()) {
    std::cout << rings << std::endl;
    return false;
  }

  // Parameters.
  _sizeMetric = nullptr;
  if (dataSet != nullptr) dataSet->get("leafsize", _sizeMetric);
  if (_sizeMetric == nullptr) _sizeMetric = graph->getProperty<vlm::DoubleProperty>(WEIGHTS);

  // Weights: subtree sums, refused before any output when they overflow.
  // The walk starts at the root, the one node without a parent.
  const vlm::node start = walked.nodeAt(0);
  orderDepthFirst(walked);
  weighWalkedTree(walked, _sizeMetric);
  if (!std::isfinite(_sizeMetric->getNodeValue(start))) {
    std::cout << WEIGHT_NOT_FINITE << std::endl;
    return false;
  }

  // Output properties, on the graph itself; the label ones are fetched again
  // by the sector layout.
  vlm::CoordVectorProperty* polygons = graph->getLocalProperty<vlm::CoordVectorProperty>(POLYGONS);
  vlm::LayoutProperty* layout = graph->getLocalProperty<vlm::LayoutProperty>(LAYOUT);
  vlm::SizeProperty* size = graph->getLocalProperty<vlm::SizeProperty>(SIZE);
  vlm::IntegerProperty* shape = graph->getLocalProperty<vlm::IntegerProperty>(SHAPE);
  graph->getLocalProperty<vlm::CoordVectorProperty>(LABEL_PATHS);
  graph->getLocalProperty<vlm::DoubleVectorProperty>(LABEL_HEIGHTS);

  // Rings: polygons, label paths and label heights of every node, and their
  // boxes: stored with them when nobody can tell (six unwatched properties of
  // the framework's own classes), else kept for the last pass.
  NodeBoxes boxes(graph->numberOfNodes(), 4 * graph->numberOfNodes() + 64);
  if (!layout->hasObservers() && !size->hasObservers() && !shape->hasObservers() &&
      isExactly(*layout) && isExactly(*size) && isExactly(*shape) && isExactly(*polygons) &&
      isExactly(*graph->getLocalProperty<vlm::CoordVectorProperty>(LABEL_PATHS)) &&
      isExactly(*graph->getLocalProperty<vlm::DoubleVectorProperty>(LABEL_HEIGHTS)))
    boxes.offer(layout, size, shape);
  const bool boxed =
      layoutSectors(graph, start, FULL_TURN_START, FULL_TURN_END, FIRST_RING_RADIUS,
                    DEFAULT_RADIUS_INCR, equalSurface, _sizeMetric, &walked, &boxes) == polygons;

  // Edges: no bends.
  layout->setAllEdgeValue(std::vector<vlm::Coord>());

  // Bounding boxes: each node's position and size from its polygon, unless
  // the rings stored them already.
  if (boxed && boxes.placed()) return true;
  std::unique_ptr<vlm::Iterator<vlm::node>> it(graph->allNodes());
  while (it->hasNext()) {
    const vlm::node n = it->next();
    const NodeBox* box = boxed ? boxes.find(n) : nullptr;
    if (box != nullptr) {
      layout->setNodeValue(n, box->position);
      size->setNodeValue(n, box->size);
      shape->setNodeValue(n, POLYGON_SHAPE);
      continue;
    }
    const std::vector<vlm::Coord>& poly = polygons->getNodeValue(n);
    if (poly.empty()) continue;
    float lo[3], hi[3];
    halvane::kernel::pointBounds(&poly[0][0], static_cast<unsigned int>(poly.size()), lo, hi);
    float centre[3], extent[2];
    halvane::kernel::boxOf(lo, hi, centre, extent);
    layout->setNodeValue(n, vlm::Coord(centre[0], centre[1], centre[2]));
    size->setNodeValue(n, vlm::Size(extent[0], extent[1], 1.0f));
    shape->setNodeValue(n, POLYGON_SHAPE);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Registration

HalvaneFactory::HalvaneFactory() {
  vlm::PluginLister::registerPlugin(this);
}

vlm::Plugin* HalvaneFactory::createPluginObject(vlm::PluginContext* context) {
  return new Halvane(context);
}

HalvaneFactory HalvaneFactoryInitializer;

// ---------------------------------------------------------------------------
// Layout functions

void updateSize(vlm::Graph* tree, vlm::node n, vlm::DoubleProperty* sizes) {
  weighTree(tree, n, sizes);
}

namespace {

// A leaf's weight, raised in `sizes` to the smallest one when it is less (or
// not a number).
double leafWeightOf(vlm::node leaf, vlm::DoubleProperty* sizes) {
  const double weight = sizes->getNodeValue(leaf);
  if (weight >= MIN_LEAF_WEIGHT) return weight;
  sizes->setNodeValue(leaf, MIN_LEAF_WEIGHT);
  return MIN_LEAF_WEIGHT;
}

void weighTree(vlm::Graph* tree, vlm::node n, vlm::DoubleProperty* sizes) {
  std::vector<vlm::node> children;
  std::vector<WeightFrame> stack;
  // A leaf is finished at once and gives its weight; an inner node is pushed.
  auto enter = [&](vlm::node v, double& leafWeight) {
    if (tree->childCount(v) == 0) {
      leafWeight = leafWeightOf(v, sizes);
      return true;
    }
    const size_t begin = children.size();
    appendChildren(tree, v, children);
    stack.push_back(WeightFrame{v, begin, begin, children.size(), 0.0});
    return false;
  };

  double weight = 0.0;
  if (enter(n, weight)) return;
  while (!stack.empty()) {
    WeightFrame& top = stack.back();
    if (top.next < top.end) {
      const vlm::node child = children[top.next++];
      if (enter(child, weight)) stack.back().sum += weight;
      continue;
    }
    const WeightFrame done = top;
    stack.pop_back();
    sizes->setNodeValue(done.n, done.sum);
    children.resize(done.begin);
    if (!stack.empty()) stack.back().sum += done.sum;
  }
}

void orderDepthFirst(WalkedTree& walked) {
  const vlm::BreadthFirstTree& tree = walked.tree;
  std::vector<unsigned int>& order = walked.preorder;
  order.clear();
  order.reserve(tree.nodes.size());
  // Each node's children are pushed last first, so that they come out in order.
  std::vector<unsigned int> stack{0};
  while (!stack.empty()) {
    const unsigned int place = stack.back();
    stack.pop_back();
    order.push_back(place);
    for (unsigned int c = tree.firstChild[place + 1]; c > tree.firstChild[place];)
      stack.push_back(--c);
  }
}

void weighWalkedTree(WalkedTree& walked, vlm::DoubleProperty* sizes) {
  const vlm::BreadthFirstTree& tree = walked.tree;
  walked.weight.assign(tree.nodes.size(), 0.0);
  std::vector<WalkedFrame> stack;
  // The nodes are entered in preorder: the k-th entered is preorder[k], so the
  // weights of those a few entries later can be fetched meanwhile.
  size_t entered = 0;
  auto enter = [&](unsigned int place, double& leafWeight) {
    if (const vlm::node* later = walked.later(entered++, PREFETCH_AHEAD))
      sizes->prefetchNodeValue(*later);
    if (tree.childCount(place) == 0) {
      const vlm::node v = tree.nodes[place];
      leafWeight = leafWeightOf(v, sizes);
      walked.weight[place] = leafWeight;
      return true;
    }
    stack.push_back(WalkedFrame{place, tree.firstChild[place], tree.firstChild[place + 1], 0.0});
    return false;
  };

  double weight = 0.0;
  if (enter(0, weight)) return;
  while (!stack.empty()) {
    WalkedFrame& top = stack.back();
    if (top.next < top.end) {
      if (enter(top.next++, weight)) stack.back().sum += weight;
      continue;
    }
    const WalkedFrame done = top;
    stack.pop_back();
    sizes->setNodeValue(tree.nodes[done.place], done.sum);
    walked.weight[done.place] = done.sum;
    if (!stack.empty()) stack.back().sum += done.sum;
  }
}

}  // namespace

void halvaneLayout(vlm::Graph* tree, vlm::node n, double alpha1, double alpha2, double radius,
                   double radiusIncr, bool equalSurface, vlm::DoubleProperty* sizes) {
  layoutSectors(tree, n, alpha1, alpha2, radius, radiusIncr, equalSurface, sizes, nullptr, nullptr);
}

namespace {

// The kernel's points are three floats each, the layout of a vlm::Coord.
static_assert(std::is_trivially_copyable<vlm::Coord>::value &&
                  sizeof(vlm::Coord) == 3 * sizeof(float),
              "a Coord is three floats");

// Stores v as n's value in `property`: moved in when the property is of the
// framework's class itself, through the virtual setter otherwise.
template <typename P>
inline __attribute__((always_inline)) void storeValue(P* property, bool exact, vlm::node n,
                                                      typename P::NodeValue&& v) {
  if (exact)
    property->takeNodeValue(n, std::move(v));
  else
    property->setNodeValue(n, v);
}

// Where the sectors of a run go: the three vector properties, and the boxes
// (none without `boxes`).
class SectorOutputs {
 public:
  SectorOutputs(vlm::CoordVectorProperty* labelPath, vlm::DoubleVectorProperty* labelPathSze,
                vlm::CoordVectorProperty* polygons, NodeBoxes* boxes)
      : labelPath(labelPath),
        labelPathSze(labelPathSze),
        polygons(polygons),
        boxes(boxes),
        exactLabelPath(isExactly(*labelPath)),
        exactLabelPathSze(isExactly(*labelPathSze)),
        exactPolygons(isExactly(*polygons)) {
    makeRoomForNextPolygon();
  }

  // Computes n's sector and stores its label path, label heights and polygon,
  // then puts its box.
  void store(vlm::node n, const SectorSpan& s) {
    // This node's polygon goes into the room made one node ago, and the room
    // for the next one is made now, so that its memory comes into the cache
    // while this sector is computed.
    std::vector<vlm::Coord> polygon = std::move(nextPolygon);
    makeRoomForNextPolygon();
    // The kernel writes the points' x and y straight into the polygon; their
    // z stays the 0 that the room was made with.
    halvane::kernel::computeSectorInto(s.alpha1, s.alpha2, s.radius, s.radiusIncr, &polygon[0][0],
                                       sector);
    // Most sectors are narrow and have the radial label: its few points are
    // copied in a size the compiler knows, without a call.
    if (sector.labelPoints == halvane::RADIAL_LABEL_POINTS)
      storeLabel<halvane::RADIAL_LABEL_POINTS>(n);
    else
      storeLabel<halvane::ARC_LABEL_POINTS>(n);
    storeValue(polygons, exactPolygons, n, std::move(polygon));
    if (boxes != nullptr) boxes->put(n, sector.polygonMin, sector.polygonMax);
  }

 private:
  vlm::CoordVectorProperty* labelPath;
  vlm::DoubleVectorProperty* labelPathSze;
  vlm::CoordVectorProperty* polygons;
  NodeBoxes* boxes;
  // Whether each property is of the framework's class itself (asked once).
  bool exactLabelPath, exactLabelPathSze, exactPolygons;
  // The kernel's buffers serve the whole run. Each node's polygon is
  // written by the kernel into the vector that its property takes over, its
  // label path and heights are copied once, into vectors of their exact size.
  halvane::kernel::SectorBuffers sector;
  // A polygon of the exact size, all (0, 0, 0), whose points the next node's
  // overwrite. A
  // polygon is most of what a node stores, and memory that the process got
  // back from earlier values is rarely still in the cache, so writing it
  // then would wait for memory line by line; made one node ahead, its
  // memory is in the cache when the points come.
  std::vector<vlm::Coord> nextPolygon;

  // Stores n's label path and label heights, of COUNT points.
  template <unsigned int COUNT>
  void storeLabel(vlm::node n) {
    // A Coord is three floats and trivially copyable: the kernel's floats are
    // its bytes.
    std::vector<vlm::Coord> path(COUNT);
    std::memcpy(static_cast<void*>(path.data()), sector.labelPath, COUNT * sizeof(vlm::Coord));
    storeValue(labelPath, exactLabelPath, n, std::move(path));
    storeValue(labelPathSze, exactLabelPathSze, n,
               std::vector<double>(sector.labelHeights, sector.labelHeights + COUNT));
  }

  void makeRoomForNextPolygon() {
    nextPolygon = std::vector<vlm::Coord>(halvane::kernel::POLYGON_POINTS);
  }
};

vlm::CoordVectorProperty* layoutSectors(vlm::Graph* tree, vlm::node n, double alpha1, double alpha2,
                                        double radius, double radiusIncr, bool equalSurface,
                                        vlm::DoubleProperty* sizes, const WalkedTree* walked,
                                        NodeBoxes* boxes) {
  // Looked up once: nothing in the run can change what the names stand for.
  vlm::CoordVectorProperty* polygons = tree->getProperty<vlm::CoordVectorProperty>(POLYGONS);
  vlm::CoordVectorProperty* labelPath = tree->getProperty<vlm::CoordVectorProperty>(LABEL_PATHS);
  vlm::DoubleVectorProperty* labelPathSze =
      tree->getProperty<vlm::DoubleVectorProperty>(LABEL_HEIGHTS);
  if (polygons == nullptr || labelPath == nullptr || labelPathSze == nullptr) return nullptr;

  // Unwatched, of the framework's own classes (a host's class may see the
  // order of its stores), with ids no sparser than NodeBoxes takes densely,
  // the stores go in id order.
  if (walked != nullptr && !polygons->hasObservers() && !labelPath->hasObservers() &&
      !labelPathSze->hasObservers() && isExactly(*polygons) && isExactly(*labelPath) &&
      isExactly(*labelPathSze)) {
    unsigned int highestId = 0;
    for (const vlm::node v : walked->tree.nodes) highestId = std::max(highestId, v.id);
    if (highestId < 4 * walked->tree.nodes.size() + 64) {
      if (boxes != nullptr) boxes->placeAtOnce();
      layoutInIdOrder(*walked, highestId, SectorSpan{alpha1, alpha2, radius, radiusIncr},
                      equalSurface, labelPath, labelPathSze, polygons, boxes);
      return polygons;
    }
  }

  SectorOutputs outputs(labelPath, labelPathSze, polygons, boxes);
  // The children of the node at hand and their weights.
  std::vector<vlm::node> children;
  std::vector<size_t> childIndex;
  std::vector<double> childWeight;
  // Depth first, children in the host's order: each node's children are
  // pushed last first. With a walked tree, `index` is the breadth-first place.
  std::vector<SectorTask> pending{SectorTask{n, alpha1, alpha2, radius, radiusIncr, 0}};
  // How many nodes are done, with a walked tree.
  size_t done = 0;
  while (!pending.empty()) {
    const SectorTask task = pending.back();
    pending.pop_back();

    // The nodes come in preorder, so with a walked tree the places of the
    // values stored a few nodes later can be fetched from memory meanwhile.
    const vlm::node* later = walked != nullptr ? walked->later(done++, PREFETCH_AHEAD) : nullptr;
    if (later != nullptr) {
      labelPath->prefetchNodeValue(*later);
      labelPathSze->prefetchNodeValue(*later);
      polygons->prefetchNodeValue(*later);
      if (boxes != nullptr) boxes->prefetch(*later);
    }

    outputs.store(task.n, SectorSpan{task.alpha1, task.alpha2, task.radius, task.radiusIncr});

    children.clear();
    childIndex.clear();
    childWeight.clear();
    double curS;
    if (walked != nullptr) {
      const vlm::BreadthFirstTree& walk = walked->tree;
      for (unsigned int c = walk.firstChild[task.index]; c < walk.firstChild[task.index + 1]; ++c) {
        children.push_back(walk.nodes[c]);
        childIndex.push_back(c);
        childWeight.push_back(walked->weight[c]);
      }
      curS = walked->weight[task.index];
    } else {
      appendChildren(tree, task.n, children);
      if (children.empty()) continue;
      curS = sizes->getNodeValue(task.n);
      for (vlm::node child : children) {
        childIndex.push_back(0);
        childWeight.push_back(sizes->getNodeValue(child));
      }
    }
    if (children.empty()) continue;

    // Each child's share of the angle; neighbours share their boundary
    // exactly. The children are pushed last first.
    const size_t base = pending.size();
    const size_t count = children.size();
    pending.resize(base + count);
    halvane::shareSector(
        SectorSpan{task.alpha1, task.alpha2, task.radius, task.radiusIncr}, curS,
        childRing(task.radius, task.radiusIncr, equalSurface), count,
        [&](size_t i) { return childWeight[i]; },
        [&](size_t i, const SectorSpan& s) {
          pending[base + count - 1 - i] =
              SectorTask{children[i], s.alpha1, s.alpha2, s.radius, s.radiusIncr, childIndex[i]};
        });
  }
  return polygons;
}

void layoutInIdOrder(const WalkedTree& walked, unsigned int highestId, const SectorSpan& root,
                     bool equalSurface, vlm::CoordVectorProperty* labelPath,
                     vlm::DoubleVectorProperty* labelPathSze, vlm::CoordVectorProperty* polygons,
                     NodeBoxes* boxes) {
  const vlm::BreadthFirstTree& walk = walked.tree;
  const size_t count = walk.nodes.size();

  // Every node's sector, by breadth-first place: a node shares its angle out
  // among its children when it is reached, and a parent comes before its
  // children. The same operations in the same order as the depth-first
  // layout, so the same doubles.
  const std::vector<SectorSpan> spans = halvane::placeSectors(
      walk.firstChild, walked.weight, root, equalSurface, DEFAULT_RADIUS_INCR, raidusSpace);

  // The place of every id of the tree; the graph's other ids have none.
  constexpr unsigned int NOWHERE = UINT_MAX;
  std::vector<unsigned int> placeOf(size_t(highestId) + 1, NOWHERE);
  for (size_t place = 0; place < count; ++place)
    placeOf[walk.nodes[place].id] = static_cast<unsigned int>(place);

  SectorOutputs outputs(labelPath, labelPathSze, polygons, boxes);
  for (size_t id = 0; id < placeOf.size(); ++id) {
    // The sectors are read in the order of the ids, scattered over the
    // places: the one a few ids on is fetched meanwhile.
    if (id + PREFETCH_AHEAD < placeOf.size() && placeOf[id + PREFETCH_AHEAD] != NOWHERE)
      vlm::detail::prefetchLine(&spans[placeOf[id + PREFETCH_AHEAD]]);
    if (placeOf[id] == NOWHERE) continue;
    outputs.store(vlm::node(static_cast<unsigned int>(id)), spans[placeOf[id]]);
  }
}

}  // namespace

double circleArea(double radius) {
  return halvane::circleArea(radius);
}

double computeRadiusIncr(double currentStartRadius, double radiusIncr, double nexStartRadius) {
  return halvane::equalAreaWidth(currentStartRadius, radiusIncr, nexStartRadius);
}
