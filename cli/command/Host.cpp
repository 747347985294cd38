#include "command/Host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include <velmora/PluginLister.h>

#include "command/HostOptions.h"
#include "command/MemoryBudget.h"
#include "command/Messages.h"
#include "command/PhaseProgress.h"
#include "command/UsageChecks.h"
#include "draw/PictureWriters.h"
#include "draw/SvgWriter.h"
#include "layout/HiddenSectors.h"
#include "layout/LayoutRun.h"
#include "layout/PageDrawing.h"
#include "layout/PictureFolding.h"
#include "layout/SceneHints.h"
#include "read/Readers.h"
#include "shape/TreeShaping.h"
#include "text/NumberFormat.h"
#include "write/DataWriters.h"
#include "write/OutputFile.h"

// Builds with LeakSanitizer free everything, so that the leak check stays meaningful.
#if defined(__SANITIZE_ADDRESS__)
#define HALVANE_HOST_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVANE_HOST_LEAK_CHECKED 1
#endif
#endif

namespace hv {

namespace {

/// What the memory check counts beside the layout for `format`. The page
/// carries the tree, not a scene: its first view needs what SVG does.
RunOutput runOutputOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Json:
    case OutputFormat::Tsv:
      return RunOutput::Text;
    case OutputFormat::Csv:
      return RunOutput::Csv;
    case OutputFormat::Png:
    case OutputFormat::Pdf:
      return RunOutput::Picture;
    case OutputFormat::Svg:
    case OutputFormat::Html:
      break;
  }
  return RunOutput::Layout;
}

int fail(const std::string& message) {
  printMessage(std::cerr, message);
  return EXIT_FAILED;
}

int usage(const std::string& message) {
  printMessage(std::cerr, message);
  std::cerr << "Run with --help for more information.\n";
  return EXIT_USAGE;
}

void note(const HostOptions& options, const std::string& message) {
  if (!options.quiet) printMessage(std::cerr, "note: " + message);
}

bool isPicture(OutputFormat format) {
  return format == OutputFormat::Html || format == OutputFormat::Png || format == OutputFormat::Pdf;
}

bool isFolder(const std::string& path) {
  struct stat info;
  return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// --plugins, then HALVANE_PLUGIN_PATH, then the build tree's or the installed folder.
std::vector<PluginFolder> pluginSearch(const HostOptions& options) {
  return pluginSearchPath(options.pluginFolder, std::getenv("HALVANE_PLUGIN_PATH"));
}

std::vector<std::string> pluginFolders(const HostOptions& options) {
  std::vector<std::string> folders;
  for (const PluginFolder& f : pluginSearch(options)) folders.push_back(f.path);
  return folders;
}

// One line per plugin: its name, group, category, library and where that
// library was found.
int listPlugins(const HostOptions& options) {
  std::string error;
  std::string library = loadLayoutPlugin(pluginFolders(options), error);
  const std::vector<PluginFolder> search = pluginSearch(options);
  for (const auto& d : vlm::PluginLister::availablePlugins()) {
    std::string origin = d.library.empty() ? "" : pluginOrigin(search, d.library);
    std::cout << d.name << "\t" << d.group << "\t" << d.category << "\t" << d.library << "\t"
              << (origin.empty() ? "-" : origin) << "\n";
  }
  std::cout.flush();
  if (library.empty()) return fail(error);
  return EXIT_OK;
}

// Whether the output is a picture of fixed size, which shows only what is
// large enough at that size: the tree is folded to that before the layout.
// Sectors coloured by a column are not folded: the legend and the scale come
// from every node's value.
bool foldsForPicture(const HostOptions& options) {
  const OutputFormat format = options.format;
  const bool byColumn = options.colourBy != "depth" && options.colourBy != "branch";
  return !byColumn && (format == OutputFormat::Svg || format == OutputFormat::Png ||
                       format == OutputFormat::Pdf);
}

// What the pictures show, as the command line says.
PictureOptions pictureOptions(const HostOptions& options, const std::string& source) {
  PictureOptions picture;
  picture.size = options.pictureSize;
  picture.si = options.si;
  picture.title = options.title.empty() ? source : options.title;
  SceneOptions& look = picture.look;
  look.unit.unit = options.unit;
  look.title = options.title;
  look.legend = options.legend;
  look.startAngle = options.startAngle;
  look.counterclockwise = options.counterclockwise;
  look.colours = options.colourBy == "depth"    ? ColourScheme::Depth
                 : options.colourBy == "branch" ? ColourScheme::Branch
                                                : ColourScheme::Column;
  if (look.colours == ColourScheme::Column) look.colourColumn = options.colourBy;
  look.theme = options.theme == "dark" ? Theme::Dark : Theme::Light;
  look.transparent = options.background == "none";
  return picture;
}

bool writeResult(const Drawing& drawing, const HostOptions& options, const std::string& source,
                 std::ostream& out, std::string& error) {
  PhaseProgress progress(!options.quiet, std::string("Writing ") + outputFormatName(options.format),
                         drawing.names.size(), "nodes");
  switch (options.format) {
    case OutputFormat::Svg: {
      SvgSummary summary;
      return writeSvg(drawing, pictureOptions(options, source), out, summary, error);
    }
    case OutputFormat::Json: {
      unsigned fields = JSON_ALL_FIELDS;
      return parseJsonFields(options.fields, fields, error) &&
             writeJson(drawing, out, error, fields, progress.counter());
    }
    case OutputFormat::Tsv:
      return writeTsv(drawing, out, error, progress.counter());
    case OutputFormat::Csv:
      return writeCsv(drawing, out, error, progress.counter());
    case OutputFormat::Html:
    case OutputFormat::Png:
    case OutputFormat::Pdf: {
      PictureOptions picture = pictureOptions(options, source);
      if (options.format == OutputFormat::Html) return writeHtml(drawing, picture, out, error);
      if (options.format == OutputFormat::Png) return writePng(drawing, picture, out, error);
      return writePdf(drawing, picture, out, error);
    }
  }
  return false;
}

/// The meaning of inner values: as given, else as the input says (du's
/// totals), else their own part, said once in a note when there are any.
BranchValues branchValuesFor(const TreeData& tree, const HostOptions& options) {
  if (options.branchValuesGiven) return options.branchValues;
  if (tree.innerValues == TreeData::InnerValues::Totals) return BranchValues::Total;
  if (tree.innerValues == TreeData::InnerValues::Own) return BranchValues::Remainder;
  if (hasInnerValues(tree)) {
    note(options, tree.source +
                      ": values on inner nodes are read as their own part beside their children's "
                      "(--branch-values total reads them as subtree totals)");
  }
  return BranchValues::Remainder;
}

int runHostUnguarded(int argc, const char* const* argv);

}  // namespace

int runHost(int argc, const char* const* argv) {
  try {
    return runHostUnguarded(argc, argv);
  } catch (const std::bad_alloc&) {
    // Everything the run held is freed by now, and the output file's
    // temporary name removed; the line is built without new memory.
    const char* line = outOfMemoryLine();
    std::fputs("halvane: ", stderr);
    std::fputs(line, stderr);
    std::fputs("\n", stderr);
    return EXIT_FAILED;
  }
}

namespace {

int runHostUnguarded(int argc, const char* const* argv) {
  HostOptions options;
  switch (parseHostOptions(argc, argv, options, std::cout, std::cerr)) {
    case ParseOutcome::ExitOk:
      return EXIT_OK;
    case ParseOutcome::ExitUsage:
      return EXIT_USAGE;
    case ParseOutcome::Run:
      break;
  }
  if (options.listPlugins) return listPlugins(options);
  std::string error;
  unsigned jsonFields = JSON_ALL_FIELDS;
  if (!parseJsonFields(options.fields, jsonFields, error)) return usage(error);

  InputFormat inputFormat = InputFormat::Auto;
  if (!parseFormatName(options.inputFormat, inputFormat)) {
    return usage("unknown input format " + options.inputFormat);
  }
  const std::string misuse = usageProblem(options, inputKindOf(options.input, inputFormat));
  if (!misuse.empty()) return usage(misuse);
  if (options.input == "-" && ::isatty(STDIN_FILENO)) {
    return usage("no input: give a file, a folder, or '-' with the tree on standard input");
  }
  if (options.output == "-" && ::isatty(STDOUT_FILENO) &&
      (options.format == OutputFormat::Png || options.format == OutputFormat::Pdf)) {
    return usage(std::string("not writing ") + outputFormatName(options.format) +
                 " to a terminal; give -o FILE");
  }

  // The plugin first: without it there is no point reading a large tree.
  std::string modulePath = loadLayoutPlugin(pluginFolders(options), error);
  if (modulePath.empty()) return fail(error);

  ReadOptions read;
  read.noWeight = options.weightKey == "none";
  if (!read.noWeight) {
    read.weightKey = options.weightKey;
    read.weightKeyGiven = options.weightGiven;
  }
  read.treeIndex = options.treeIndex;
  read.oneFileSystem = options.oneFileSystem;
  read.apparentSize = options.apparentSize;
  read.jobs = options.jobs;
  read.progress = !options.quiet && ::isatty(STDERR_FILENO);
  const bool colourByColumn = options.colourBy != "branch" && options.colourBy != "depth";
  if (colourByColumn) read.extraColumn = options.colourBy;
  read.idColumn = options.idColumn;
  read.parentColumn = options.parentColumn;
  read.nameColumn = options.nameColumn;
  read.delimiter = options.delimiter;
  read.levels = options.levels;
  read.pathColumn = options.pathColumn;
  read.pathSeparator = options.pathSeparator;
  read.unit = options.unit;
  read.maxDepth = options.maxDepth;
  TreeData tree;
  // A file larger than the memory left cannot even be held to be read.
  RunProgress& progress = runProgress();
  progress.output = runOutputOf(options.format);
  struct stat inputInfo;
  if (options.input != "-" && ::stat(options.input.c_str(), &inputInfo) == 0 &&
      S_ISREG(inputInfo.st_mode)) {
    progress.inputBytes = static_cast<std::uint64_t>(inputInfo.st_size);
    const MemoryLeft left = memoryLeft();
    if (progress.inputBytes > left.bytes) {
      return fail(options.input + ": " + readRefusal(progress.inputBytes, left));
    }
  }
  {
    // A folder scan shows a line of its own.
    PhaseProgress reading(
        !options.quiet && inputFormat != InputFormat::Directory && !isFolder(options.input),
        "Reading " + (options.input == "-" ? std::string("standard input") : options.input));
    if (!readInput(options.input, inputFormat, read, tree, error)) return fail(error);
  }
  const std::string source = tree.source.empty() ? options.input : tree.source;
  if (colourByColumn && tree.column.size() != tree.size()) {
    return usage("--color-by " + options.colourBy + ": " + source +
                 " has no columns; colour by branch or depth, or read a CSV, TSV or JSON tree");
  }
  if (tree.unreadable > 0) note(options, source + ": " + unreadableNote(tree));
  for (const std::string& line : tree.notes) note(options, source + ": " + line);
  progress.nodes = tree.size();
  progress.phase = "shaping the tree";

  LayoutSettings settings;
  settings.equalWidth = options.equalWidth;
  settings.equalWeights = read.noWeight;
  settings.setRingWidth = options.ringWidthGiven;
  settings.ringWidth = options.ringWidth;
  settings.setRingGap = options.ringGapGiven;
  settings.ringGap = options.ringGap;

  // A graph that is not a tree goes to the layout as it is, so that the
  // plugin's own check refuses it; the readers explain why.
  std::string diagnosis = diagnoseTree(tree);
  LaidOutTree laidOut;
  std::string refusal;
  if (!diagnosis.empty()) {
    ShapedTree raw = unshapedTree(tree, read.noWeight);
    runLayout(raw, settings, modulePath, laidOut, refusal, error);
    if (refusal.empty()) refusal = "The graph is not a tree";
    return fail(source + ": " + refusal + ": " + diagnosis);
  }

  ShapeOptions shape;
  shape.order = options.sortGiven      ? options.order
                : tree.weightsAreBytes ? ChildOrder::Size
                                       : ChildOrder::Input;
  shape.maxDepth = options.maxDepth;
  shape.groupBelowDegrees = options.groupBelow;
  shape.equalWeights = read.noWeight;
  shape.branchValues = branchValuesFor(tree, options);
  const bool bytes = tree.weightsAreBytes && !read.noWeight;
  // The ids only served the diagnosis; the names move over to the shaped tree
  // unless the groups' notes still need them.
  tree.ids = {};
  ShapedTree shaped;
  const bool shapedWell = options.groupBelow > 0 ? shapeTree(tree, shape, shaped, error)
                                                 : shapeTree(std::move(tree), shape, shaped, error);
  if (!shapedWell) return fail(source + ": " + error);
  tree.lines = {};
  // Weights beyond what a double holds would leave every angle undefined.
  if (!std::isfinite(shaped.totalWeight)) {
    return fail(source + ": the weights add up to more than can be laid out (" +
                std::to_string(shaped.totalWeight) + ")");
  }
  WeightUnit unit;
  unit.bytes = bytes;
  unit.si = options.si;
  unit.unit = options.unit;
  SceneHints hints = sceneHintsOf(tree, shaped, read.noWeight, unit);
  tree = TreeData{};  // the shaped tree holds all that is needed from here on

  // The page lays itself out in the browser and is written from the shaped
  // tree. The layout runs only on what its first view can show, as for a
  // picture: that checks the tree as the layout of all of it would, and
  // counts what the first view leaves out.
  const bool page = options.format == OutputFormat::Html;
  bool pageFromTree = page && foldedRunRefusesAlike(shaped, settings);
  if (page) {
    // The page takes only the branches' hues.
    hints.kind = {};
    hints.note = {};
    hints.colourValue = {};
  }
  // A picture: only what it can show is laid out.
  FoldedTree folded;
  Drawing pageOfTree;
  if (foldsForPicture(options) || pageFromTree) {
    folded = foldForPicture(shaped, settings, options.pictureSize);
    // A first view that shows nearly all of the tree is laid out whole, and
    // the page written from that layout, which then takes less memory.
    pageFromTree = pageFromTree && pageFromTreeSavesMemory(shaped.size(), folded.tree.size());
    if (page && !pageFromTree) {
      folded = FoldedTree{};
      folded.tree = std::move(shaped);
    }
    // What the page carries, before the layout, so that the rest of the
    // shaped tree is freed first.
    if (pageFromTree) pageOfTree = pageDrawing(std::move(shaped), settings);
    shaped = ShapedTree{};
  } else {
    folded.tree = std::move(shaped);
  }
  // The need is known once the nodes to lay out are counted (folding and
  // grouping may have merged many): refuse before the big work.
  const std::uint64_t need = pageFromTree
                                 ? estimatedPageBytes(pageOfTree.names.size(), folded.tree.size())
                                 : estimatedRunBytes(folded.tree.size(), progress.output);
  const MemoryLeft left = memoryLeft();
  if (need > left.bytes) {
    return fail(
        source + ": " +
        memoryRefusal(pageFromTree ? pageOfTree.names.size() : folded.tree.size(), need, left));
  }

  progress.phase = "laying out the tree";
  progress.nodes = folded.tree.size();
  bool laid;
  {
    PhaseProgress layingOut(
        !options.quiet,
        "Laying out " + humanCount(static_cast<double>(folded.tree.size())) + " nodes");
    laid = runLayout(folded.tree, settings, modulePath, laidOut, refusal, error);
  }
  if (!laid) return fail(source + ": " + (refusal.empty() ? error : refusal));
  if (!completeFoldedDrawing(folded, laidOut, error)) return fail(source + ": " + error);
  const FoldedAway foldedAway = foldedAwayOf(folded);
  std::string pageHidden;
  if (pageFromTree) {
    pageHidden =
        hiddenSectorsNote(countHiddenSectors(laidOut.drawing, options.pictureSize, foldedAway),
                          options.pictureSize, true);
    folded = FoldedTree{};
    laidOut = LaidOutTree{};
    laidOut.drawing = std::move(pageOfTree);
    laidOut.drawing.branchHue = std::move(hints.branchHue);
  } else {
    foldSceneHints(folded, hints);
    folded = FoldedTree{};
    applySceneHints(std::move(hints), laidOut.drawing);
  }
  laidOut.drawing.weightsAreBytes = bytes;

  // The result appears only once it is complete.
  progress.phase = "writing the result";
  OutputFile output;
  if (options.output == "-") {
    output.openDescriptor(STDOUT_FILENO, "standard output");
  } else if (!output.open(options.output, error)) {
    return fail(error);
  }
  const std::string& title = options.title.empty() ? source : options.title;
  if (!writeResult(laidOut.drawing, options, title, output.stream(), error)) {
    // A failed stream: the output file knows why.
    if (!output.stream().good() && !output.commit(error)) return fail(error);
    return fail((options.output == "-" ? std::string("standard output") : options.output) + ": " +
                error);
  }
  if (!output.commit(error)) return fail(error);
  if (pageFromTree) {
    if (!pageHidden.empty()) note(options, pageHidden);
  } else if (options.format == OutputFormat::Svg || isPicture(options.format)) {
    const std::string hidden =
        hiddenSectorsNote(countHiddenSectors(laidOut.drawing, options.pictureSize, foldedAway),
                          options.pictureSize, options.format == OutputFormat::Html);
    if (!hidden.empty()) note(options, hidden);
  }
#ifndef HALVANE_HOST_LEAK_CHECKED
  // Freeing a large layout value by value costs a third of the run; the
  // process ends now and its memory goes back at once.
  laidOut.releaseToExit();
#endif
  return EXIT_OK;
}

}  // namespace

}  // namespace hv
