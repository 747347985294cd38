#ifndef HALVANE_CLI_TREEDATA_H
#define HALVANE_CLI_TREEDATA_H

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace hv {

/// A hierarchy as a reader hands it over, before any graph exists.
/// Node k is the k-th record met in the input; its children are listed in the
/// order their records were met, which is the order their sectors take.
/// A reader of a format that can express id/parent links (flat JSON, CSV, TSV)
/// resolves them to indices; it does not check that the result is a tree.
struct TreeData {
  static constexpr std::uint32_t NO_PARENT = std::numeric_limits<std::uint32_t>::max();

  std::vector<std::uint32_t> parent;  // NO_PARENT for a root (a tree has exactly one)
  std::vector<std::string> names;     // raw bytes as read
  std::vector<double> weights;        // the node's own value; NaN when the input gives none
  std::vector<std::uint32_t> lines;   // 1-based line of the node's record in the input, 0 if none
  std::vector<std::string> ids;       // the id as written (id/parent formats), else empty

  // The values of one more column or field (ReadOptions::extraColumn) by
  // node, as written ("" where a record has none); empty when none was asked for.
  std::vector<std::string> column;

  // By node: its subtree weight in the tree it is compared against
  // (compareTrees), 0 where that has no such node; empty without one.
  std::vector<double> oldTotals;
  // With a comparison: the first node that only the tree compared against has.
  std::uint32_t onlyOldFrom = NO_PARENT;

  std::string source;            // the input's name for messages ("-" for standard input)
  bool weightsAreBytes = false;  // a directory scan: weights are sizes in bytes
  std::uint64_t unreadable = 0;  // a directory scan: entries that could not be read
  /// The first of them in byte order (at most UNREADABLE_PATHS), as paths from
  /// the root's name.
  static constexpr std::size_t UNREADABLE_PATHS = 3;
  std::vector<std::string> unreadablePaths;
  std::vector<std::string> notes;  // what the reader did that the user should know, one line each
  /// What a value on an inner node means when the input says so: its own
  /// part beside its children's (a folder's own size in a listing), or the
  /// total of its subtree (du's folder lines).
  enum class InnerValues : unsigned char { Unknown, Own, Totals };
  InnerValues innerValues = InnerValues::Unknown;

  std::size_t size() const { return parent.size(); }
};

}  // namespace hv

#endif  // HALVANE_CLI_TREEDATA_H
