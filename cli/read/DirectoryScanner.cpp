// A disk-usage scan of a directory tree, without recursion, on a pool of threads.
//
// Phases: the folders are listed by the workers, each folder opened through a
// descriptor of an ancestor so that no link inside the tree is ever followed
// and no path length limit applies; then one thread numbers the nodes, in the
// order a one-thread walk meets them, and settles hard links and folders met
// twice in that order, so that the result never depends on the threads' timing.
//
// Descriptors: a listed folder keeps its descriptor while its subfolders still
// have to be opened from it, as long as fewer than a quarter of the process's
// descriptor limit are kept; beyond that a folder is closed after listing and
// its subfolders are opened one step at a time from the nearest kept ancestor,
// which is at most ANCHOR_SPACING levels up (a folder that far below its
// opener is always kept). A deep tree thus holds about one descriptor per
// ANCHOR_SPACING levels of the path being scanned, never one per level.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "read/ReaderSupport.h"

namespace hv {
namespace detail {
ScanOpenHook scanOpenHook = nullptr;
}  // namespace detail

namespace {

constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
constexpr std::uint32_t ANCHOR_SPACING = 32;

struct FileKey {
  dev_t device;
  ino_t inode;
  bool operator==(const FileKey& other) const {
    return device == other.device && inode == other.inode;
  }
};

struct FileKeyHash {
  std::size_t operator()(const FileKey& key) const {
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
    if (!shown_) return;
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

struct Folder;

/// What the listing learnt about one entry of a folder.
struct Entry {
  std::string name;
  std::uint64_t bytes = 0;  // allocated or apparent size
  dev_t device = 0;
  ino_t inode = 0;
  nlink_t links = 0;
  bool isDirectory = false;
  bool unreadable = false;         // could not be examined
  bool descend = false;            // a folder to list: same file system if asked, no loop
  std::unique_ptr<Folder> folder;  // its listing, when descend
};

struct Folder {
  const Folder* parent = nullptr;
  const std::string* name = nullptr;  // the parent's entry for it
  dev_t device = 0;
  ino_t inode = 0;
  std::uint32_t depth = 0;
  bool unreadable = false;  // could not be opened, or not listed to the end
  std::vector<Entry> entries;
};

/// Frees a tree of folders of any depth without recursion.
void freeFolders(std::unique_ptr<Folder> top) {
  std::vector<std::unique_ptr<Folder>> pending;
  if (top) pending.push_back(std::move(top));
  while (!pending.empty()) {
    std::unique_ptr<Folder> folder = std::move(pending.back());
    pending.pop_back();
    for (Entry& entry : folder->entries)
      if (entry.folder) pending.push_back(std::move(entry.folder));
  }
}

struct CloseDir {
  void operator()(DIR* handle) const { closedir(handle); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

/// A listed folder whose descriptor stays open for opening its subfolders.
struct OpenFolder {
  OpenFolder(DirHandle handle, const Folder* folder, std::atomic<std::size_t>& kept)
      : handle(std::move(handle)), folder(folder), kept(kept) {
    kept.fetch_add(1, std::memory_order_relaxed);
  }
  ~OpenFolder() { kept.fetch_sub(1, std::memory_order_relaxed); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  DirHandle handle;
  const Folder* folder;
  std::atomic<std::size_t>& kept;
};

/// A folder to list, and the open ancestor to reach it from.
struct Task {
  Folder* folder;
  std::shared_ptr<OpenFolder> from;
};

/// The threads' shared state: the stack of folders to list, and counters.
class Scan {
 public:
  Scan(const ReadOptions& options, dev_t rootDevice, std::size_t keepBudget)
      : options_(options), rootDevice_(rootDevice), keepBudget_(keepBudget) {}

  /// Lists folders until none is left. `rootFd` is the root's descriptor,
  /// for the one task without an ancestor.
  void work(int rootFd, ProgressLine& progress) {
    try {
      std::vector<Task> found;
      std::vector<const Folder*> chain;
      Task task;
      while (next(task)) {
        int fd = task.from ? openFolder(task, chain) : rootFd;
        if (fd < 0) {
          task.folder->unreadable = true;
        } else {
          listFolder(*task.folder, fd, task.from, found);
        }
        task.from.reset();
        finish(found);
        showProgress(progress);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stopped_ = true;
      stack_.clear();
      --busy_;
      wake_.notify_all();
    }
  }

  void start(Folder* root) { stack_.push_back({root, nullptr}); }

  /// The first exception a worker met (allocation failure), rethrown.
  void rethrow() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  bool next(Task& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return stopped_ || !stack_.empty() || busy_ == 0; });
    if (stopped_ || stack_.empty()) return false;
    task = std::move(stack_.back());
    stack_.pop_back();
    ++busy_;
    return true;
  }

  void finish(std::vector<Task>& found) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pushed in name order: the last subfolder is listed first, as a
    // one-thread depth-first walk would, which keeps few descriptors open.
    for (Task& task : found) stack_.push_back(std::move(task));
    --busy_;
    if (!found.empty() || busy_ == 0) wake_.notify_all();
    found.clear();
  }

  /// Opens task.folder one level at a time from task.from, each level a
  /// directory that is not a link and is the one listed before.
  int openFolder(const Task& task, std::vector<const Folder*>& chain) {
    chain.clear();
    for (const Folder* f = task.folder; f != task.from->folder; f = f->parent) chain.push_back(f);
    int at = dirfd(task.from->handle.get());
    int fd = -1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const Folder& step = **it;
      if (detail::scanOpenHook) detail::scanOpenHook(at, step.name->c_str());
      const int opened = openat(at, step.name->c_str(), OPEN_FLAGS);
      if (fd >= 0) close(fd);
      fd = opened;
      if (fd < 0) return -1;
      struct stat info;
      if (fstat(fd, &info) != 0 || info.st_dev != step.device || info.st_ino != step.inode) {
        close(fd);  // replaced since it was listed
        return -1;
      }
      at = fd;
    }
    return fd;
  }

  void listFolder(Folder& folder, int fd, const std::shared_ptr<OpenFolder>& from,
                  std::vector<Task>& found) {
    DirHandle handle(fdopendir(fd));
    if (!handle) {
      close(fd);
      folder.unreadable = true;
      return;
    }
    errno = 0;
    while (dirent* entry = readdir(handle.get())) {
      const char* name = entry->d_name;
      if (name[0] != '.' || (name[1] != 0 && (name[1] != '.' || name[2] != 0))) {
        folder.entries.emplace_back();
        folder.entries.back().name = name;
      }
      errno = 0;
    }
    if (errno != 0) folder.unreadable = true;

    // Each entry examined where it is, without following it.
    std::uint64_t bytes = 0;
    std::size_t subfolders = 0;
    for (Entry& entry : folder.entries) {
      struct stat s;
      if (fstatat(dirfd(handle.get()), entry.name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.unreadable = true;
        continue;
      }
      entry.bytes = options_.apparentSize ? static_cast<std::uint64_t>(s.st_size)
                                          : static_cast<std::uint64_t>(s.st_blocks) * 512u;
      entry.device = s.st_dev;
      entry.inode = s.st_ino;
      entry.links = s.st_nlink;
      entry.isDirectory = S_ISDIR(s.st_mode);
      bytes += entry.bytes;
      entry.descend = entry.isDirectory && (!options_.oneFileSystem || s.st_dev == rootDevice_) &&
                      !isOnPath(folder, s.st_dev, s.st_ino);
      subfolders += entry.descend;
    }
    std::sort(folder.entries.begin(), folder.entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    entries_.fetch_add(folder.entries.size(), std::memory_order_relaxed);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
    if (subfolders == 0) return;

    // Subfolders open from this folder if it stays open, else from its opener.
    const std::uint32_t distance = from ? folder.depth - from->folder->depth : 0;
    std::shared_ptr<OpenFolder> opener = from;
    if (!from || distance >= ANCHOR_SPACING ||
        kept_.load(std::memory_order_relaxed) < keepBudget_) {
      opener = std::make_shared<OpenFolder>(std::move(handle), &folder, kept_);
    } else {
      handle.reset();
    }
    for (Entry& entry : folder.entries) {
      if (!entry.descend) continue;
      entry.folder = std::make_unique<Folder>();
      Folder& sub = *entry.folder;
      sub.parent = &folder;
      sub.name = &entry.name;
      sub.device = entry.device;
      sub.inode = entry.inode;
      sub.depth = folder.depth + 1;
      found.push_back({&sub, opener});
    }
  }

  /// Whether `folder` or one of its ancestors is the directory (device, inode):
  /// a mount that shows a folder inside itself.
  static bool isOnPath(const Folder& folder, dev_t device, ino_t inode) {
    for (const Folder* f = &folder; f; f = f->parent)
      if (f->inode == inode && f->device == device) return true;
    return false;
  }

  void showProgress(ProgressLine& progress) {
    std::unique_lock<std::mutex> lock(progressMutex_, std::try_to_lock);
    if (lock.owns_lock())
      progress.update(entries_.load(std::memory_order_relaxed),
                      bytes_.load(std::memory_order_relaxed));
  }

  const ReadOptions& options_;
  const dev_t rootDevice_;
  const std::size_t keepBudget_;
  std::atomic<std::size_t> kept_{0};
  std::atomic<std::uint64_t> entries_{0};
  std::atomic<std::uint64_t> bytes_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Task> stack_;
  std::size_t busy_ = 0;
  bool stopped_ = false;
  std::exception_ptr failure_;

  std::mutex progressMutex_;
};

/// The threads to scan with: `jobs`, or one per core this process may use.
unsigned threadCount(unsigned jobs) {
  if (jobs > 0) return jobs;
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
    return static_cast<unsigned>(CPU_COUNT(&cpus));
  return std::max(1u, std::thread::hardware_concurrency());
}

/// How many listed folders may keep their descriptor for speed.
std::size_t keepBudget() {
  struct rlimit limit;
  rlim_t cur = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    cur = limit.rlim_cur;
  return static_cast<std::size_t>(std::clamp<rlim_t>(cur / 4, 4, 4096));
}

/// Lists the whole tree below `root` (open as `rootFd`, which the scan closes).
void listTree(Folder& root, int rootFd, const ReadOptions& options, ProgressLine& progress) {
  Scan scan(options, root.device, keepBudget());
  scan.start(&root);
  const unsigned threads = threadCount(options.jobs);
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads - 1);
    for (unsigned k = 1; k < threads; ++k)
      helpers.emplace_back([&] { scan.work(rootFd, progress); });
  } catch (...) {
    // Fewer threads then.
  }
  scan.work(rootFd, progress);
  for (std::thread& helper : helpers) helper.join();
  scan.rethrow();
}

/// Numbers the listed tree into `out` as a one-thread stack walk meets it: all
/// of a folder's entries in name order, then the subfolders' entries, the last
/// subfolder first. The first entry met of a file with several links, or of a
/// folder met twice, carries its size; later ones weigh 0, and a folder met
/// again is not entered. Frees the listing as it goes.
bool numberTree(std::unique_ptr<Folder> root, double rootBytes, const std::string& path,
                TreeData& out, std::string& error) {
  std::unordered_set<FileKey, FileKeyHash> seen;  // files with several links, and folders
  seen.insert({root->device, root->inode});
  detail::addNode(out, TreeData::NO_PARENT, path, rootBytes, 0);
  struct Pending {
    std::unique_ptr<Folder> folder;
    std::uint32_t node;
  };
  std::vector<Pending> stack;
  stack.push_back({std::move(root), 0});
  bool ok = true;
  while (!stack.empty()) {
    Pending dir = std::move(stack.back());
    stack.pop_back();
    if (!ok) {
      freeFolders(std::move(dir.folder));
      continue;
    }
    if (dir.folder->unreadable) ++out.unreadable;
    for (Entry& entry : dir.folder->entries) {
      if (out.size() == TreeData::NO_PARENT - 1) {
        error = path + ": too many entries";
        ok = false;
        break;
      }
      if (entry.unreadable) {
        ++out.unreadable;
        detail::addNode(out, dir.node, std::move(entry.name), 0, 0);
        continue;
      }
      bool counted;
      if (entry.isDirectory) {
        counted = entry.folder && seen.insert({entry.device, entry.inode}).second;
      } else {
        counted = entry.links <= 1 || seen.insert({entry.device, entry.inode}).second;
      }
      const std::uint32_t node = detail::addNode(out, dir.node, std::move(entry.name),
                                                 counted ? static_cast<double>(entry.bytes) : 0, 0);
      if (counted && entry.folder) {
        stack.push_back({std::move(entry.folder), node});
      } else {
        freeFolders(std::move(entry.folder));
      }
    }
    freeFolders(std::move(dir.folder));
  }
  if (!ok) out = TreeData();
  return ok;
}

}  // namespace

bool readDirectory(const std::string& path, const ReadOptions& options, TreeData& out,
                   std::string& error) {
  out = TreeData();
  out.source = path;
  out.weightsAreBytes = true;
  // The input itself is followed if it is a link, as disk-usage tools do.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  int fd = -1;
  if (S_ISDIR(info.st_mode)) {
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 &&
        (fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)) {
      close(fd);  // replaced since it was examined
      fd = -1;
    }
  }
  const double rootBytes = options.apparentSize ? static_cast<double>(info.st_size)
                                                : static_cast<double>(info.st_blocks) * 512.0;
  if (!S_ISDIR(info.st_mode)) {
    detail::addNode(out, TreeData::NO_PARENT, path, rootBytes, 0);
    return true;
  }
  auto root = std::make_unique<Folder>();
  root->name = &path;
  root->device = info.st_dev;
  root->inode = info.st_ino;
  if (fd < 0) {
    // A folder that cannot be opened: itself, with nothing inside.
    root->unreadable = true;
  } else {
    ProgressLine progress(options.progress);
    try {
      listTree(*root, fd, options, progress);
    } catch (...) {
      freeFolders(std::move(root));
      throw;
    }
  }
  return numberTree(std::move(root), rootBytes, path, out, error);
}

}  // namespace hv
