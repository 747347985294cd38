#ifndef HALVANE_CLI_READERS_READERS_H
#define HALVANE_CLI_READERS_READERS_H

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "read/TreeData.h"

namespace hv {

/// How a reader picks and checks values.
struct ReadOptions {
  /// The field or column that holds a node's weight. When it was not given
  /// explicitly and no record has "value", "size" is used instead. For Newick
  /// input the only key is "length" (branch lengths); without it every leaf
  /// weighs 1 and inner nodes have no value.
  std::string weightKey = "value";
  bool weightKeyGiven = false;  // weightKey came from the user: it must exist
  bool noWeight = false;        // ignore all values: every weight is NaN
  unsigned int treeIndex = 1;   // Newick: which tree of the file, 1-based
  bool oneFileSystem = false;   // directory: do not descend into other file systems
  bool apparentSize = false;    // directory: st_size instead of allocated blocks
  bool progress = false;        // directory: a progress line on a terminal's stderr
  unsigned int jobs = 0;        // directory: threads that list folders; 0 is one per core
  /// CSV, TSV, JSON: one more column or field to keep in TreeData::column
  /// (a record without it gets ""); a CSV header without it is an error.
  std::string extraColumn;

  /// Tables: the columns of the id, the parent and the name. Empty: the
  /// header is searched, case-insensitively, for "id"; "parent", "parent_id"
  /// or "parentid"; "name", "label" or "title".
  std::string idColumn, parentColumn, nameColumn;
  /// Tables: the field separator. 0: TSV splits at tabs, and CSV at whichever
  /// of ',', ';', tab and '|' the header holds most often outside quotes.
  /// With ';' a decimal comma is read as a point ("2,5" is 2.5).
  char delimiter = 0;
  /// Tables: each row is a path through these columns instead of an
  /// id/parent link; an empty level ends the path early; equal paths add up.
  std::vector<std::string> levels;
  /// Tables and path lists: the column holding a path ("path" when empty)
  /// and the text between its components.
  std::string pathColumn;
  std::string pathSeparator = "/";
  /// Path lists: the unit of the sizes as the user names it. A byte unit
  /// (see byteUnitFactor) turns the sizes into bytes; empty: du's rule.
  std::string unit;
  /// Path lists, Krona and level columns: nodes deeper than this below the
  /// root are folded into their ancestor while reading.
  std::uint32_t maxDepth = std::numeric_limits<std::uint32_t>::max();
};

/// Bytes per unit for the byte units --unit knows, case-insensitively: B,
/// byte, bytes (1); K, KiB (1024), KB (1000); M, MiB, MB; G, GiB, GB; T, TiB,
/// TB; the powers as du's --block-size reads them. 0 for any other word.
double byteUnitFactor(std::string_view unit);

enum class InputFormat { Auto, Json, Csv, Tsv, Newick, Directory, Paths, Krona };

/// The word for a format ("json", "csv", "tsv", "newick", "directory", "auto").
const char* formatName(InputFormat format);

/// Parses a word of formatName (case-insensitive; also "dir", "nwk").
/// Returns false and leaves `format` alone for any other word.
bool parseFormatName(std::string_view word, InputFormat& format);

/// Guesses the format of an input: an existing directory gives Directory; then
/// the file name's extension (.json, .csv, .tsv/.tab, .nwk/.newick/.tre/.tree);
/// then the first bytes (JSON object or array, a Newick '(' , "NUMBER<TAB>..."
/// lines of a path list or of Krona, a header line with tabs, or with commas,
/// semicolons or '|'). Returns Auto when nothing fits. `path` "-" is stdin.
InputFormat detectFormat(const std::string& path, std::string_view firstBytes);

/// Reads a whole text input of a given format (not Directory; Auto detects it
/// from the bytes) into `out`, which is cleared first. `source` names the input
/// in messages and is stored in out.source.
///  - JSON: an object is a nested tree ("name", "children" a list of such
///    objects, the weight key); a list is flat records ("id" a string or an
///    integer, the integer 1 and the text "1" being the same id; "parent"
///    absent, null or "" at a root; "name", by default the id; the weight key).
///    A weight is a number, a text holding one, or null for none.
///  - CSV / TSV: a header naming the columns "id", "parent", optionally "name"
///    and the weight column, then one record a line; quoting as in RFC 4180
///    (also in TSV), CRLF or LF, a leading byte order mark; blank lines are
///    skipped; an empty parent marks a root, an empty weight no value.
///    Also read: a list of nested trees (its first entry has "children" and
///    no "id"), each a root; parallel lists {"ids", "parents", "labels" or
///    "names", "values"} (ids default to the labels); and a disk-usage export
///    [1, 2, {...}, [folder, entries...]] as ncdu and gdu write it (dsize, or
///    asize with apparentSize; a hard-linked file counted at its first name;
///    a folder's own size its own value; weightsAreBytes). Any other object
///    is an error naming the shapes read.
///  - CSV / TSV columns: see ReadOptions (names found case-insensitively,
///    the separator found from the header, levels and path columns).
///  - Paths: "SIZE<TAB>PATH" lines as du and find print them, else a table
///    with a path column. Missing folders are made; the folders above the
///    first node with a value or a branch become one root named by the whole
///    path. A listing where each folder comes after its contents (du) has
///    totals on its folders (innerValues Totals), otherwise own values. Sizes
///    are bytes with a byte unit, else du's 1024-byte blocks unless over a
///    quarter of them are not multiples of 4 (then bytes); a note says which.
///  - Krona: "COUNT<TAB>LEVEL..." lines, '#' lines skipped; an empty level ends
///    the lineage; counts are the node's own (innerValues Own).
///  - Newick: see ReadOptions for the weights; '_' in an unquoted label is a
///    blank; a final ';' may be missing.
/// Children keep the order of their records. Weights must be finite and >= 0.
/// Returns false with one line in `error` (naming source, line and column, or
/// JSON path, and node; bounded in length, no raw bytes) for a malformed
/// input, an empty one, a missing parent, a duplicate id or a bad weight;
/// `out` then holds no nodes. Two roots, no root or a cycle
/// are not errors here; see diagnoseTree. Time and memory O(size of the text);
/// no recursion, so any depth is fine.
bool readTree(std::string_view text, const std::string& source, InputFormat format,
              const ReadOptions& options, TreeData& out, std::string& error);

/// Scans a directory like a disk-usage tool: symbolic links inside the tree are
/// never followed (each folder is opened from its parent's descriptor, refusing
/// a link or a directory other than the one listed), while `path` itself is
/// followed when it is a link; paths of any length are scanned. A file with
/// several hard links is counted once (the first link met in the order below
/// carries its size, later ones weigh 0), and so is a folder met twice; entries
/// that cannot be read are counted in out.unreadable and kept as leaves weighing
/// 0 (a folder that cannot be listed keeps its own size). Entries of a directory
/// come in byte order of their names; the root's name is `path` as given. Files
/// weigh their size in bytes and every folder its own size, so that the weights
/// add up to the total a disk-usage tool gives.
/// Unreadable means permission denied, or vanished or replaced since its folder
/// was listed; the first few in byte order are named in out.unreadablePaths.
/// The folders are listed by options.jobs threads; the result does not depend
/// on their number or timing. Descriptors kept open stay within a quarter of
/// those free when the scan starts, plus one per 32 levels of a deeper path; a
/// thread that finds none free waits for another to close one.
/// Returns false with a one-line error when `path` cannot be examined, when it
/// is a folder that cannot be opened, or when the scan meets any other error
/// (an input/output error, no descriptor to be had); never a smaller tree.
/// Throws std::bad_alloc when memory runs out, also on the kernel's side.
/// Time O(entries x depth) at worst (the loop check); no recursion, so any
/// depth is fine.
bool readDirectory(const std::string& path, const ReadOptions& options, TreeData& out,
                   std::string& error);

/// The note on the entries of `tree` that could not be read (tree.unreadable
/// > 0): their count and the first few paths, "3 entries could not be read
/// and count as empty: "a/x", "a/y", "b"".
std::string unreadableNote(const TreeData& tree);

/// Reads `path` ("-" for standard input) in the given format, detecting it when
/// `format` is Auto. Combines detectFormat, readTree and readDirectory, and
/// gathers a forest with joinForest. An input whose first block holds a NUL
/// byte or is not text is refused before the rest is read.
bool readInput(const std::string& path, InputFormat format, const ReadOptions& options,
               TreeData& out, std::string& error);

/// Gathers a forest under one made-up root: when `tree` has several nodes
/// without a parent and is otherwise sound (every node below one of them),
/// appends a node named `rootName` without a value, makes it their parent and
/// adds a note saying so. Returns whether it did; any other shape is left as
/// it is, for diagnoseTree to explain. Time O(n).
bool joinForest(TreeData& tree, const std::string& rootName);

/// The name of the made-up root of a forest read from `path`: its last
/// component ("(standard input)" for "-").
std::string forestRootName(const std::string& path);

/// Empty when `tree` is a rooted tree (exactly one node without a parent, and
/// every node reached from it); otherwise one sentence saying why not, naming
/// nodes by id or name and line ("line 17"; the caller names the input).
/// Time O(n), no recursion.
std::string diagnoseTree(const TreeData& tree);

}  // namespace hv

#endif  // HALVANE_CLI_READERS_READERS_H
