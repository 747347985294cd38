#ifndef HALVANE_CLI_READSTAGE_H
#define HALVANE_CLI_READSTAGE_H

#include <optional>
#include <string>

#include "read/Readers.h"
#include "read/TreeData.h"

namespace hv {

class Notes;

/// What the command reads, and how.
struct InputOptions {
  std::string path = "-";                   // INPUT; "-" for standard input
  InputFormat format = InputFormat::Auto;   // -I; Auto: told from the name and the first bytes
  std::optional<unsigned int> treeIndex;    // --tree: which tree of a Newick file
  std::optional<std::string> colourColumn;  // --color-by COLUMN: the column to keep
  /// --compare OLD: the tree INPUT is compared against, read with the same options.
  std::optional<std::string> comparePath;
  /// The readers' options as given. The tree, the colour column and the
  /// folder scan's progress line come from the fields above and the run.
  ReadOptions read;
};

/// The name of `path` in messages: "standard input" for "-".
std::string inputName(const std::string& path);

/// The input's name in messages: the reader's name for it, else its path.
std::string sourceName(const TreeData& tree, const InputOptions& input);

/// The read stage: refuses an input file larger than the memory left, reads
/// the input (a progress line on a terminal unless `quiet`), refuses a colour
/// column the input does not have (a usage error), and says in `notes` what
/// could not be read and what the reader did. Returns the tree as read.
/// Throws RunError. Time and memory those of the reader.
TreeData readStage(const InputOptions& input, bool quiet, const Notes& notes);

}  // namespace hv

#endif  // HALVANE_CLI_READSTAGE_H
