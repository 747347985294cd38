#include "command/Host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#include <velmora/PluginLister.h>

#include "command/HostOptions.h"
#include "command/MemoryBudget.h"
#include "command/RunError.h"
#include "command/UsageChecks.h"
#include "layout/LayoutRun.h"
#include "layout/LayoutStage.h"
#include "read/ReadStage.h"
#include "shape/ShapeStage.h"
#include "write/WriteStage.h"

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

/// What the output makes of the layout. A picture of fixed size shows only
/// what is large enough at that size: the tree is folded to that before the
/// layout. Sectors coloured by a column are not folded: the legend and the
/// scale come from every node's value.
LayoutUse layoutUseOf(const HostOptions& options) {
  switch (options.output.format) {
    case OutputFormat::Json:
    case OutputFormat::Tsv:
    case OutputFormat::Csv:
      return LayoutUse::Data;
    case OutputFormat::Html:
      return LayoutUse::Page;
    case OutputFormat::Svg:
    case OutputFormat::Png:
    case OutputFormat::Pdf:
      break;
  }
  return options.picture.look.colours == ColourScheme::Column ? LayoutUse::Picture
                                                              : LayoutUse::FoldedPicture;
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
  const std::string library = loadLayoutPlugin(pluginFolders(options), error);
  const std::vector<PluginFolder> search = pluginSearch(options);
  for (const auto& d : vlm::PluginLister::availablePlugins()) {
    std::string origin = d.library.empty() ? "" : pluginOrigin(search, d.library);
    std::cout << d.name << "\t" << d.group << "\t" << d.category << "\t" << d.library << "\t"
              << (origin.empty() ? "-" : origin) << "\n";
  }
  std::cout.flush();
  if (library.empty()) throw RunError::failed(error);
  return EXIT_OK;
}

/// The library of the layout plugin, loaded.
std::string layoutPluginLibrary(const HostOptions& options) {
  std::string error;
  std::string library = loadLayoutPlugin(pluginFolders(options), error);
  if (library.empty()) throw RunError::failed(error);
  return library;
}

bool hasAnyValue(const TreeData& tree) {
  for (double w : tree.weights)
    if (!std::isnan(w)) return true;
  return false;
}

/// The command after its options are parsed: read, shape, lay out, write.
/// Each stage takes what the one before gave it and frees what it no longer
/// needs. Throws RunError.
int runStages(const HostOptions& options) {
  if (options.listPlugins) return listPlugins(options);
  checkUsage(options);
  // The plugin first: without it there is no point reading a large tree.
  const std::string plugin = layoutPluginLibrary(options);
  const Notes notes(options.quiet, std::cerr);
  const std::string nameNote = outputNameNote(options.output);
  if (!nameNote.empty()) notes(nameNote);
  RunProgress& progress = runProgress();
  progress.output = runOutputOf(options.output.format);

  TreeData tree = readStage(options.input, options.quiet, notes);
  const std::string source = sourceName(tree, options.input);
  progress.phase = "shaping the tree";
  // An input without a single value is drawn as with --weight none: every
  // leaf counts 1 and the numbers shown are leaf counts, never a 0 not read.
  ShapeRequest shaping = options.shaping;
  shaping.keepIds = layoutUseOf(options) == LayoutUse::Data;
  LayoutSettings layout = options.layout;
  if (!hasAnyValue(tree)) {
    shaping.given.equalWeights = true;
    layout.equalWeights = true;
  }
  refuseNonTree(tree, layout, plugin, source);
  if (options.input.comparePath) {
    progress.phase = "reading the tree to compare against";
    InputOptions old = options.input;
    old.path = *options.input.comparePath;
    old.colourColumn.reset();
    const TreeData before = readStage(old, options.quiet, notes);
    refuseNonTree(before, layout, plugin, sourceName(before, old));
    progress.phase = "comparing the trees";
    tree =
        compareStage(std::move(tree), before, options.shaping, shaping.given.equalWeights, notes);
    progress.phase = "shaping the tree";
  }
  ShapedInput shaped =
      shapeStage(std::move(tree), shaping, options.picture.look.unit, source, notes);
  LaidOut laidOut = layoutStage(std::move(shaped), layout, layoutUseOf(options),
                                options.picture.size, plugin, source, options.quiet);
  writeStage(laidOut.tree.drawing, options.output, options.picture, source, options.quiet);
  if (!laidOut.hiddenNote.empty()) notes(laidOut.hiddenNote);
  // What the page cannot do of what was asked.
  if (options.output.format == OutputFormat::Html && options.picture.look.transparent) {
    notes("--background none is for the pictures (SVG, PNG, PDF); the page keeps its background");
  }
#ifndef HALVANE_HOST_LEAK_CHECKED
  // Freeing a large layout value by value costs a third of the run; the
  // process ends now and its memory goes back at once.
  laidOut.tree.releaseToExit();
#endif
  return EXIT_OK;
}

}  // namespace

namespace {

/// The whole run, each failure reported once, here, as its RunError says.
int runReported(int argc, const char* const* argv) {
  try {
    HostOptions options;
    switch (parseHostOptions(argc, argv, options, std::cout, std::cerr)) {
      case ParseOutcome::ExitOk:
        return EXIT_OK;
      case ParseOutcome::ExitUsage:
        return EXIT_USAGE;
      case ParseOutcome::Run:
        break;
    }
    return runStages(options);
  } catch (const RunError& e) {
    printRunError(std::cerr, e);
    return e.kind() == RunError::Kind::Usage ? EXIT_USAGE : EXIT_FAILED;
  }
}

}  // namespace

int runHost(int argc, const char* const* argv) {
  try {
    return runReported(argc, argv);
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

}  // namespace hv
