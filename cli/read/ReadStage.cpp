/*
 * Turns the input options into a tree in memory, or throws RunError. The size check runs before
 * the reader, the colour column check on the finished tree, and notes come last, so a refused
 * input writes none. Input size and node count go into the shared run progress on the way.
 */
#include "read/ReadStage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "command/MemoryBudget.h"
#include "command/PhaseProgress.h"
#include "command/RunError.h"

namespace hv {

namespace {

bool isFolder(const std::string& path) {
  struct stat info;
  // stat follows links, so a link to a folder counts; a path it fails on does not.
  return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file larger than the memory left cannot even be held to be read.
void refuseLargerThanMemory(const std::string& path) {
  struct stat info;
  // Only a regular file's st_size tells how much there is to read; a missing path is left to the
  // reader.
  if (path == "-" || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  RunProgress& progress = runProgress();
  progress.inputBytes = static_cast<std::uint64_t>(info.st_size);
  const MemoryLeft left = memoryLeft();
  if (progress.inputBytes > left.bytes) {
    throw RunError::failed(path + ": " + readRefusal(progress.inputBytes, left));
  }
}

}  // namespace

std::string inputName(const std::string& path) {
  return path == "-" ? std::string("standard input") : path;
}

std::string sourceName(const TreeData& tree, const InputOptions& input) {
  return tree.source.empty() ? input.path : tree.source;
}

TreeData readStage(const InputOptions& input, bool quiet, const Notes& notes) {
  refuseLargerThanMemory(input.path);
  ReadOptions read = input.read;
  read.treeIndex = input.treeIndex.value_or(1);
  read.extraColumn = input.colourColumn.value_or("");
  read.progress = !quiet && ::isatty(STDERR_FILENO);
  TreeData tree;
  {
    // A folder scan shows a line of its own.
    PhaseProgress reading(!quiet && input.format != InputFormat::Directory && !isFolder(input.path),
                          "Reading " + inputName(input.path));
    std::string error;
    if (!readInput(input.path, input.format, read, tree, error)) throw RunError::failed(error);
  }
  // Named only now, since the reader may have set tree.source.
  const std::string source = sourceName(tree, input);
  // One value per node: 5 nodes with 0 values are refused, an empty tree passes.
  if (input.colourColumn && tree.column.size() != tree.size()) {
    throw RunError::usage("--color-by " + *input.colourColumn + ": " + source +
                          " has no columns; colour by branch or depth, or read a CSV, TSV or "
                          "JSON tree");
  }
  if (tree.unreadable > 0) notes(source + ": " + unreadableNote(tree));
  for (const std::string& line : tree.notes) notes(source + ": " + line);
  runProgress().nodes = tree.size();
  return tree;
}

}  // namespace hv
