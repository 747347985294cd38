#ifndef HALVANE_CLI_PICTUREFOLDING_H
#define HALVANE_CLI_PICTUREFOLDING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Pages.h"
#include "layout/HiddenSectors.h"
#include "layout/LayoutRun.h"
#include "layout/SceneHints.h"
#include "rules/NodeSectors.h"
#include "rules/RingSchedule.h"
#include "shape/TreeShaping.h"

namespace hv {

/// A sector of the full layout that the folded tree leaves out but that
/// could bound the picture: the picture's frame rests on the outline point
/// farthest from the centre, so it is put back, with its exact values, once
/// the folded tree is laid out. It is itself too small to see (see
/// foldForPicture), so it is never drawn.
struct HiddenSector {
  std::uint32_t node = 0;          // in the shaped tree that was folded
  std::uint32_t keptAncestor = 0;  // its nearest ancestor in the folded tree
  std::uint32_t depth = 0;
  double weight = 0;    // its subtree weight, as the layout adds it up
  double reported = 0;  // the weight to report: the input's sum, or `weight`
  double alpha1 = 0, alpha2 = 0, radius = 0, radiusIncr = 0;
  std::string name;
};

/// A tree folded for a picture, and what the picture still needs of the rest.
struct FoldedTree {
  ShapedTree tree;  // the nodes the picture may show, and a leaf for each folded subtree
  std::vector<std::uint32_t> numbers;  // node k of `tree` is node numbers[k] of the shaped tree
  std::vector<HiddenSector> hidden;
  std::uint32_t removed = 0;          // nodes of the shaped tree that are not in `tree`
  std::vector<std::uint32_t> leaves;  // nodes of `tree` whose children were folded away
  std::uint32_t treeLevels = 0;       // the levels of the shaped tree, its root's included
  std::uint32_t shownLevels = 0;      // the levels kept of a tree too deep; 0: all of them
  std::uint32_t cut = 0;              // nodes below the levels kept
  // By node of `tree`: its sector and subtree weight in the full layout, as
  // the layout adds them up. A kept node whose hidden siblings or descendants
  // were left out is laid out on fewer weights and takes these back.
  std::vector<halvane::NodeSector> sectors;
  std::vector<double> weights;
  // The kept nodes whose children too small to see were left out of `tree`,
  // with what those weigh (for the count of what the picture hides).
  std::vector<LeftOut> leftOut;
  // With more children of the root than the legend lists: what it needs of
  // those left out, and for each child of the root in `tree`, its index
  // among the root's children of the shaped tree (its branch there, which
  // picks its hue), then that of each sector put back below a child left
  // out. Both empty when the root keeps every child.
  LegendRest legendRest;
  std::vector<std::uint32_t> branches;
  // What the folding did not keep of a tree it consumed (its names, mostly),
  // left for the caller to free when it suits: freeing a big tree takes a
  // while, which the layout of `tree` can cover (freeSpentWhile).
  ShapedTree spent;
};

/// Runs `work` while another core frees `folded.spent`, and returns once
/// both are done; rethrows what `work` threw. `work` runs on this thread.
void freeSpentWhile(FoldedTree& folded, const std::function<void()>& work);

/// How many points roundedCirclePoints makes side by side.
constexpr std::size_t CIRCLE_BLOCK = 8;

/// The points radius[j] (cos t, sin t), for j below CIRCLE_BLOCK and t
/// an angle within `angleSlack` of angle[j], each coordinate rounded once
/// to float from the product of the radius and the C library's cosine or
/// sine of t, as the layout stores an outline's points: x[j] and y[j] are
/// those floats, bit for bit, for every such t, unless bit j of the result
/// is set. Series that the compiler works on side by side give them; the
/// points left in doubt, very few, lie too near the middle between two
/// floats to be told from those series. O(CIRCLE_BLOCK).
unsigned roundedCirclePoints(const double* radius, const double* angle, double angleSlack, float* x,
                             float* y);

/// The outermost ring of a picture that frames its rings and nothing else
/// must be at least this wide, in pixels, to be told apart from its gaps.
constexpr double LEGIBLE_RING_WIDTH = 1.0;

/// How many of `rings` (the root's first) a square picture `pictureSize`
/// across can hold with its outermost ring LEGIBLE_RING_WIDTH wide or more,
/// framed on them: at least the root's. O(rings).
std::uint32_t legibleLevels(const std::vector<halvane::Ring>& rings, double pictureSize);

/// Folds away what a square picture of `pictureSize` units cannot show, so
/// that the layout only works on what can be drawn, and every drawn sector
/// and the frame stay what the full layout of `tree` gives, bit for bit.
///
/// A subtree is folded when no sector in it can reach MIN_VISIBLE_SECTOR on
/// any picture of that size (cli/Visibility.h): its widest possible arc is its
/// angle at the outermost ring any of its nodes reaches, its thickest ring the
/// widest of its rings, and the scale is at most `pictureSize` over the least
/// the layout can reach from its centre (a picture fits at least that radius
/// into its width). A node whose children all fold becomes a leaf; otherwise
/// its folded children are left out of the tree (but the root's own parts
/// and, of the root's other children, the LEGEND_ROWS - 1 heaviest by
/// reported weight, which the legend lists, stay as leaves if need be; of
/// the rest the legend gets their count and summed weight), and every kept node whose sector or
/// weight that changes takes its full layout's values back when the drawing is completed. With
/// `cutDeep`, a tree deeper than legibleLevels is drawn down to those levels only: every node on
/// the last of them becomes a leaf of its subtree's weight, and the picture is framed on them. Such
/// a leaf weighs what the layout's weight pass gives its subtree: leaves raised to MIN_LEAF_WEIGHT,
/// children added in drawing order. The root is never folded. Of the sectors folded away, the one
/// whose outline's last point lies farthest from the centre, if it could frame the picture (the
/// frame rests on the farthest such point), comes back in `hidden`. \pre `tree` is a rooted tree as
/// shapeTree gives it; `settings` are those of the layout run. Time O(n): a sine and a cosine for
/// each sector folded away on the outermost ring, and for the few that may reach farthest along an
/// axis; memory about 35 bytes per node besides the result; no recursion.
/// A level of the tree wider than a few ten thousand places is walked, added
/// up and shared out in parts on the cores this process may use, and so are
/// the places of a big tree when the reach and the sectors put back are
/// looked for; nothing is added in another order for it, and the result is
/// the same on any number of cores.
FoldedTree foldForPicture(const ShapedTree& tree, const LayoutSettings& settings,
                          double pictureSize, bool cutDeep = false);

/// The same, consuming `tree`: what the folding no longer reads of it is
/// freed as the folding goes (its links and leaf weights once the nodes are
/// walked, before the angles are made), and what the folded tree keeps of it
/// is moved; the rest goes to the result's `spent`, and `tree` is left
/// empty. When nothing is folded, the result's tree is `tree` as it was.
/// Memory at most about 16 bytes per node more than `tree` held.
FoldedTree foldForPicture(ShapedTree&& tree, const LayoutSettings& settings, double pictureSize,
                          bool cutDeep = false);

/// The walk of a tree from its root that the folding works on: every node
/// at a place, the root at place 0, then level by level each level's nodes'
/// children, parents in the level's order, siblings in drawing order, so
/// that a node's children are at consecutive places.
struct TreeWalk {
  UnsetVector<std::uint32_t> order;  // place -> node
  UnsetVector<std::uint32_t> first;  // the children of place q: places first[q] .. first[q + 1]
  // By place: a leaf's weight as the tree gives it; once `summed`, an inner
  // node's subtree weight as the layout's weight pass adds it up (its leaves
  // raised to MIN_LEAF_WEIGHT, children in drawing order, from 0).
  UnsetVector<double> weight;
  std::vector<std::size_t> levelStart;  // the first place of each level, then the end
  // Once `summed`: by place, the nodes of its subtree, its own included.
  std::unique_ptr<std::uint32_t[]> nodes;
  bool summed = false;

  /// The levels of the tree, its root's included; 0 for no walk.
  std::size_t levels() const { return levelStart.empty() ? 0 : levelStart.size() - 1; }
};

/// The folding's walk of `tree` (nothing for a tree without its root), on
/// several cores for a wide level; the same places on any number of them.
/// \pre `tree` is a rooted tree as shapeTree gives it. Time O(n); memory 16
/// bytes a node; no recursion.
TreeWalk walkTree(const ShapedTree& tree);

/// foldForPicture(tree, settings, pictureSize) on the places of `walk`, made
/// by walkTree(tree), which it leaves summed (with the subtree weights and
/// node counts) for the caller's work of its own, unless the tree is given
/// back whole before the sums (an empty picture). Memory 4 bytes a node
/// more, for the counts.
FoldedTree foldForPicture(const ShapedTree& tree, const LayoutSettings& settings,
                          double pictureSize, TreeWalk& walk);

/// Renumbers `hints`, made for the shaped tree, for the completed drawing of
/// `folded`: its nodes, then the sectors put back. O(n).
void foldSceneHints(const FoldedTree& folded, SceneHints& hints);

/// What `folded` lost, for countHiddenSectors on its completed drawing. O(n).
FoldedAway foldedAwayOf(const FoldedTree& folded);

/// Completes the drawing of a laid-out folded tree (`laidOut`, made from
/// `folded.tree`) into the picture of the whole: its nodes take their numbers
/// in the whole tree; each whose sector differs from the full
/// layout's (`folded.sectors`) takes that sector's view values and its
/// weight; and each of `folded.hidden` becomes a node of the graph and
/// of the drawing, below its kept ancestor, with the view values the full
/// layout gives it (the layout's own sector computation, for both). False with a message
/// when the drawing lacks its view properties. O(nodes of the folded tree), a sector computed per
/// node changed or put back.
bool completeFoldedDrawing(const FoldedTree& folded, LaidOutTree& laidOut, std::string& error);

}  // namespace hv

#endif  // HALVANE_CLI_PICTUREFOLDING_H
