/*
 * Runs the command from its arguments to its exit status. runHost parses the options, loads the
 * layout plugin, reads the input into a tree, shapes it, lays it out and hands the drawing to
 * writeResult, which picks the writer for the chosen format. A failing stage leaves its reason in
 * a shared error string or, for a graph the plugin refuses, in a separate one, and runHost turns
 * it into a message on standard error and a failure status. Mistakes in the command line end with
 * a usage status instead, and are looked for before the plugin is loaded or the input is read.
 */
#include "Host.h"

#include <unistd.h>

#include <cmath>
#include <iostream>

#include <velmora/PluginLister.h>

#include "DataWriters.h"
#include "HostOptions.h"
#include "LayoutRun.h"
#include "OutputFile.h"
#include "TreeShaping.h"
#include "readers/Readers.h"
#ifdef HALVANE_HAVE_PICTURES
#include "pictures/PictureWriters.h"
#endif

// Builds with LeakSanitizer free everything, so that the leak check stays meaningful.
#if defined(__SANITIZE_ADDRESS__)
#define HALVANE_HOST_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the sanitizer by a macro, Clang through __has_feature. The test is nested because
// a preprocessor without __has_feature could not parse the call.
#define HALVANE_HOST_LEAK_CHECKED 1
#endif
#endif

namespace hv {

namespace {

int fail(const std::string& message) {
  std::cerr << "halvane: " << message << "\n";
  return EXIT_FAILED;
}

int usage(const std::string& message) {
  std::cerr << "halvane: " << message << "\nRun with --help for more information.\n";
  return EXIT_USAGE;
}

// Called only in builds without the picture writers; the attribute stops the unused warning in the
// others.
[[maybe_unused]] bool isPicture(OutputFormat format) {
  return format == OutputFormat::Html || format == OutputFormat::Png || format == OutputFormat::Pdf;
}

// A folder given by option replaces the default ones; it is not merely tried before them.
std::vector<std::string> pluginFolders(const HostOptions& options) {
  return options.pluginFolder.empty() ? defaultPluginFolders()
                                      : std::vector<std::string>{options.pluginFolder};
}

int listPlugins(const HostOptions& options) {
  std::string error;
  std::string library = loadLayoutPlugin(pluginFolders(options), error);
  for (const auto& d : vlm::PluginLister::availablePlugins()) {
    std::cout << d.name << "\t" << d.group << "\t" << d.category << "\t" << d.library << "\n";
  }
  // What could be listed is printed even when the layout plugin was not found; the flush puts it
  // ahead of the message that fail then sends to standard error.
  std::cout.flush();
  if (library.empty()) return fail(error);
  return EXIT_OK;
}

bool writeResult(const Drawing& drawing, const HostOptions& options, const std::string& title,
                 std::ostream& out, std::string& error) {
  switch (options.format) {
    case OutputFormat::Svg: {
      SvgOptions svg;
      svg.size = options.pictureSize;
      svg.si = options.si;
      svg.title = title;
      SvgSummary summary;
      if (!writeSvg(drawing, svg, out, summary, error)) return false;
      if (summary.culled > 0 && !options.quiet) {
        // The total is rebuilt from both counts: 30 culled and 970 drawn sectors read as "30 of
        // 1000".
        std::cerr << "halvane: note: " << summary.culled << " of "
                  << summary.culled + summary.sectors << " sectors are too small to see at "
                  << options.pictureSize << " px and were left out\n";
      }
      return true;
    }
    case OutputFormat::Json:
      return writeJson(drawing, out, error);
    case OutputFormat::Tsv:
      return writeTsv(drawing, out, error);
    case OutputFormat::Html:
    case OutputFormat::Png:
    case OutputFormat::Pdf: {
#ifdef HALVANE_HAVE_PICTURES
      PictureOptions picture;
      picture.size = options.pictureSize;
      picture.si = options.si;
      picture.title = title;
      if (options.format == OutputFormat::Html) return writeHtml(drawing, picture, out, error);
      if (options.format == OutputFormat::Png) return writePng(drawing, picture, out, error);
      return writePdf(drawing, picture, out, error);
#else
      // In such a build runHost refuses these formats before any work is done; this second guard
      // keeps the switch complete.
      error = std::string(outputFormatName(options.format)) + " output is not built in";
      return false;
#endif
    }
  }
  // Reached only by a value that is none of the enumerators above.
  return false;
}

}  // namespace

int runHost(int argc, const char* const* argv) {
  HostOptions options;
  switch (parseHostOptions(argc, argv, options, std::cout, std::cerr)) {
    case ParseOutcome::ExitOk:
      return EXIT_OK;
    case ParseOutcome::ExitUsage:
      return EXIT_USAGE;
    case ParseOutcome::Run:
      break;
  }
  // Listing needs neither an input nor a valid input format, so it comes before those checks.
  if (options.listPlugins) return listPlugins(options);

  InputFormat inputFormat = InputFormat::Auto;
  if (!parseFormatName(options.inputFormat, inputFormat)) {
    return usage("unknown input format " + options.inputFormat);
  }
#ifndef HALVANE_HAVE_PICTURES
  if (isPicture(options.format)) {
    return usage(std::string(outputFormatName(options.format)) +
                 " output is not built in; use -T svg, json or tsv");
  }
#endif
  if (options.input == "-" && ::isatty(STDIN_FILENO)) {
    return usage("no input: give a file, a folder, or '-' with the tree on standard input");
  }
  // Html is text and may go to a terminal; the two binary formats may not.
  if (options.output == "-" && ::isatty(STDOUT_FILENO) &&
      (options.format == OutputFormat::Png || options.format == OutputFormat::Pdf)) {
    return usage(std::string("not writing ") + outputFormatName(options.format) +
                 " to a terminal; give -o FILE");
  }

  // The plugin first: without it there is no point reading a large tree.
  std::string error;
  std::string modulePath = loadLayoutPlugin(pluginFolders(options), error);
  if (modulePath.empty()) return fail(error);

  ReadOptions read;
  // With the key "none" the reader's default key is left alone, and the same flag later asks both
  // the layout and the shaping for equal weights.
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
  TreeData tree;
  if (!readInput(options.input, inputFormat, read, tree, error)) return fail(error);
  // Messages and the picture's title use the name the reader recorded, or the argument as typed
  // when there is none.
  const std::string source = tree.source.empty() ? options.input : tree.source;
  if (tree.unreadable > 0 && !options.quiet) {
    std::cerr << "halvane: note: " << source << ": " << tree.unreadable
              << " entries could not be read and count as empty\n";
  }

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
    // The result is ignored because this branch fails either way; the call is made for the refusal
    // text, and a fixed sentence stands in if there is none.
    runLayout(raw, settings, modulePath, laidOut, refusal, error);
    if (refusal.empty()) refusal = "The graph is not a tree";
    return fail(source + ": " + refusal + ": " + diagnosis);
  }

  ShapeOptions shape;
  // An order the user asked for wins; otherwise byte weights are sorted by size and other trees
  // keep their input order.
  shape.order = options.sortGiven      ? options.order
                : tree.weightsAreBytes ? ChildOrder::Size
                                       : ChildOrder::Input;
  shape.maxDepth = options.maxDepth;
  shape.groupBelowDegrees = options.groupBelow;
  shape.equalWeights = read.noWeight;
  ShapedTree shaped = shapeTree(tree, shape);
  // Weights beyond what a double holds would leave every angle undefined.
  if (!std::isfinite(shaped.totalWeight)) {
    // Two leaves of 1e308 are enough: each is a finite double, but their sum is infinite.
    return fail(source + ": the weights add up to more than can be laid out (" +
                std::to_string(shaped.totalWeight) + ")");
  }
  // Worked out now because it depends on the tree, which the next statement empties.
  const bool bytes = tree.weightsAreBytes && !read.noWeight;
  tree = TreeData{};  // the shaped tree holds all that is needed from here on

  if (!runLayout(shaped, settings, modulePath, laidOut, refusal, error)) {
    // A refusal by the plugin's check leaves error empty, so the refusal text is used whenever
    // there is one.
    return fail(source + ": " + (refusal.empty() ? error : refusal));
  }
  laidOut.drawing.weightsAreBytes = bytes;

  // The result appears only once it is complete.
  OutputFile output;
  if (options.output == "-") {
    output.openDescriptor(STDOUT_FILENO, "standard output");
  } else if (!output.open(options.output, error)) {
    return fail(error);
  }
  if (!writeResult(laidOut.drawing, options, source, output.stream(), error)) {
    // A failed stream: the output file knows why.
    if (!output.stream().good() && !output.commit(error)) return fail(error);
    // Here the stream is still good, so the writer itself gave up. Its reason is reported under
    // the output's name, and the OutputFile destructor removes the temporary file.
    return fail((options.output == "-" ? std::string("standard output") : options.output) + ": " +
                error);
  }
  // Buffered bytes can still fail to reach the disk here, so success is returned only after this
  // call.
  if (!output.commit(error)) return fail(error);
#ifndef HALVANE_HOST_LEAK_CHECKED
  // Freeing a large layout value by value costs a third of the run; the
  // process ends now and its memory goes back at once.
  laidOut.releaseToExit();
#endif
  return EXIT_OK;
}

}  // namespace hv
