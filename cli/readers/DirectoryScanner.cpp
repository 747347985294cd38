// A disk-usage scan of a directory tree, without recursion.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "ReaderSupport.h"

namespace hv {
namespace {

// Walks a directory tree with its own stack and turns the entries into nodes of a TreeData. The
// lambda `add` weighs an entry already passed to lstat, adds its node and pushes the directories
// to be entered; the main loop pops one, gathers its names and hands the entries back to `add`.
// One set of device and inode pairs keeps a file with several links from being weighed twice and a
// directory from being entered twice. A directory that cannot be opened, or an entry below the
// root that cannot be examined, is counted and the scan goes on.
struct FileKey {
  dev_t device;
  ino_t inode;
  bool operator==(const FileKey& other) const {
    return device == other.device && inode == other.inode;
  }
};

struct FileKeyHash {
  std::size_t operator()(const FileKey& key) const {
    // The product is taken before the XOR: the inode is spread over the high bits, then the device
    // is mixed in.
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.inode) *
                                          0x9E3779B97F4A7C15ull ^
                                      static_cast<std::uint64_t>(key.device));
  }
};

/// One updating line on a terminal's standard error, at most ten times a second.
class ProgressLine {
 public:
  explicit ProgressLine(bool wanted) : shown_(wanted && isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() {
    if (shown_ && printed_) std::fputs("\r\033[K", stderr);
  }

  void update(std::uint64_t entries, std::uint64_t bytes) {
    // The clock is read only when the count is a multiple of 256, so most calls cost one test, and
    // a scan of fewer entries draws nothing.
    if (!shown_ || (entries & 255) != 0) return;
    auto now = std::chrono::steady_clock::now();
    if (printed_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    printed_ = true;
    std::fprintf(stderr, "\rScanning: %llu entries, %.1f MiB\033[K",
                 static_cast<unsigned long long>(entries), static_cast<double>(bytes) / 1048576.0);
    std::fflush(stderr);
  }

 private:
  bool shown_;
  bool printed_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

bool readDirectory(const std::string& path, const ReadOptions& options, TreeData& out,
                   std::string& error) {
  out = TreeData();
  out.source = path;
  out.weightsAreBytes = true;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  // Blocks are counted in units of 512 bytes: a 10-byte file holding 8 blocks weighs 4096, or 10
  // with `apparentSize`.
  auto bytes = [&](const struct stat& s) -> double {
    return options.apparentSize ? static_cast<double>(s.st_size)
                                : static_cast<double>(s.st_blocks) * 512.0;
  };
  const dev_t rootDevice = info.st_dev;
  std::unordered_set<FileKey, FileKeyHash> seen;  // files with several links, and directories
  std::uint64_t totalBytes = 0;
  ProgressLine progress(options.progress);

  struct Pending {
    std::string path;
    std::uint32_t node;
  };
  std::vector<Pending> stack;
  // Adds a node for an entry already examined; directories wait on the stack.
  auto add = [&](std::string entryPath, std::string name, std::uint32_t parent,
                 const struct stat& s) {
    double weight = 0;
    bool descend = false;
    if (S_ISDIR(s.st_mode)) {
      // The device test comes first, so a directory on another file system never enters the set. A
      // directory not entered stays as a leaf of weight 0.
      descend = (!options.oneFileSystem || s.st_dev == rootDevice) &&
                seen.insert({s.st_dev, s.st_ino}).second;
    } else if (s.st_nlink <= 1 || seen.insert({s.st_dev, s.st_ino}).second) {
      weight = bytes(s);
    }
    totalBytes += static_cast<std::uint64_t>(weight);
    std::uint32_t node = detail::addNode(out, parent, std::move(name), weight, 0);
    if (descend) stack.push_back({std::move(entryPath), node});
    progress.update(out.size(), totalBytes);
  };

  add(path, path, TreeData::NO_PARENT, info);
  std::vector<std::string> names;
  while (!stack.empty()) {
    Pending dir = std::move(stack.back());
    stack.pop_back();
    DIR* handle = opendir(dir.path.c_str());
    if (!handle) {
      ++out.unreadable;
      continue;
    }
    names.clear();
    // A null from readdir means either the end or a failure, and only errno tells them apart. It
    // is cleared before each call because storing a name may change it.
    errno = 0;
    while (dirent* entry = readdir(handle)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.emplace_back(entry->d_name);
      errno = 0;
    }
    if (errno != 0) ++out.unreadable;
    closedir(handle);
    // Sorting makes the node order independent of the order in which the file system lists names.
    std::sort(names.begin(), names.end());
    // An inner directory has no value of its own: its entries carry the weight.
    if (!names.empty()) out.weights[dir.node] = std::numeric_limits<double>::quiet_NaN();
    // Keeps a scan of "/" from building paths such as "//usr". The path is not empty here, as
    // lstat fails on an empty one.
    const std::string prefix = dir.path.back() == '/' ? dir.path : dir.path + "/";
    for (auto& name : names) {
      std::string entryPath = prefix + name;
      struct stat s;
      if (lstat(entryPath.c_str(), &s) != 0) {
        ++out.unreadable;
        detail::addNode(out, dir.node, std::move(name), 0, 0);
        continue;
      }
      if (out.size() == TreeData::NO_PARENT - 1) {
        error = path + ": too many entries";
        return false;
      }
      add(std::move(entryPath), std::move(name), dir.node, s);
    }
  }
  return true;
}

}  // namespace hv
