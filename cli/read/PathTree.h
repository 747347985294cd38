#ifndef HALVANE_CLI_READERS_PATHTREE_H
#define HALVANE_CLI_READERS_PATHTREE_H

// A tree grown from paths, one record at a time: the path lists, Krona's
// text form and level columns all hand their rows to it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "read/TreeData.h"

namespace hv {
namespace detail {

/// Splits `path` at `separator` into `components` (appended), skipping empty
/// ones, so that "/usr//lib/" is "usr", "lib". Returns whether `path` began
/// with the separator. An empty separator keeps the path whole.
bool splitPath(std::string_view path, std::string_view separator,
               std::vector<std::string_view>& components);

/// Gives back the pages of an index of `bytes` bytes.
struct FreeSlots {
  std::size_t bytes = 0;
  void operator()(std::uint32_t* slots) const;
};

/// Grows `out` from paths. A path's components name the nodes from the top
/// down; nodes missing on the way are made, without a value. A path that
/// ends at an existing node adds its value to that node's own. Components
/// deeper than `maxDepth` below the root (the deepest node every path so far
/// passes through) are not kept: their value is set aside on the deepest kept
/// node, for finish. Memory O(nodes kept); each add O(components). Only the
/// components that differ from the previous path's are looked up: among the
/// few children of a small folder by walking them (recent, so in cache), in
/// a hash index only under a node with many children.
class PathTree {
 public:
  PathTree(TreeData& out, std::uint32_t maxDepth);

  /// Adds one path with its value (NaN: none) from input line `line`.
  /// False with a reason when the tree would grow too large.
  bool add(const std::vector<std::string_view>& components, double value, std::uint32_t line,
           std::string& error) {
    return add(components, false, value, line, error);
  }

  /// The same for a path split only as deep as keptLevels(); `longer` says
  /// it goes on below the components given.
  bool add(const std::vector<std::string_view>& components, bool longer, double value,
           std::uint32_t line, std::string& error);

  /// Adds one path given as text, split at the one-byte `separator` (empty
  /// components skipped) no deeper than keptLevels(), as add() would. The
  /// leading bytes it shares with the previous path given so settle the
  /// components both have at once: only the rest is split and looked up.
  /// False with a reason for a path without components ("an empty path") or
  /// when the tree would grow too large. Cost O(bytes not shared + lookups).
  bool addPath(std::string_view path, char separator, double value, std::uint32_t line,
               std::string& error);

  /// Components of a path that can be kept now; a path with more is cut.
  std::uint64_t keptLevels() const {
    return first_ ? std::uint64_t(-1) : (prefix_ == 0 ? 0 : prefix_ - 1) + maxDepth_ + 1;
  }

  /// Makes room for `nodes` nodes at once, when the caller knows about how
  /// many will come (a whole listing kept: about one a line).
  void reserve(std::size_t nodes);

  /// Marks the paths as absolute: a collapsed root's name starts with the separator.
  void setAbsolute() { absolute_ = true; }

  /// Adds the path that is the separator alone ("/" in a listing of the whole
  /// file system): the root of every path, which finish() makes the one root,
  /// named by the separator, above the tops. Equal lines add up. O(1).
  void addRoot(double value, std::uint32_t line);
  /// Whether addRoot() was called.
  bool hasRoot() const { return rootListed_; }

  /// Ends the growth. Values set aside below the kept depth are added to
  /// their node's own with `keepFolded` (own values), dropped otherwise (the
  /// nodes' totals hold them already). With `separator`, a chain of nodes
  /// without a value above the first node that has one or branches becomes
  /// that node, named by the whole path ("/usr/include").
  void finish(bool keepFolded, const std::string* separator);

  /// Keeps, while growing, what join() needs of this tree as a part of a
  /// larger one: where each node first had a line of its own and first got a
  /// child, every value of a node given more than one, the nodes without a
  /// parent and the lines of the root. Call before the first path. Its
  /// names are then kept as views of the paths given, not in `out`: the
  /// text they lie in must last until the tree is joined.
  void keepForJoining() { joinable_ = true; }

  /// Grows this tree by `count` parts, each grown (keepForJoining, every
  /// level kept) from the lines that follow those of the part before it, the
  /// first from those after this tree's, part i's line numbers counted on
  /// from `lineOffsets[i]`: this tree ends as adding those lines here one by
  /// one would leave it, every node, value, line and count the same. The
  /// parts' names are made here, on `threads` threads. Once joined, a tree
  /// grows by joining only. False with a reason (and the line in
  /// `failedLine`) when it would grow too large. O(nodes of the parts) on
  /// the threads; on this thread only O(nodes met before their part).
  bool join(PathTree* const* parts, const std::uint32_t* lineOffsets, std::size_t count,
            unsigned threads, std::uint32_t& failedLine, std::string& error);
  /// Makes the names' list as long as `nodes`, or as the nodes the room
  /// reserved for it was made for if that is less, ahead of a join that follows: made while the
  /// parts grow, the join then makes only the rest (or drops the names not needed). Only for a tree
  /// that grows by joining from now on.
  void namesAhead(std::size_t nodes);
  /// Empties the tree and `out` (its nodes only) to grow anew as if just
  /// made, keeping the room its lists have: a part grown again and again.
  void restart();
  /// Whether the tree grows by joining.
  bool joined() const { return joined_; }

  /// How the paths were listed: a node with its own line met after, and
  /// before, nodes below it. du lists a folder after its contents; find and
  /// most listings before.
  std::uint64_t listedAfterContents = 0;
  std::uint64_t listedBeforeContents = 0;
  /// Paths cut at the kept depth.
  std::uint64_t foldedPaths = 0;

 private:
  // add() for a path whose first `shared` components are the previous path's,
  // followed by `rest`.
  bool addAfter(std::size_t shared, const std::string_view* rest, std::size_t count, bool longer,
                double value, std::uint32_t line, std::string& error);
  std::uint32_t child(std::uint32_t parent, std::string_view name, std::uint32_t line);
  std::uint32_t made(std::uint32_t parent, std::string_view name, std::uint8_t key,
                     std::uint32_t line);
  std::size_t slotOf(std::uint32_t hash, std::uint32_t parent, std::string_view name,
                     std::uint32_t& found) const;
  void index(std::uint32_t node);
  void grow();
  void compact(const std::vector<std::uint8_t>& drop);  // removes nodes; parents before children
  static std::uint32_t hashOf(std::uint32_t parent, std::string_view name);
  // The child `name` of `parent` (NO_PARENT: a top) while growing, else NO_PARENT.
  std::uint32_t find(std::uint32_t parent, std::string_view name) const;
  // Node k's name.
  std::string_view nameOf(std::uint32_t k) const {
    return joinable_ ? views_[k] : std::string_view(out_.names[k]);
  }
  // The joined tree's index of every node by parent and name.
  void startJoining();
  std::uint32_t findJoined(std::uint32_t parent, std::string_view name) const;
  // Indexes nodes [from, to), in an index of at least `least` slots, all of
  // them again when it grows. The nodes a join makes are indexed when the
  // next join looks them up: after the last join, none is.
  void indexJoined(std::size_t from, std::size_t to, std::size_t least);

  TreeData& out_;
  std::uint64_t maxDepth_;
  std::uint64_t prefix_ = 0;  // components every path so far shares with the first
  bool first_ = true;
  std::uint64_t tops_ = 0;  // nodes made without a parent
  bool absolute_ = false;
  bool rootListed_ = false;  // the separator alone was listed: the root's value and line
  double rootValue_ = 0;
  std::uint32_t rootLine_ = 0;
  // The hash index holds the children of the nodes with more than
  // LISTED_CHILDREN children, and the nodes without a parent.
  static constexpr std::uint32_t LISTED_CHILDREN = 16;
  std::vector<std::uint64_t> slots_;  // hash << 32 | (node index + 1), 0 for empty
  std::size_t mask_ = 0;
  std::size_t indexed_ = 0;
  static constexpr std::uint8_t MANY_CHILDREN = 127;
  static_assert(LISTED_CHILDREN < MANY_CHILDREN, "a listed folder's children are counted");
  // How a node's children are listed, and what else growing needs to know
  // of it, per node: the walk through a folder's children reads only these
  // until a key matches.
  struct Link {
    std::uint32_t lastChild;    // NO_PARENT for none
    std::uint32_t prevSibling;  // NO_PARENT for the first child
  };
  struct Mark {
    std::uint8_t key;           // of the name, see nameKey
    std::uint8_t children : 7;  // how many, up to MANY_CHILDREN
    std::uint8_t hasLine : 1;   // the node had a path of its own
    std::uint16_t childKeys;    // bit (key % 16) of each child's key: a name
                                // whose bit is not set is no child's
  };
  std::vector<Link> links_;
  std::vector<Mark> marks_;
  std::vector<std::uint32_t> previous_;  // the nodes of the previous path
  // The previous path given to addPath and where each of its components
  // split so far ends; no ends after a path given to add().
  std::string previousPath_;
  std::vector<std::size_t> previousEnds_;
  std::vector<std::string_view> rest_;
  std::vector<std::string> firstPath_;
  // Value set aside below the kept depth, per node; empty until a path is cut.
  std::vector<double> folded_;

  // What a part to be joined keeps (lines counted in the part, 0 for none).
  bool joinable_ = false;
  std::vector<std::string_view> views_;  // the names, in the text grown from
  struct Seen {
    std::uint32_t ownLine;     // the first line of the node's own
    std::uint32_t childLine;   // the line that made its first child
    std::uint32_t values : 2;  // values given it, up to 2
  };
  std::vector<Seen> seen_;
  std::vector<std::pair<std::uint32_t, double>> values_;  // of nodes given several, in order
  std::vector<std::uint32_t> topNodes_;
  struct RootLine {
    double value;
    std::uint32_t line;
    bool afterNodes;  // nodes had been made before it
  };
  std::vector<RootLine> rootLines_;

  // A joined tree: every node in one index by parent and name, slots of
  // node index + 1 (0 for empty), in parts by the hash's top bits, each part
  // filled by one thread; and per node whether it had a line of its own (1)
  // and children (2).
  bool joined_ = false;
  std::unique_ptr<std::uint32_t[], FreeSlots> joinSlots_;
  std::size_t joinSlotCount_ = 0;
  std::size_t joinIndexed_ = 0;  // nodes below it are in the index
  unsigned joinPartBits_ = 0;
  std::vector<std::uint32_t> joinFill_;                              // nodes in each part
  std::unordered_multimap<std::uint32_t, std::uint32_t> joinSpill_;  // hash, node: parts full
  std::vector<std::uint8_t> state_;
};

}  // namespace detail
}  // namespace hv

#endif  // HALVANE_CLI_READERS_PATHTREE_H
