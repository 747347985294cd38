#ifndef HALVANE_CLI_HOSTOPTIONS_H
#define HALVANE_CLI_HOSTOPTIONS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "shape/TreeShaping.h"

namespace hv {

enum class OutputFormat { Svg, Json, Tsv, Html, Png, Pdf, Csv };

/// The word for an output format ("svg", "json", ...).
const char* outputFormatName(OutputFormat format);

/// Everything the command line says.
struct HostOptions {
  std::string input = "-";
  std::string output = "-";
  bool formatGiven = false;
  OutputFormat format = OutputFormat::Svg;
  std::string inputFormat = "auto";
  std::string weightKey = "value";
  bool weightGiven = false;
  bool equalWidth = false;
  bool ringWidthGiven = false;
  double ringWidth = 10;
  bool ringGapGiven = false;
  double ringGap = 1;
  bool sortGiven = false;
  ChildOrder order = ChildOrder::Input;
  std::uint32_t maxDepth = UINT32_MAX;
  double groupBelow = 0;
  unsigned int treeIndex = 1;
  bool treeGiven = false;  // --tree was on the command line
  bool oneFileSystem = false;
  bool apparentSize = false;
  unsigned int jobs = 0;  // -j: threads for a folder scan; 0 is one per core
  bool si = false;
  double pictureSize = 1200;
  std::string pluginFolder;  // empty: the default folders
  bool listPlugins = false;
  bool quiet = false;
  std::string title;    // --title: shown above pictures and as the page's title; empty: none given
  std::string unit;     // --unit: the weights' unit as the user names it; empty: none given
  bool legend = false;  // --legend: the top-level branches with their shares
  double startAngle = 0;            // --start-angle: degrees clockwise from 12 o'clock
  bool counterclockwise = false;    // --counterclockwise
  std::string colourBy = "branch";  // --color-by: branch, depth, or a column of the input
  std::string theme = "light";      // --theme: light or dark
  std::string background = "auto";  // --background: auto (the theme's) or none
  std::string fields;  // --fields: the JSON fields to write, comma-separated; empty: all
  // The readers' columns and paths, and the meaning of inner values.
  std::string idColumn, parentColumn, nameColumn;  // --id, --parent, --name; empty: the usual names
  char delimiter = 0;                              // --delimiter; 0: found from the header
  std::vector<std::string> levels;                 // --levels COL1,COL2,...
  std::string pathColumn;                          // --path-column
  std::string pathSeparator = "/";                 // --path-sep
  bool branchValuesGiven = false;
  BranchValues branchValues = BranchValues::Remainder;  // --branch-values
};

/// What parsing the command line asks for next.
enum class ParseOutcome {
  Run,       // go on with `options`
  ExitOk,    // help or version was printed on `out`
  ExitUsage  // a usage error was printed on `err`
};

/// Parses the command line. The output format comes from -T, else from the
/// extension of -o (svg, json, tsv, csv, html/htm, png, pdf), else SVG for
/// standard output; an unknown extension without -T is a usage error.
ParseOutcome parseHostOptions(int argc, const char* const* argv, HostOptions& options,
                              std::ostream& out, std::ostream& err);

}  // namespace hv

#endif  // HALVANE_CLI_HOSTOPTIONS_H
