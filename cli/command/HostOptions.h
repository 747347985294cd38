#ifndef HALVANE_CLI_HOSTOPTIONS_H
#define HALVANE_CLI_HOSTOPTIONS_H

#include <ostream>
#include <string>

#include "draw/PictureWriters.h"
#include "layout/LayoutRun.h"
#include "read/ReadStage.h"
#include "shape/ShapeStage.h"
#include "write/WriteStage.h"

namespace hv {

/// Everything the command line says, grouped by the stage that uses it. The
/// parser fills each group in place; a stage takes its group and nothing
/// else.
struct HostOptions {
  InputOptions input;        // what to read and how
  ShapeRequest shaping;      // folding, grouping, order and inner values
  LayoutSettings layout;     // the plugin's rings
  PictureOptions picture;    // what the pictures show (their title as given; empty: none)
  OutputOptions output;      // where to write, in which format
  std::string pluginFolder;  // --plugins; empty: the default folders
  bool listPlugins = false;
  bool depthGiven = false;  // --depth, which only the page takes
  bool quiet = false;       // no notes, no progress lines
};

/// What parsing the command line asks for next.
enum class ParseOutcome {
  Run,       // go on with `options`
  ExitOk,    // help or version was printed on `out`
  ExitUsage  // a usage error was printed on `err`
};

/// Parses the command line, each option once, straight into its group. The
/// output format comes from -T, else from the extension of -o (svg, json,
/// tsv, csv, html/htm, png, pdf), else SVG for standard output; an unknown
/// extension without -T is a usage error, and so is a --fields list naming
/// no JSON field (unless the run only lists the plugins). The parser is the
/// one part of the command that reports on the streams it is given instead of
/// throwing a RunError: help and version are outcomes, not failures.
ParseOutcome parseHostOptions(int argc, const char* const* argv, HostOptions& options,
                              std::ostream& out, std::ostream& err);

}  // namespace hv

#endif  // HALVANE_CLI_HOSTOPTIONS_H
