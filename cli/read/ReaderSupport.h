#ifndef HALVANE_CLI_READERS_READERSUPPORT_H
#define HALVANE_CLI_READERS_READERSUPPORT_H

// Pieces the readers share: value checks, message text, id resolution.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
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

/// Where the stretches of `text` from `start` begin, for reading them on
/// several threads: `start`, then after a line break about every
/// `partBytes` (> 0) bytes; no stretch is empty. A format whose records may
/// hold line breaks (a quoted CSV field) checks where a cut fell. O(cuts +
/// bytes searched for a line break).
std::vector<std::size_t> stretchCuts(std::string_view text, std::size_t start,
                                     std::size_t partBytes);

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

/// `owner`, when given, is the string that holds `text`: it is emptied once
/// the records are read, before the parents are looked up.
bool readTable(std::string_view text, char separator, const ReadOptions& options, TreeData& out,
               std::string& error, std::string* owner = nullptr, TableParts parts = {});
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
