// Newick trees: "(a:1,(b,c)d)root;" with quoted labels ('it''s'), [comments]
// and branch lengths; a file may hold several trees, each ended by ';'.
// Every leaf weighs 1; with the weight key "length" every node weighs its
// branch length instead (none when it has no length).

#include <cmath>
#include <limits>

#include "read/ReaderSupport.h"

namespace hv {
namespace detail {
namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

bool isDelimiter(char c) {
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '\'':
    case ':':
    case ';':
    case ',':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
      return true;
    default:
      return false;
  }
}

class NewickParser {
 public:
  NewickParser(std::string_view text, const ReadOptions& options, TreeData& out, std::string& error)
      : text_(text),
        out_(out),
        error_(error),
        lengthWeights_(!options.noWeight && options.weightKeyGiven),
        leafWeight_(options.noWeight || options.weightKeyGiven ? NONE : 1.0) {}

  /// Skips the trees before tree number `index`; false if there are not so many.
  bool skipTrees(unsigned int index) {
    for (unsigned int passed = 1; passed < index; ++passed) {
      for (;;) {
        if (!skipBlanks()) return false;
        if (pos_ >= text_.size()) {
          error_ = out_.source + ": tree " + std::to_string(index) +
                   " was asked for, the input has " + std::to_string(passed - 1) +
                   (passed == 2 ? " tree" : " trees");
          return false;
        }
        char c = text_[pos_];
        if (c == ';') {
          ++pos_;
          break;
        }
        if (c == '\'') {
          std::string ignored;
          if (!readQuoted(ignored)) return false;
        } else {
          if (c == '\n') ++line_;
          ++pos_;
        }
      }
    }
    if (!skipBlanks()) return false;
    if (pos_ >= text_.size()) {
      error_ = out_.source +
               (index == 1 ? ": empty input"
                           : ": tree " + std::to_string(index) + " was asked for, the input has " +
                                 std::to_string(index - 1) + (index == 2 ? " tree" : " trees"));
      return false;
    }
    return true;
  }

  /// The trees after the one just read (the position at its ';' or at the
  /// end), found as skipTrees finds them, so that --tree reaches each; a
  /// fault in them is left for the run that asks for them.
  unsigned int treesAfter() {
    const std::string kept = error_;
    unsigned int count = 0;
    if (pos_ < text_.size()) ++pos_;  // the ';'
    while (skipBlanks() && pos_ < text_.size()) {
      ++count;
      while (skipBlanks() && pos_ < text_.size() && text_[pos_] != ';') {
        std::string ignored;
        if (text_[pos_] != '\'') {
          ++pos_;
        } else if (!readQuoted(ignored)) {
          pos_ = text_.size();
        }
      }
      if (pos_ < text_.size()) ++pos_;
    }
    error_ = kept;
    return count;
  }

  /// Reads one tree; the position is at its first character.
  bool parseTree() {
    std::vector<std::uint32_t> open;  // inner nodes whose ')' is still to come
    std::vector<std::uint32_t> openLine;
    for (;;) {
      // A node starts: either '(' opening an inner node or a leaf's label.
      if (!skipBlanks()) return false;
      const std::uint32_t parent = open.empty() ? TreeData::NO_PARENT : open.back();
      if (out_.size() == TreeData::NO_PARENT - 1) return fail("too many nodes");
      if (pos_ < text_.size() && text_[pos_] == '(') {
        open.push_back(addNode(out_, parent, std::string(), NONE, line_));
        openLine.push_back(line_);
        ++pos_;
        continue;
      }
      std::uint32_t node = addNode(out_, parent, std::string(), leafWeight_, line_);
      if (!readLabel(node) || !readLength(node)) return false;
      // Close as many inner nodes as the text does, then expect a sibling or the end.
      for (;;) {
        if (!skipBlanks()) return false;
        char c = pos_ < text_.size() ? text_[pos_] : ';';
        if (c == ',') {
          if (open.empty()) return fail("',' outside of any parentheses");
          ++pos_;
          break;
        }
        if (c == ')') {
          if (open.empty()) return fail("')' without a matching '('");
          ++pos_;
          node = open.back();
          open.pop_back();
          openLine.pop_back();
          if (!readLabel(node) || !readLength(node)) return false;
          continue;
        }
        if (c == ';') {
          if (!open.empty()) {
            line_ = openLine.back();
            return fail("the '(' here is never closed");
          }
          return true;
        }
        return fail("unexpected " + inQuotes(text_.substr(pos_, 1)));
      }
    }
  }

 private:
  bool fail(const std::string& what) {
    error_ = out_.source + ":" + std::to_string(line_) + ": " + what;
    return false;
  }

  bool failAt(std::uint32_t node, const std::string& what) {
    std::string name =
        out_.names[node].empty() ? std::string() : "node " + inQuotes(out_.names[node]) + ": ";
    return fail(name + what);
  }

  /// Skips blanks and [comments].
  bool skipBlanks() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '[') {
        const std::uint32_t opened = line_;
        std::size_t close = text_.find(']', pos_);
        if (close == std::string_view::npos) {
          line_ = opened;
          return fail("a [comment] is never closed");
        }
        for (std::size_t i = pos_; i < close; ++i)
          if (text_[i] == '\n') ++line_;
        pos_ = close + 1;
      } else {
        break;
      }
    }
    return true;
  }

  bool readQuoted(std::string& label) {
    const std::uint32_t opened = line_;
    ++pos_;
    for (;;) {
      std::size_t close = text_.find('\'', pos_);
      if (close == std::string_view::npos) {
        line_ = opened;
        return fail("a quoted label is never closed");
      }
      for (std::size_t i = pos_; i < close; ++i)
        if (text_[i] == '\n') ++line_;
      label.append(text_.substr(pos_, close - pos_));
      pos_ = close + 1;
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        label += '\'';
        ++pos_;
        continue;
      }
      return true;
    }
  }

  /// A label, quoted or plain; in a plain label '_' stands for a blank.
  bool readLabel(std::uint32_t node) {
    if (!skipBlanks()) return false;
    std::string& label = out_.names[node];
    if (pos_ < text_.size() && text_[pos_] == '\'') return readQuoted(label);
    std::size_t start = pos_;
    while (pos_ < text_.size() && !isDelimiter(text_[pos_])) ++pos_;
    label.assign(text_.substr(start, pos_ - start));
    for (char& c : label)
      if (c == '_') c = ' ';
    return true;
  }

  /// An optional ":length".
  bool readLength(std::uint32_t node) {
    if (!skipBlanks()) return false;
    if (pos_ >= text_.size() || text_[pos_] != ':') return true;
    ++pos_;
    if (!skipBlanks()) return false;
    std::size_t start = pos_;
    while (pos_ < text_.size() && !isDelimiter(text_[pos_])) ++pos_;
    std::string_view number = text_.substr(start, pos_ - start);
    if (number.empty()) return failAt(node, "':' without a branch length");
    // A branch length may be negative (some tree builders make them); only as
    // a weight it must not.
    std::string_view magnitude = number;
    if (magnitude.size() > 1 && magnitude.front() == '-') magnitude.remove_prefix(1);
    double length = 0;
    std::string why = "is not a number";
    const bool signedTwice =
        magnitude.size() != number.size() && (magnitude.front() == '-' || magnitude.front() == '+');
    if (signedTwice || !parseWeight(magnitude, length, why))
      return failAt(node, "branch length " + inQuotes(number) + " " + why);
    if (lengthWeights_) {
      if (magnitude.size() != number.size() && length != 0)
        return failAt(node, "branch length " + inQuotes(number) + " is negative");
      out_.weights[node] = length;
    }
    return true;
  }

  std::string_view text_;
  TreeData& out_;
  std::string& error_;
  bool lengthWeights_;
  double leafWeight_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
};

}  // namespace

bool readNewick(std::string_view text, const ReadOptions& options, TreeData& out,
                std::string& error) {
  if (!options.noWeight && options.weightKeyGiven && options.weightKey != "length") {
    error = out.source + ": a Newick tree has no weight " + inQuotes(options.weightKey) +
            "; use \"length\" for the branch lengths";
    return false;
  }
  if (options.treeIndex == 0) {
    error = out.source + ": trees are counted from 1";
    return false;
  }
  NewickParser parser(withoutBom(text), options, out, error);
  if (!parser.skipTrees(options.treeIndex) || !parser.parseTree()) return false;
  const unsigned int after = parser.treesAfter();
  if (options.treeIndex > 1 || after > 0)
    out.notes.push_back("read tree " + std::to_string(options.treeIndex) + " of " +
                        std::to_string(options.treeIndex + after) + " (--tree N reads another)");
  return true;
}

}  // namespace detail
}  // namespace hv
