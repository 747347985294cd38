#ifndef HALVANE_HALVANE_H
#define HALVANE_HALVANE_H

#include <string>

#include "velmora/Algorithm.h"
#include "velmora/FactoryInterface.h"
#include "velmora/Node.h"

namespace vlm {
class DoubleProperty;
class Graph;
class Plugin;
class PluginContext;
struct BreadthFirstTree;
}  // namespace vlm

/// Width of the root ring, and of every ring when rings have equal width.
/// Read at the moment of use; 10.0 unless changed. A run wants a finite number
/// greater than 0 (see Halvane::check).
extern double DEFAULT_RADIUS_INCR;
/// Radial gap between one ring and the next. Read at the moment of use; 1.0
/// unless changed. A run wants a finite number, 0 (rings that touch) or more.
extern double raidusSpace;

/// The "HalVane" layout: a rooted tree drawn as concentric rings of annular
/// sectors around its root. Each node's sector spans an angle proportional to
/// the weight of its subtree, inside its parent's angle, on the ring after its
/// parent's.
///
/// Parameters: "leafsize", the double property of leaf weights (without it the
/// graph's "size"), and "Real surface", rings of equal area (true, the default)
/// or of equal width.
///
/// A run fills, on the graph itself, "viewPolygonCoords" (each node's sector
/// outline), "viewLabelPaths" and "viewLabelPathsSize" (its label path and the
/// label height per path point), "viewLayout" and "viewSize" (the centre and
/// extent of the outline; every edge loses its bends) and "viewShape" (50), and
/// rewrites the weight property with subtree weights.
class Halvane : public vlm::Algorithm {
 public:
  /// `context` is an AlgorithmContext or null; the object keeps its graph,
  /// data set and progress pointers and owns none of them.
  explicit Halvane(const vlm::PluginContext* context);
  ~Halvane() override;

  std::string name() const override;
  std::string group() const override;
  std::string author() const override;
  std::string date() const override;
  std::string info() const override;
  std::string release() const override;
  std::string velmoraRelease() const override;

  /// Lays the graph out. False, with one line on standard output and no value
  /// written, when check() would refuse, or when the tree's rings would not
  /// fit in floats (so large a ring width or gap that the outermost ring ends
  /// beyond half the largest float, or that a ring's width comes out 0 or not
  /// a number; the line names both settings); false, after the weights have
  /// been rewritten but before any output is written, when the total weight
  /// is not finite.
  /// The stores go through the properties' virtual setNodeValue; a property
  /// of the framework's class itself is given each vector without a copy.
  /// An observer of the polygons, the label paths or the label heights sees
  /// their stores node by node in depth-first preorder, children in the host's
  /// order; when none of the three is watched, the stores go in id order (the
  /// same values, cheaper for the value containers). A watcher of the
  /// position, size or shape sees their stores after every polygon and after
  /// the edge bends are cleared, node by node in the graph's order; when none
  /// of the six is watched and all are of the framework's classes, each
  /// node's position, size and shape are stored right after its polygon.
  /// Time O(|V| + |E|) plus the host's property lookups; memory O(|V|) beyond
  /// the stored values (the tree as first walked and each node's sector,
  /// about 60 bytes a node, and each node's box, 28 more, when the boxes wait
  /// for the last pass), no recursion.
  bool run() override;

  /// Whether run() can lay the graph out; `erreurMsg` is always overwritten,
  /// with the empty text when it can. It cannot when there is no graph, when
  /// DEFAULT_RADIUS_INCR is not a finite number greater than 0 or raidusSpace
  /// not a finite number of 0 or more (the message names the setting), when
  /// the graph is not a tree ("The graph is not a tree"), or when a property
  /// that run() would use has another class. A non-finite total weight, and
  /// rings too large for floats, are only found by run().
  bool check(std::string& erreurMsg) override;

 private:
  /// Why run() cannot start on the current graph, or empty when it can; with
  /// `walk`, the tree test leaves its walk of the tree there.
  std::string refusal(vlm::BreadthFirstTree* walk = nullptr) const;

  /// The weight property of the current run, chosen by run(); not owned.
  vlm::DoubleProperty* _sizeMetric = nullptr;
};

/// Makes Halvane objects.
class HalvaneFactory : public vlm::FactoryInterface {
 public:
  /// Registers the new factory with the plugin registry.
  HalvaneFactory();
  ~HalvaneFactory() = default;

  /// A new Halvane made with `context`; the caller owns it.
  vlm::Plugin* createPluginObject(vlm::PluginContext* context) override;
};

/// The library's one factory, registered when the library is loaded and never
/// unregistered.
extern HalvaneFactory HalvaneFactoryInitializer;

/// Turns `sizes` into subtree weights for the subtree rooted at `n`: a leaf
/// keeps its value when it is at least 0.00001 and gets exactly 0.00001
/// otherwise (NaN included); an inner node gets the sum of its children's,
/// added in child order.
/// \pre `sizes` is not null and the subtree is a tree.
/// Time O(subtree size); memory O(depth + pending siblings), no recursion.
void updateSize(vlm::Graph* tree, vlm::node n, vlm::DoubleProperty* sizes);

/// Lays out the subtree rooted at `n` in the angles [alpha1, alpha2] of the
/// ring that starts at `radius` and is `radiusIncr` wide: each node gets its
/// sector outline, label path and label heights in the graph's
/// "viewPolygonCoords", "viewLabelPaths" and "viewLabelPathsSize" (own or
/// inherited, created locally when missing), and its angle is shared among its
/// children, in child order and in proportion to their weights, on the next
/// ring out. That ring starts `raidusSpace` beyond this one and is as large in
/// area (`equalSurface`) or `DEFAULT_RADIUS_INCR` wide. Nothing is written when
/// one of the three names is bound to a property of another class.
/// \pre `sizes` holds positive subtree weights, as updateSize leaves them.
/// Time O(subtree size); memory O(depth + pending siblings), no recursion.
void halvaneLayout(vlm::Graph* tree, vlm::node n, double alpha1, double alpha2, double radius,
                   double radiusIncr, bool equalSurface, vlm::DoubleProperty* sizes);

/// The area of the disc of that radius.
double circleArea(double radius);

/// The width that a ring starting at `nexStartRadius` needs to have the area of
/// the ring from `currentStartRadius` to `currentStartRadius + radiusIncr`.
double computeRadiusIncr(double currentStartRadius, double radiusIncr, double nexStartRadius);

#endif  // HALVANE_HALVANE_H
