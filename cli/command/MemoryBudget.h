#ifndef HALVANE_CLI_MEMORYBUDGET_H
#define HALVANE_CLI_MEMORYBUDGET_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace hv {

/// What a run takes per node, roughly: the tree as read and shaped, the graph
/// with its six view properties and the drawing (measured peaks for 10^6
/// laid-out nodes: 1.7 GB writing SVG; 4 GB drawing PNG or PDF, whose scene
/// comes besides).
constexpr std::uint64_t DATA_BYTES_PER_NODE = 1700;
constexpr std::uint64_t PICTURE_BYTES_PER_NODE = 4000;

/// JSON and TSV are formatted by up to 8 threads, a block of 4096 nodes
/// each, while the blocks before are written: the text of up to 65,536 nodes
/// at about 3,000 bytes a node is held at once (measured: 180 MB for JSON,
/// 115 MB for TSV, whatever the tree's size beyond that).
constexpr std::uint64_t TEXT_IN_FLIGHT_NODES = 65536;
constexpr std::uint64_t TEXT_BYTES_PER_NODE = 3000;
/// CSV holds all its rows until they are written: about 200 bytes a node.
constexpr std::uint64_t CSV_ROW_BYTES_PER_NODE = 200;

/// What a run writes, for what it takes beside the layout.
enum class RunOutput {
  Layout,   // SVG, and the page's first view: nothing more
  Text,     // JSON, TSV
  Csv,      //
  Picture,  // PNG, PDF
};

/// What writing the page still takes per node of the tree once the tree is
/// shaped and the page's own arrays are made: the writer's order of the
/// nodes and their places. The layout of the page's first view comes besides
/// (measured peak for 10^6 nodes: 258 MiB, no more than reading and shaping
/// the tree take).
constexpr std::uint64_t PAGE_BYTES_PER_NODE = 16;

/// The data written from the tree (dataDrawing) hold the drawing, about 100
/// bytes a node besides the names, made before the need is reckoned; the
/// writers then hold the text of the nodes in flight, as for JSON and TSV
/// above, and CSV streams its rows the same way (measured peak for 10^6
/// nodes: about what reading and shaping the tree take). Each writer thread
/// takes address space of its own besides: its stack and the allocator's
/// pages for it (measured under an address-space limit: about 60 MiB a
/// thread).
constexpr std::uint64_t WRITER_THREAD_BYTES = std::uint64_t(64) << 20;

/// The memory a run of `nodes` nodes needs, roughly. O(1).
std::uint64_t estimatedRunBytes(std::size_t nodes, RunOutput output);

/// The memory writing the page of `nodes` nodes still needs, roughly, when
/// the layout runs on `laidOutNodes` of them. O(1).
std::uint64_t estimatedPageBytes(std::size_t nodes, std::size_t laidOutNodes);

/// The memory writing the data of `nodes` nodes from the tree (dataDrawing)
/// on `threads` writer threads still needs once the drawing is made,
/// roughly: the text in flight and the threads. O(1).
std::uint64_t estimatedDataBytes(std::size_t nodes, RunOutput output, unsigned threads);

/// What the process may still take, and what sets that bound.
struct MemoryLeft {
  std::uint64_t bytes = UINT64_MAX;  // UINT64_MAX: no bound known
  const char* bound = "";            // "the address-space limit" or "available memory"
};

/// The smaller of what the address-space limit (getrlimit RLIMIT_AS) leaves
/// beside the address space already in use (/proc/self/statm), and the
/// memory the system has available (/proc/meminfo: MemAvailable plus
/// SwapFree). Reads two small files. O(1).
MemoryLeft memoryLeft();

/// The one line refusing a run that needs `need` bytes where only `left`
/// remain ("... needs about 1.6 GiB, more than the 300 MiB that the
/// address-space limit leaves").
std::string memoryRefusal(std::size_t nodes, std::uint64_t need, const MemoryLeft& left);

/// The one line refusing to read an input file of `bytes` bytes where only
/// `left` remain.
std::string readRefusal(std::uint64_t bytes, const MemoryLeft& left);

/// What a run is doing, for the line that reports running out of memory.
/// The host sets it as it goes; nothing else reads it.
struct RunProgress {
  const char* phase = "reading the input";
  std::size_t nodes = 0;         // 0 while unknown
  std::uint64_t inputBytes = 0;  // the size of the input file, 0 when unknown
  RunOutput output = RunOutput::Layout;
  /// The data are written from the tree, on this many writer threads (0:
  /// they are not); the need is then estimatedDataBytes.
  unsigned dataThreads = 0;
};
RunProgress& runProgress();

/// The one line after an allocation failed: the phase, the number of nodes
/// being worked on and the estimated need. Builds the line in a fixed buffer,
/// so that it needs no memory of its own.
const char* outOfMemoryLine();

}  // namespace hv

#endif  // HALVANE_CLI_MEMORYBUDGET_H
