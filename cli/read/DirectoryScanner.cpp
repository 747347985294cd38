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
// The quarter is of the descriptors still free when the scan starts.
//
// Failures: an entry that cannot be read for lack of permission, or that
// vanished or was replaced after its folder was listed, counts as unreadable
// and the scan goes on. A thread that finds no descriptor free waits until
// another thread closes one, so that the scan goes on with fewer threads;
// only when every working thread waits and none closes one does the scan fail.
// Running out of memory throws std::bad_alloc; any other error ends the scan
// with a message naming the path.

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
#include <new>
#include <thread>
#include <unordered_set>

#include "base/Cores.h"
#include "read/ReaderSupport.h"

namespace hv {
namespace detail {
ScanOpenHook scanOpenHook = nullptr;
}  // namespace detail

namespace {

constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
constexpr std::uint32_t ANCHOR_SPACING = 32;

/// Descriptors the scans have closed, so that a thread waiting for one can
/// tell that one was given back, and those the calling thread has closed.
std::atomic<std::uint64_t> descriptorsClosed{0};
thread_local std::uint64_t descriptorsClosedHere = 0;

void countClose() {
  descriptorsClosed.fetch_add(1, std::memory_order_relaxed);
  ++descriptorsClosedHere;
}

void closeDescriptor(int fd) {
  close(fd);
  countClose();
}

/// What a failed call on the tree means for the scan.
enum class Fault {
  Unreadable,    // permission denied, or vanished or replaced since listed: counted, go on
  NoDescriptor,  // none free for now
  Fatal,         // anything else: the scan stops with a message
};

/// Classifies `error` (an errno value); throws std::bad_alloc for ENOMEM.
Fault faultOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:  // a link put in place of a listed folder, refused by O_NOFOLLOW
      return Fault::Unreadable;
    case EMFILE:
    case ENFILE:
      return Fault::NoDescriptor;
    case ENOMEM:
      throw std::bad_alloc();
    default:
      return Fault::Fatal;
  }
}

/// A scan that cannot go on, with its one-line message.
struct ScanFailure {
  std::string message;
};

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
  void operator()(DIR* handle) const {
    closedir(handle);
    countClose();
  }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

/// The path of `folder`, or of its entry `name`, for messages.
std::string pathOf(const Folder& folder, const std::string* name = nullptr) {
  std::vector<const std::string*> names;
  if (name) names.push_back(name);
  for (const Folder* f = &folder; f; f = f->parent) names.push_back(f->name);
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += **it;
  }
  return path;
}

[[noreturn]] void failOn(const std::string& path, int error) {
  throw ScanFailure{path + ": cannot read: " + std::strerror(error)};
}

/// A listed folder whose descriptor stays open for opening its subfolders.
/// `kept` counts it already; the destructor takes it off.
struct OpenFolder {
  OpenFolder(DirHandle handle, const Folder* folder, std::atomic<std::size_t>& kept)
      : handle(std::move(handle)), folder(folder), kept(kept) {}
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
        {
          Section section(*this);
          int fd = task.from ? reachFolder(task, chain, section.gate) : rootFd;
          if (fd < 0) {
            task.folder->unreadable = true;
          } else {
            listFolder(*task.folder, fd, task.from, found);
          }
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
  /// Opening and listing one folder: without the gate while descriptors
  /// suffice, counted in ungated_; through the gate, one thread at a time,
  /// once a thread found none free.
  struct Section {
    explicit Section(Scan& scan) : scan(scan), gate(scan.gate_, std::defer_lock) {
      scan.ungated_.fetch_add(1);
      if (scan.squeezed_.load()) {
        scan.ungated_.fetch_sub(1);
        gate.lock();
      }
    }
    ~Section() {
      if (!gate.owns_lock()) scan.ungated_.fetch_sub(1);
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
    Scan& scan;
    std::unique_lock<std::mutex> gate;
  };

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

  /// Opens task.folder; -1 when it counts as unreadable. Without a free
  /// descriptor, the scan goes on one thread at a time (`gate` is then
  /// locked and stays so for the listing): the thread at the gate tries
  /// again each time a thread that is still listing without it closes a
  /// descriptor, and fails when none is left to do so.
  int reachFolder(const Task& task, std::vector<const Folder*>& chain,
                  std::unique_lock<std::mutex>& gate) {
    for (;;) {
      const std::uint64_t closed = descriptorsClosed.load() - descriptorsClosedHere;
      const int fd = openFolder(task, chain);
      if (fd >= 0) return fd;
      const int error = errno;
      switch (faultOf(error)) {
        case Fault::Unreadable:
          return -1;
        case Fault::NoDescriptor:
          if (!gate.owns_lock()) {
            squeezed_.store(true);
            ungated_.fetch_sub(1);
            gate.lock();
            continue;
          }
          if (waitForDescriptor(closed)) continue;
          [[fallthrough]];
        case Fault::Fatal:
          failOn(pathOf(*task.folder), error);
      }
    }
  }

  /// At the gate: waits until a thread other than this one has closed a
  /// descriptor since the scan closed `closedBefore` of them (this
  /// thread's own not counted). False when no thread lists without the
  /// gate any more, so that none will, or when the scan stops.
  bool waitForDescriptor(std::uint64_t closedBefore) {
    for (;;) {
      if (descriptorsClosed.load() - descriptorsClosedHere != closedBefore) return true;
      if (ungated_.load() == 0) {
        return descriptorsClosed.load() - descriptorsClosedHere != closedBefore;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  /// Opens task.folder one level at a time from task.from, each level a
  /// directory that is not a link and is the one listed before. -1 with
  /// errno set when it fails; ENOENT when a level was replaced.
  int openFolder(const Task& task, std::vector<const Folder*>& chain) {
    chain.clear();
    for (const Folder* f = task.folder; f != task.from->folder; f = f->parent) chain.push_back(f);
    int at = dirfd(task.from->handle.get());
    int fd = -1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const Folder& step = **it;
      if (detail::scanOpenHook) detail::scanOpenHook(at, step.name->c_str());
      const int opened = openat(at, step.name->c_str(), OPEN_FLAGS);
      const int error = errno;
      if (fd >= 0) closeDescriptor(fd);
      fd = opened;
      if (fd < 0) {
        errno = error;
        return -1;
      }
      struct stat info;
      if (fstat(fd, &info) != 0) {
        const int statError = errno;
        closeDescriptor(fd);
        errno = statError;
        return -1;
      }
      if (info.st_dev != step.device || info.st_ino != step.inode) {
        closeDescriptor(fd);  // replaced since it was listed
        errno = ENOENT;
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
      const int error = errno;
      closeDescriptor(fd);
      if (faultOf(error) != Fault::Unreadable) failOn(pathOf(folder), error);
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
    if (errno != 0) {
      const int error = errno;
      if (faultOf(error) != Fault::Unreadable) failOn(pathOf(folder), error);
      folder.unreadable = true;  // removed while being listed
    }

    // Each entry examined where it is, without following it.
    std::uint64_t bytes = 0;
    std::size_t subfolders = 0;
    for (Entry& entry : folder.entries) {
      struct stat s;
      if (fstatat(dirfd(handle.get()), entry.name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (faultOf(error) != Fault::Unreadable) failOn(pathOf(folder, &entry.name), error);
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
    if (!from || distance >= ANCHOR_SPACING) {
      kept_.fetch_add(1, std::memory_order_relaxed);
      opener = std::make_shared<OpenFolder>(std::move(handle), &folder, kept_);
    } else if (keepOne()) {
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

  /// Counts one more kept folder if the budget allows it, and none once a
  /// thread found no descriptor free.
  bool keepOne() {
    if (squeezed_.load(std::memory_order_relaxed)) return false;
    std::size_t kept = kept_.load(std::memory_order_relaxed);
    while (kept < keepBudget_) {
      if (kept_.compare_exchange_weak(kept, kept + 1, std::memory_order_relaxed)) return true;
    }
    return false;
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
  std::atomic<bool> squeezed_{false};    // a thread found no descriptor free
  std::atomic<std::size_t> ungated_{0};  // threads opening or listing without the gate
  std::mutex gate_;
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
  return jobs > 0 ? jobs : usableCores();
}

/// Descriptors this process has open, or 0 when that cannot be told.
std::size_t openDescriptors() {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return 0;
  std::size_t count = 0;
  while (const dirent* entry = readdir(fds)) count += entry->d_name[0] != '.';
  closedir(fds);
  return count > 0 ? count - 1 : 0;  // not the one listing them
}

/// How many listed folders may keep their descriptor for speed: a quarter
/// of those the process may still open.
std::size_t keepBudget() {
  struct rlimit limit;
  rlim_t cur = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    cur = limit.rlim_cur;
  const rlim_t open = std::min<rlim_t>(openDescriptors(), cur);
  return static_cast<std::size_t>(std::clamp<rlim_t>((cur - open) / 4, 2, 4096));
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

/// Counts `node` as unreadable, and keeps its path if it is among the
/// first few in byte order. O(depth).
void countUnreadable(TreeData& out, std::uint32_t node) {
  ++out.unreadable;
  std::vector<std::uint32_t> chain;
  for (std::uint32_t k = node; k != TreeData::NO_PARENT; k = out.parent[k]) chain.push_back(k);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += out.names[*it];
  }
  std::vector<std::string>& paths = out.unreadablePaths;
  auto at = std::upper_bound(paths.begin(), paths.end(), path);
  if (at == paths.end() && paths.size() >= TreeData::UNREADABLE_PATHS) return;
  paths.insert(at, std::move(path));
  if (paths.size() > TreeData::UNREADABLE_PATHS) paths.pop_back();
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
    if (dir.folder->unreadable) countUnreadable(out, dir.node);
    for (Entry& entry : dir.folder->entries) {
      if (out.size() == TreeData::NO_PARENT - 1) {
        error = path + ": too many entries";
        ok = false;
        break;
      }
      if (entry.unreadable) {
        countUnreadable(out, detail::addNode(out, dir.node, std::move(entry.name), 0, 0));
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

std::string unreadableNote(const TreeData& tree) {
  std::string note = std::to_string(tree.unreadable) +
                     (tree.unreadable == 1 ? " entry could not be read and counts as empty"
                                           : " entries could not be read and count as empty");
  // Whole paths in quotes; the message line escapes control bytes.
  const char* separator = ": \"";
  for (const std::string& path : tree.unreadablePaths) {
    note += separator;
    for (char c : path) {
      if (c == '"' || c == '\\') note += '\\';
      note += c;
    }
    note += '"';
    separator = ", \"";
  }
  if (!tree.unreadablePaths.empty() && tree.unreadable > tree.unreadablePaths.size())
    note += " and " + std::to_string(tree.unreadable - tree.unreadablePaths.size()) + " more";
  return note;
}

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
    if (fd < 0) {
      // Nothing of it can be read: no tree rather than an empty folder.
      const int openError = errno;
      if (openError == ENOMEM) throw std::bad_alloc();
      error = path + ": cannot read: " + std::strerror(openError);
      return false;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
      close(fd);
      error = path + ": cannot read: replaced while it was being opened";
      return false;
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
  {
    ProgressLine progress(options.progress);
    try {
      listTree(*root, fd, options, progress);
    } catch (const ScanFailure& failure) {
      freeFolders(std::move(root));
      error = failure.message;
      return false;
    } catch (...) {
      freeFolders(std::move(root));
      throw;
    }
  }
  return numberTree(std::move(root), rootBytes, path, out, error);
}

}  // namespace hv
