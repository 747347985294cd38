#ifndef HALVANE_CLI_WRITESTAGE_H
#define HALVANE_CLI_WRITESTAGE_H

#include <string>

#include "draw/PictureWriters.h"
#include "layout/Drawing.h"
#include "write/DataWriters.h"

namespace hv {

enum class OutputFormat { Svg, Json, Tsv, Html, Png, Pdf, Csv };

/// The word for an output format ("svg", "json", ...).
const char* outputFormatName(OutputFormat format);

/// Where the result goes, and as what.
struct OutputOptions {
  std::string path = "-";  // -o; "-" for standard output
  OutputFormat format = OutputFormat::Svg;
  unsigned jsonFields = JSON_ALL_FIELDS;  // --fields, for JSON
};

/// The format an output file's name tells by its extension (svg, json, tsv,
/// csv, html or htm, png, pdf, in any case); false for any other name.
bool outputFormatOfName(const std::string& path, OutputFormat& format);

/// The note on an output whose name tells another format than the one it is
/// written in ("out.png: written as svg (-T svg), though its name says png"),
/// or "" when they agree or the name tells none.
std::string outputNameNote(const OutputOptions& output);

/// The write stage: writes `drawing` to output.path in output.format, the
/// pictures as `picture` says (titled by its look's title, else by `source`,
/// the input's name), with a progress line on a terminal unless `quiet`. A
/// file appears only once it is complete (OutputFile). Throws RunError,
/// naming the output. O(nodes) and the writer's cost.
void writeStage(const Drawing& drawing, const OutputOptions& output, PictureOptions picture,
                const std::string& source, bool quiet);

}  // namespace hv

#endif  // HALVANE_CLI_WRITESTAGE_H
