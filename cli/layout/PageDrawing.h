#ifndef HALVANE_CLI_PAGEDRAWING_H
#define HALVANE_CLI_PAGEDRAWING_H

#include <cstddef>
#include <optional>

#include "layout/Drawing.h"
#include "layout/LayoutRun.h"
#include "layout/PictureFolding.h"
#include "shape/TreeShaping.h"

namespace hv {

/// The nodes of a level of the tree that a thread takes at least, in the
/// walks that make the drawings below: a level at a time, each level in
/// parts on several threads (the usable cores, threadsFor). Each node's
/// values come of its parent's or its children's alone, in drawing order,
/// so any parts give the doubles and numbers of one walk.
constexpr std::size_t LEVEL_PART_NODES = std::size_t(1) << 14;

/// The drawing that the page writer (writeHtml) reads, made straight from the
/// shaped tree without a layout run: the page lays itself out in the browser,
/// so the outlines and label paths of the layout would only be thrown away.
///
/// It holds what a run of the layout on `tree` with `settings` would give the
/// page, value for value: the names, parents, root and groups' members taken
/// over from `tree`; each node's weight, the input's reported weight where
/// there is one and otherwise the subtree weight as the layout's weight pass
/// adds it up (leaves raised to MIN_LEAF_WEIGHT, children added in drawing
/// order from 0); the graph's node of each node as the host's graph numbers
/// them (depth first from the root, children in drawing order), which sets
/// the page's order; and the rings the run would use. It has no graph, no
/// view properties, no depths and no branches, so it serves the page and
/// nothing else. The branch hues and the byte unit are the caller's to add.
/// \pre `tree` is a rooted tree as shapeTree gives it. Time O(n), on several
/// threads (`partNodes`: see LEVEL_PART_NODES); memory 8 bytes a node for the
/// walks besides the result, which takes the tree's names, parents and groups
/// (the rest of `tree` is freed before the result's weights are reported);
/// no recursion.
Drawing pageDrawing(ShapedTree&& tree, const LayoutSettings& settings,
                    std::size_t partNodes = LEVEL_PART_NODES);

/// The drawing that the data writers (writeJson, writeTsv, writeCsv) read,
/// made straight from the shaped tree without a layout run: the names,
/// parents, depths, branches and groups' members of `tree`; each node's
/// weight as pageDrawing gives it; and each node's sector from the rules
/// (fillSectors over the subtree weights that the layout's weight pass adds
/// up), the doubles the layout outlines. It has no graph and no view
/// properties: the writers compute each node's outline, label path, label
/// heights and box from its sector with the layout's own sector kernel, bit
/// for bit the values a run would store. The hints and the byte unit are the
/// caller's to add. \pre `tree` is a rooted tree as shapeTree gives it. Time
/// O(n), on several threads (`partNodes`: see LEVEL_PART_NODES); memory 84
/// bytes a node for the result besides the names, and 8 for the walks; no
/// recursion.
Drawing dataDrawing(ShapedTree&& tree, const LayoutSettings& settings,
                    std::size_t partNodes = LEVEL_PART_NODES);

/// What the data are written from: their drawing (dataDrawing) and the tree
/// on which the layout checks it (checkTreeOf).
struct DataFromTree {
  Drawing drawing;
  ShapedTree check;
};

/// The data's drawing and check tree of `tree`, made from one set of walks,
/// when foldedRunRefusesAlike(tree, settings) holds: `tree` is then taken
/// (left empty). Otherwise nothing, with `tree` as it was. \pre as
/// dataDrawing. Time O(n), on several threads.
std::optional<DataFromTree> dataFromTree(ShapedTree& tree, const LayoutSettings& settings,
                                         std::size_t partNodes = LEVEL_PART_NODES);

/// The tree on which the layout checks `tree` for the data (dataDrawing): its
/// root, named as in `tree`, with one leaf weighing the root's subtree weight
/// as the layout adds it up. The layout refuses it exactly when it refuses
/// `tree`, provided foldedRunRefusesAlike(tree) holds and `tree` is a rooted
/// tree: its rings, down to any depth of `tree`, are then far from what the
/// layout refuses, and its total weight, the layout's only other test, is
/// the same double. O(n) for the total.
ShapedTree checkTreeOf(const ShapedTree& tree);

/// Whether the layout of the tree folded for a picture (foldForPicture)
/// refuses exactly what the layout of all of `tree` refuses, so that the page
/// may be checked and its hidden sectors counted on the folded tree alone.
/// The one refusal that depends on more than the tree's shape and weights is
/// the ring schedule's, which looks as deep as the tree goes: a folded tree is
/// shallower. This is false when any ring down to the tree's depth would be
/// nearer than a wide margin to what the layout refuses (a ring not wider than
/// 0, or one ending beyond a quarter of the largest float), or when the ring
/// settings themselves are refused. Time O(n), on several threads
/// (`partNodes`: see LEVEL_PART_NODES); memory 4 bytes a node.
bool foldedRunRefusesAlike(const ShapedTree& tree, const LayoutSettings& settings,
                           std::size_t partNodes = LEVEL_PART_NODES);

/// What the page is written from: its drawing (pageDrawing) and its first
/// view's folded tree (foldForPicture, not cut deep), which the layout checks
/// and whose leaving out the page's note counts.
struct PageFromTree {
  FoldedTree firstView;
  Drawing page;
};

/// The page of `tree` for a first view of `pictureSize`, when the layout of
/// that first view refuses what the layout of all of `tree` does
/// (foldedRunRefusesAlike) and the page written from the tree takes less
/// memory (pageFromTreeSavesMemory): `tree` is then taken (left empty).
/// Otherwise nothing, with `tree` as it was: the run lays out all of it.
/// The folding, the check and the page's drawing share one walk of the tree
/// and its sums. \pre as pageDrawing. Time O(n), on several threads
/// (`partNodes`: see LEVEL_PART_NODES); memory as foldForPicture, then as
/// pageDrawing.
std::optional<PageFromTree> pageFromTree(ShapedTree& tree, const LayoutSettings& settings,
                                         double pictureSize,
                                         std::size_t partNodes = LEVEL_PART_NODES);

/// Whether writing the page from the tree of `nodes` nodes, with the layout
/// run only on the `laidOutNodes` nodes of its first view, takes less memory
/// than laying out the whole tree. The page's arrays (pageDrawing) and the
/// tree's folded copy, held beside that layout, cost about what the layout of
/// one node in ten costs, so the first view has to leave out more than a
/// quarter of the nodes. O(1).
bool pageFromTreeSavesMemory(std::size_t nodes, std::size_t laidOutNodes);

}  // namespace hv

#endif  // HALVANE_CLI_PAGEDRAWING_H
