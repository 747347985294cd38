/*
 * Sends a drawing to its destination in the chosen format. writeStage opens the output, has
 * writeFormat pick the writer, and commits once that writer has succeeded; a failure on the way
 * leaves as a RunError. The name helpers translate between formats and words, and notice when a
 * file's extension contradicts the format in use.
 */
#include "write/WriteStage.h"

#include <unistd.h>

#include <ostream>

#include "command/MemoryBudget.h"
#include "command/PhaseProgress.h"
#include "command/RunError.h"
#include "draw/SvgWriter.h"
#include "write/OutputFile.h"

namespace hv {

namespace {

bool writeFormat(const Drawing& drawing, const OutputOptions& output, const PictureOptions& picture,
                 bool quiet, std::ostream& out, std::string& error) {
  // Lives until the writer returns. The JSON, TSV and CSV writers get its counter; the picture and
  // HTML writers do not.
  PhaseProgress progress(!quiet, std::string("Writing ") + outputFormatName(output.format),
                         drawing.names.size(), "nodes");
  switch (output.format) {
    case OutputFormat::Svg: {
      SvgSummary summary;
      return writeSvg(drawing, picture, out, summary, error);
    }
    case OutputFormat::Json:
      return writeJson(drawing, out, error, output.jsonFields, progress.counter());
    case OutputFormat::Tsv:
      return writeTsv(drawing, out, error, progress.counter());
    case OutputFormat::Csv:
      return writeCsv(drawing, out, error, progress.counter());
    case OutputFormat::Html:
      return writeHtml(drawing, picture, out, error);
    case OutputFormat::Png:
      return writePng(drawing, picture, out, error);
    case OutputFormat::Pdf:
      return writePdf(drawing, picture, out, error);
  }
  return false;
}

}  // namespace

const char* outputFormatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::Svg:
      return "svg";
    case OutputFormat::Json:
      return "json";
    case OutputFormat::Tsv:
      return "tsv";
    case OutputFormat::Html:
      return "html";
    case OutputFormat::Png:
      return "png";
    case OutputFormat::Pdf:
      return "pdf";
    case OutputFormat::Csv:
      return "csv";
  }
  return "svg";
}

bool outputFormatOfName(const std::string& path, OutputFormat& format) {
  static const std::pair<const char*, OutputFormat> WORDS[] = {
      {"svg", OutputFormat::Svg},   {"json", OutputFormat::Json}, {"tsv", OutputFormat::Tsv},
      {"html", OutputFormat::Html}, {"htm", OutputFormat::Html},  {"png", OutputFormat::Png},
      {"pdf", OutputFormat::Pdf},   {"csv", OutputFormat::Csv},
  };
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in out.d/result the dot is at 3 and the slash
  // at 5, so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [word, value] : WORDS) {
    if (extension == word) {
      // Set on a match alone, so the caller's value survives a name that tells no format.
      format = value;
      return true;
    }
  }
  return false;
}

std::string outputNameNote(const OutputOptions& output) {
  OutputFormat named;
  // named has no value until outputFormatOfName() returns true, so the comparison with it must
  // come last.
  if (output.path == "-" || !outputFormatOfName(output.path, named) || named == output.format)
    return std::string();
  const std::string written = outputFormatName(output.format);
  return output.path + ": written as " + written + " (-T " + written + "), though its name says " +
         outputFormatName(named);
}

void writeStage(const Drawing& drawing, const OutputOptions& output, PictureOptions picture,
                const std::string& source, bool quiet) {
  // The result appears only once it is complete.
  runProgress().phase = "writing the result";
  std::string error;
  OutputFile file;
  if (output.path == "-") {
    file.openDescriptor(STDOUT_FILENO, "standard output");
  } else if (!file.open(output.path, error)) {
    throw RunError::failed(error);
  }
  // picture is a copy, so the caller's options keep their title.
  picture.title = picture.look.title.empty() ? source : picture.look.title;
  if (!writeFormat(drawing, output, picture, quiet, file.stream(), error)) {
    // A failed stream: the output file knows why.
    if (!file.stream().good() && !file.commit(error)) throw RunError::failed(error);
    // With a stream still good, the error is the writer's own and gets the output's name in front;
    // leaving without commit() keeps a target file as it was.
    throw RunError::failed((output.path == "-" ? std::string("standard output") : output.path) +
                           ": " + error);
  }
  // Buffered bytes may fail only when flushed here, so the writer's success alone does not prove
  // the result was written.
  if (!file.commit(error)) throw RunError::failed(error);
}

}  // namespace hv
