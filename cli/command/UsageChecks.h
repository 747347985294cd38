#ifndef HALVANE_CLI_USAGECHECKS_H
#define HALVANE_CLI_USAGECHECKS_H

#include <string>

#include "command/HostOptions.h"
#include "read/Readers.h"

namespace hv {

/// The largest picture, in pixels, that an output format draws: 32000 for
/// PNG, PDF and HTML (cairo's image surfaces stop at 32767), 100000 for the
/// rest.
double largestPicture(OutputFormat format);

/// What the input is, as far as can be told before reading it.
enum class InputKind {
  Unknown,    // standard input, a missing path, or a file of no telling name or start
  Folder,     // a directory (scanned for its disk usage)
  Newick,     // a file read as Newick
  OtherFile,  // a file read as JSON, CSV, TSV, a path list or Krona
};

/// Tells the kind of `path` from `format` (the -I choice, Auto for none), the
/// file system and, for a regular file, its name and first 4 KiB. Reads
/// nothing else, and never from standard input or a pipe.
InputKind inputKindOf(const std::string& path, InputFormat format);

/// Checks the command line against the output format and the input before
/// anything is read: the picture size within what the format draws, a
/// non-empty output name, options that apply to the input (--tree to Newick,
/// --weight length not to a folder, -x and --apparent-size to a folder
/// only), standard input that is no terminal when read, and no PNG or PDF
/// written to a terminal. Throws RunError::usage with the first problem.
void checkUsage(const HostOptions& options);

}  // namespace hv

#endif  // HALVANE_CLI_USAGECHECKS_H
