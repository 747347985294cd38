#ifndef HALVANE_FUZZ_CLI_READERS_FUZZCHECK_H
#define HALVANE_FUZZ_CLI_READERS_FUZZCHECK_H

// Runs one reader on fuzzed bytes; the first byte picks the options.
// A read that succeeds must hand over consistent data; one that fails must say why.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "read/Readers.h"

namespace fuzzcheck {

inline void require(bool condition) {
  if (!condition) std::abort();
}

inline int readAndCheck(const std::uint8_t* data, std::size_t size, hv::InputFormat format) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  hv::ReadOptions options;
  options.noWeight = choice & 1;
  if (choice & 2) {
    options.weightKeyGiven = true;
    options.weightKey = format == hv::InputFormat::Newick ? "length" : "w";
  }
  options.treeIndex = 1 + ((choice >> 2) & 3);
  if (format == hv::InputFormat::Csv && (choice & 16)) format = hv::InputFormat::Tsv;
  if (choice & 32) format = hv::InputFormat::Auto;
  // Paths, tables and Krona: depths cut while reading, other separators,
  // levels and path columns, units.
  if (choice & 64) options.maxDepth = (choice >> 2) & 3;
  if (choice & 128) {
    options.pathSeparator = (choice & 16) ? "::" : ".";
    options.levels = {"a", "b", "c"};
    options.unit = (choice & 4) ? "KiB" : "files";
  } else if (choice & 16) {
    options.pathColumn = "path";
    options.delimiter = ';';
  }

  hv::TreeData tree;
  std::string error;
  if (!hv::readTree(text, "fuzz", format, options, tree, error)) {
    require(!error.empty() && error.find('\n') == std::string::npos);
    require(tree.size() == 0);
    return 0;
  }
  const std::size_t n = tree.size();
  require(n > 0);
  require(tree.names.size() == n && tree.weights.size() == n && tree.lines.size() == n);
  require(tree.ids.empty() || tree.ids.size() == n);
  for (std::size_t k = 0; k < n; ++k) {
    require(tree.parent[k] == hv::TreeData::NO_PARENT || tree.parent[k] < n);
    const double w = tree.weights[k];
    require(std::isnan(w) || (std::isfinite(w) && w >= 0));
    if (options.noWeight) require(std::isnan(w));
    if (!tree.ids.empty()) require(!tree.ids[k].empty());
  }
  const std::string why = hv::diagnoseTree(tree);
  require(why.find('\n') == std::string::npos);
  return 0;
}

}  // namespace fuzzcheck

#endif  // HALVANE_FUZZ_CLI_READERS_FUZZCHECK_H
