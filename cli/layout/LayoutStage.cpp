#include "layout/LayoutStage.h"

#include <cstdint>
#include <optional>

#include "command/MemoryBudget.h"
#include "command/PhaseProgress.h"
#include "command/RunError.h"
#include "layout/HiddenSectors.h"
#include "layout/PageDrawing.h"
#include "layout/PictureFolding.h"
#include "read/Readers.h"
#include "text/NumberFormat.h"
#include "write/OutputBuffer.h"

namespace hv {

namespace {

/// What the run lays out: the tree folded to what a picture shows, or all of
/// it; and the page's drawing when the page is written from the tree, or the
/// data's when the data are (`folded` then only checks the tree).
struct RunTree {
  FoldedTree folded;
  std::optional<Drawing> page;
  std::optional<Drawing> data;
};

FoldedTree unfolded(ShapedTree tree) {
  FoldedTree whole;
  whole.tree = std::move(tree);
  return whole;
}

RunTree treeToLayOut(ShapedTree shaped, const LayoutSettings& settings, LayoutUse use,
                     double pictureSize) {
  // The page lays itself out in the browser and is written from the shaped
  // tree. The layout runs only on what its first view can show, as for a
  // picture: that checks the tree as the layout of all of it would, and
  // counts what the first view leaves out.
  const bool page = use == LayoutUse::Page;
  // The data are written from the tree too, each node's values made from
  // its sector as it is written; the layout runs only on a tree that it
  // refuses exactly when it refuses the whole.
  if (use == LayoutUse::Data) {
    if (std::optional<DataFromTree> data = dataFromTree(shaped, settings)) {
      RunTree run;
      run.folded = unfolded(std::move(data->check));
      run.data = std::move(data->drawing);
      return run;
    }
  }
  // A first view that shows nearly all of the tree is laid out whole, and
  // the page written from that layout, which then takes less memory.
  if (page) {
    if (std::optional<PageFromTree> fromTree = pageFromTree(shaped, settings, pictureSize)) {
      return RunTree{std::move(fromTree->firstView), std::move(fromTree->page), std::nullopt};
    }
    return RunTree{unfolded(std::move(shaped)), std::nullopt, std::nullopt};
  }
  if (use != LayoutUse::FoldedPicture) {
    return RunTree{unfolded(std::move(shaped)), std::nullopt, std::nullopt};
  }
  // A picture needs nothing more of the shaped tree than what its folding
  // keeps: the folding frees the rest as it goes.
  FoldedTree folded = foldForPicture(std::move(shaped), settings, pictureSize, true);
  return RunTree{std::move(folded), std::nullopt, std::nullopt};
}

// The need is known once the nodes to lay out are counted (folding and
// grouping may have merged many): refuse before the big work. The writers
// then start no more threads than the memory left holds, each taking address
// space of its own.
void refuseBeyondMemory(const RunTree& run, const std::string& source) {
  const std::size_t laidOut = run.folded.tree.size();
  const std::size_t nodes = run.page   ? run.page->names.size()
                            : run.data ? run.data->names.size()
                                       : laidOut;
  const std::uint64_t need = run.page   ? estimatedPageBytes(nodes, laidOut)
                             : run.data ? estimatedDataBytes(nodes, runProgress().output, 1)
                                        : estimatedRunBytes(laidOut, runProgress().output);
  const MemoryLeft left = memoryLeft();
  if (need > left.bytes) throw RunError::failed(source + ": " + memoryRefusal(nodes, need, left));
  const std::uint64_t room = (left.bytes - need) / WRITER_THREAD_BYTES;
  writers::boundWriterThreads(static_cast<unsigned>(std::min<std::uint64_t>(room, 64)));
}

/// The layout of a folded tree, completed into the picture of the whole.
struct FoldedLayout {
  LaidOutTree laidOut;
  FoldedAway away;  // what the folded tree lost, for countHiddenSectors
};

/// Lays `folded` out and completes its drawing; `hints`, when given, are
/// renumbered for that drawing. The folded tree is freed on return.
// NOLINTNEXTLINE(performance-unnecessary-value-param): taken so that it is freed on return
FoldedLayout layOutFolded(FoldedTree folded, SceneHints* hints, const LayoutSettings& settings,
                          const std::string& modulePath, const std::string& source, bool quiet) {
  RunProgress& progress = runProgress();
  progress.phase = "laying out the tree";
  progress.nodes = folded.tree.size();
  FoldedLayout out;
  std::string refusal, error;
  bool laid;
  {
    PhaseProgress layingOut(
        !quiet, "Laying out " + humanCount(static_cast<double>(folded.tree.size())) + " nodes");
    // What the folding left of the shaped tree is freed meanwhile.
    freeSpentWhile(folded, [&]() {
      laid = runLayout(folded.tree, settings, modulePath, out.laidOut, refusal, error);
    });
  }
  if (!laid) throw RunError::failed(source + ": " + (refusal.empty() ? error : refusal));
  if (!completeFoldedDrawing(folded, out.laidOut, error)) {
    throw RunError::failed(source + ": " + error);
  }
  out.away = foldedAwayOf(folded);
  if (hints != nullptr) foldSceneHints(folded, *hints);
  return out;
}

/// What the page's first view, laid out from `folded`, leaves out. The
/// layout is freed on return.
std::string firstViewNote(FoldedTree folded, const LayoutSettings& settings,
                          const std::string& modulePath, const std::string& source,
                          double pictureSize, bool quiet) {
  const FoldedLayout firstView =
      layOutFolded(std::move(folded), nullptr, settings, modulePath, source, quiet);
  return hiddenSectorsNote(
      countHiddenSectors(firstView.laidOut.drawing, pictureSize, firstView.away), pictureSize,
      true);
}

/// The page takes the branches' hues of the hints, what each node stands
/// for and the values that colour the nodes; the groups' notes are the
/// pictures' alone.
SceneHints pageHints(SceneHints hints) {
  SceneHints page;
  page.branchHue = std::move(hints.branchHue);
  page.kind = std::move(hints.kind);
  page.colourValue = std::move(hints.colourValue);
  page.oldWeight = std::move(hints.oldWeight);
  page.items = std::move(hints.items);
  return page;
}

}  // namespace

void refuseNonTree(const TreeData& tree, const LayoutSettings& settings,
                   const std::string& modulePath, const std::string& source) {
  // A graph that is not a tree goes to the layout as it is, so that the
  // plugin's own check refuses it; the readers explain why.
  const std::string diagnosis = diagnoseTree(tree);
  if (diagnosis.empty()) return;
  const ShapedTree raw = unshapedTree(tree, settings.equalWeights);
  LaidOutTree laidOut;
  std::string refusal, error;
  runLayout(raw, settings, modulePath, laidOut, refusal, error);
  if (refusal.empty()) refusal = "The graph is not a tree";
  throw RunError::failed(source + ": " + refusal + ": " + diagnosis);
}

LaidOut layoutStage(ShapedInput shaped, const LayoutSettings& settings, LayoutUse use,
                    double pictureSize, const std::string& modulePath, const std::string& source,
                    bool quiet) {
  const bool bytes = shaped.weightsAreBytes;
  SceneHints hints =
      use == LayoutUse::Page ? pageHints(std::move(shaped.hints)) : std::move(shaped.hints);
  // Only the data show the input's ids.
  if (use != LayoutUse::Data) hints.inputIds = {};
  RunTree run = treeToLayOut(std::move(shaped.tree), settings, use, pictureSize);
  refuseBeyondMemory(run, source);

  LaidOut out;
  if (run.data) {
    // The layout checks the tree; what it lays out is thrown away, without
    // a progress line of its own.
    layOutFolded(std::move(run.folded), nullptr, settings, modulePath, source, true);
    RunProgress& progress = runProgress();
    progress.nodes = run.data->names.size();
    progress.dataThreads = progress.nodes > 4 * writers::BLOCK_NODES ? writers::writerThreads() : 1;
    out.tree.drawing = std::move(*run.data);
    applySceneHints(std::move(hints), out.tree.drawing);
    out.tree.drawing.weightsAreBytes = bytes;
    return out;
  }
  if (run.page) {
    out.hiddenNote =
        firstViewNote(std::move(run.folded), settings, modulePath, source, pictureSize, quiet);
    out.tree.drawing = std::move(*run.page);
    out.tree.drawing.branchHue = std::move(hints.branchHue);
    out.tree.drawing.kind = std::move(hints.kind);
    out.tree.drawing.colourValue = std::move(hints.colourValue);
    out.tree.drawing.oldWeight = std::move(hints.oldWeight);
    out.tree.drawing.items = std::move(hints.items);
    out.tree.drawing.weightsAreBytes = bytes;
    return out;
  }
  FoldedLayout layout =
      layOutFolded(std::move(run.folded), &hints, settings, modulePath, source, quiet);
  out.tree = std::move(layout.laidOut);
  applySceneHints(std::move(hints), out.tree.drawing);
  out.tree.drawing.weightsAreBytes = bytes;
  if (use != LayoutUse::Data) {
    out.hiddenNote =
        hiddenSectorsNote(countHiddenSectors(out.tree.drawing, pictureSize, layout.away),
                          pictureSize, use == LayoutUse::Page);
  }
  return out;
}

}  // namespace hv
