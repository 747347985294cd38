#ifndef HALVANE_CLI_READERS_READERSUPPORT_H
#define HALVANE_CLI_READERS_READERSUPPORT_H

// Pieces the readers share: value checks, message text, id resolution.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read/Readers.h"
#include "read/TreeData.h"

namespace hv {
namespace detail {

/// `text` in double quotes for a one-line message: control bytes and bytes
/// that are not part of valid UTF-8 escaped (\xNN), long texts cut with "...".
std::string inQuotes(std::string_view text);

/// The length of the valid UTF-8 character that starts at text[i], or 0 when
/// the bytes there are no such character. \pre i < text.size().
std::size_t utf8Length(std::string_view text, std::size_t i);

/// Reads a weight from its text (surrounding blanks allowed). An empty text is
/// no value (NaN). Returns false with a reason ("is not a number", "is
/// negative", "is not finite") for anything else that is not a number >= 0.
bool parseWeight(std::string_view text, double& weight, std::string& why);

/// Checks a weight read as a number.
bool checkWeight(double weight, std::string& why);

/// Appends one node to `out`.
inline std::uint32_t addNode(TreeData& out, std::uint32_t parent, std::string name, double weight,
                             std::uint32_t line) {
  out.parent.push_back(parent);
  out.names.push_back(std::move(name));
  out.weights.push_back(weight);
  out.lines.push_back(line);
  return static_cast<std::uint32_t>(out.parent.size() - 1);
}

/// Where a record of an id/parent input stands, for messages: "file:17" for a
/// table, "file:[16]" for a JSON list.
enum class RecordPlace { Line, ListIndex };
std::string recordPlace(const TreeData& tree, std::uint32_t k, RecordPlace place);

/// Turns the parent ids of an id/parent input into indices. out.ids holds every
/// record's id, `parentIds[k]` the parent id of record k (empty: a root).
/// Fails on a duplicate id or a parent id that names no record.
bool resolveParents(TreeData& out, const std::vector<std::string>& parentIds, RecordPlace place,
                    std::string& error);

/// The same with the parent ids in parts, one after the other, looked up on
/// `threads` threads. The error is the one a reading in record order meets
/// first: a duplicate id before any missing parent.
bool resolveParents(TreeData& out, const std::vector<std::string>* parts, std::size_t partCount,
                    RecordPlace place, std::string& error, unsigned threads);

/// Whether `text` is an id written as a decimal number the one way it can
/// be ("0", or up to 19 digits without a leading zero; no sign or blank),
/// and its value then. Two such ids are the same text exactly when they are
/// the same number; "01", "+1" or " 1" are ids of their own, never 1.
bool decimalId(std::string_view text, std::uint64_t& value);

/// A record's parent id as a number for resolveNumberedParents: the value of
/// a decimal id, or one of these.
struct NumberedParent {
  static constexpr std::uint64_t ROOT = std::numeric_limits<std::uint64_t>::max();  // no parent id
  /// A parent id that is no decimal id: among decimal ids it names no record.
  static constexpr std::uint64_t OTHER = ROOT - 1;
};

/// The parent ids of a run of records as numbers: in the records' places
/// of TreeData::parent while every one fits there (NO_PARENT for ROOT,
/// NARROW_OTHER for OTHER), else all of them in `wide`.
struct NumberedRun {
  static constexpr std::uint32_t NARROW_OTHER = TreeData::NO_PARENT - 1;
  std::size_t records = 0;
  bool isWide = false;
  std::vector<std::uint64_t> wide;

  /// Whether `number` (a parent number) can stand in TreeData::parent.
  static bool narrow(std::uint64_t number) {
    return number < NARROW_OTHER || number == NumberedParent::ROOT ||
           number == NumberedParent::OTHER;
  }
  static std::uint32_t toNarrow(std::uint64_t number) {
    if (number == NumberedParent::ROOT) return TreeData::NO_PARENT;
    return number == NumberedParent::OTHER ? NARROW_OTHER : static_cast<std::uint32_t>(number);
  }
  /// The parent number of the run's i-th record, node `node` of `out`.
  std::uint64_t at(const TreeData& out, std::size_t node, std::size_t i) const {
    if (isWide) return wide[i];
    const std::uint32_t number = out.parent[node];
    if (number == TreeData::NO_PARENT) return NumberedParent::ROOT;
    return number == NARROW_OTHER ? NumberedParent::OTHER : number;
  }
};

/// The first record of each decimal id below a bound, for ids that are
/// small numbers: a slot of 4 bytes for each number below bound(), about
/// four times the records; only the pages of slots used take memory.
/// Records are added on several threads at once, in any order.
class NumberedIds {
 public:
  static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

  /// Room for the ids of about `records` records, or for none (bound() 0)
  /// where the system has no such room. \pre records < NONE.
  explicit NumberedIds(std::size_t records);
  ~NumberedIds();
  NumberedIds(const NumberedIds&) = delete;
  NumberedIds& operator=(const NumberedIds&) = delete;

  /// Ids from here on have no slot.
  std::uint64_t bound() const { return size_; }

  /// Adds record k with the id `number` (< bound()); its slot keeps the
  /// least record. Returns NONE when the slot was empty, else the later of
  /// k and the record it held, which an earlier record's id repeats. Of the
  /// first two records with an id, the one added second returns the later
  /// of them: the least that all adds return is the first duplicate in
  /// record order.
  std::uint32_t add(std::uint64_t number, std::uint32_t k);

  /// The first record with the id `number`, or NONE; once every add is done.
  std::uint32_t first(std::uint64_t number) const;

  void prefetch(std::uint64_t number) const { __builtin_prefetch(slots_ + number); }

 private:
  std::uint32_t* slots_;  // a record plus 1; 0, as fresh pages hold, for none
  std::uint64_t size_;
};

/// resolveParents for an input whose every id is a decimal id: `runs` hold
/// the parent ids as numbers, one run after the other (NumberedRun; those
/// in out.parent are replaced by the parents), `largest` is the largest id
/// and `otherText(k)` gives record k's parent id as written where it is
/// OTHER, for the message. `ids`, when given, holds every record already,
/// and `duplicate` is the least that its adds returned. The same parents
/// and the same first error as resolveParents on the texts. Ids below
/// NumberedIds' bound are looked up there, O(records + largest); larger
/// ones by hashing their numbers, O(records) expected.
bool resolveNumberedParents(TreeData& out, const NumberedRun* runs, std::size_t runCount,
                            std::uint64_t largest, const NumberedIds* ids, std::uint32_t duplicate,
                            const std::function<std::string(std::uint32_t)>& otherText,
                            RecordPlace place, std::string& error, unsigned threads);

/// Where the stretches of `text` from `start` begin, for reading them on
/// several threads: `start`, then after a line break about every
/// `partBytes` (> 0) bytes; no stretch is empty. A format whose records may
/// hold line breaks (a quoted CSV field) checks where a cut fell. O(cuts +
/// bytes searched for a line break).
std::vector<std::size_t> stretchCuts(std::string_view text, std::size_t start,
                                     std::size_t partBytes);

/// Reads up to `bytes` bytes of `fd` from offset `at` into `to` with
/// positioned reads, a stretch of at least `perThread` bytes a thread.
/// Returns the bytes read before the first stretch that came short, at the
/// end of the file or where a read failed (`failure`: its errno, else left
/// alone).
std::size_t readAt(int fd, char* to, std::size_t bytes, std::uint64_t at, std::size_t perThread,
                   int& failure);

/// An input of nothing but blanks (and a byte order mark).
bool isBlank(std::string_view text);

/// `text` without a leading UTF-8 byte order mark.
std::string_view withoutBom(std::string_view text);

/// The first place where `text` is not JSON: 1-based line and column (in
/// bytes) and what is wrong there. False when the grammar holds throughout.
bool findJsonFault(std::string_view text, std::uint32_t& line, std::uint32_t& column,
                   std::string& what);

/// Called by the folder scan just before it opens the folder `name` of the
/// directory open as `parentFd`; tests use it to change the tree at that moment.
using ScanOpenHook = void (*)(int parentFd, const char* name);
extern ScanOpenHook scanOpenHook;

/// How a JSON input's nodes are shared among threads once it is parsed:
/// stretches of `perStretch` nodes (0: as many as keep the threads busy, one
/// for a small input) on at most `threads` threads (0: as many as the input's
/// size is worth, up to the usable cores). Tests give small stretches.
struct JsonParts {
  std::size_t perStretch = 0;
  unsigned threads = 0;
};

bool readJson(std::string_view text, const ReadOptions& options, TreeData& out, std::string& error,
              JsonParts parts = {});
/// How an id/parent table's records are shared among threads: stretches of
/// about `partBytes` bytes (0: as many as keep the threads busy, one for a
/// small table) on at most `threads` threads (0: as many as the table's size
/// is worth, up to the usable cores). Tests give small stretches.
struct TableParts {
  std::size_t partBytes = 0;
  unsigned threads = 0;
};

/// An input's whole text in memory, held in a string or in a block of its
/// own. A reader that has taken all it needs of it releases it, so that a big
/// table's text and its tree are not both held while the parents are looked up.
class InputText {
 public:
  InputText() = default;
  explicit InputText(std::string text) : text_(std::move(text)) {}
  InputText(std::unique_ptr<char[]> bytes, std::size_t size)
      : bytes_(std::move(bytes)), size_(size) {}
  std::string_view view() const {
    return bytes_ ? std::string_view(bytes_.get(), size_) : std::string_view(text_);
  }
  void release() {
    std::string().swap(text_);
    bytes_.reset();
    size_ = 0;
  }

 private:
  std::string text_;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

/// `owner`, when given, holds `text`: it is released once the records are
/// read, before the parents are looked up.
bool readTable(std::string_view text, char separator, const ReadOptions& options, TreeData& out,
               std::string& error, InputText* owner = nullptr, TableParts parts = {});
bool readNewick(std::string_view text, const ReadOptions& options, TreeData& out,
                std::string& error);
/// `parts` as for readTable: the lines are sized in stretches on several
/// threads, then added in order.
bool readPathList(std::string_view text, const ReadOptions& options, TreeData& out,
                  std::string& error, TableParts parts = {});
bool readKrona(std::string_view text, const ReadOptions& options, TreeData& out,
               std::string& error);

/// Whether `text` begins (after blank lines) like "SIZE<TAB>PATH".
bool isHeaderlessPathList(std::string_view text);

/// Reads a headerless path list of which `first` was read already and the
/// rest comes from `file`, a block at a time: memory for the nodes kept and
/// one block, whatever the length of the input.
bool readPathListStream(std::string_view first, std::FILE* file, const ReadOptions& options,
                        TreeData& out, std::string& error, TableParts parts = {});

}  // namespace detail
}  // namespace hv

#endif  // HALVANE_CLI_READERS_READERSUPPORT_H
