#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "fixtures/Sanitized.h"
#include "read/ReaderSupport.h"
#include "read/Readers.h"

namespace {

using hv::TreeData;

/// root/
///   a.txt            1000 bytes
///   empty/
///   locked/          mode 000, holds secret.txt
///   sub/
///     b.bin          3000 bytes
///     hard           a second link to a.txt
///     loop -> ..     a symbolic link back up
class DirectoryScan : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/readers-scan-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(name));
    root_ = name;
    chmod(root_.c_str(), 0755);  // a scan without privileges must reach it
    writeFile("a.txt", 1000);
    ASSERT_EQ(0, mkdir((root_ + "/empty").c_str(), 0755));
    ASSERT_EQ(0, mkdir((root_ + "/sub").c_str(), 0755));
    writeFile("sub/b.bin", 3000);
    ASSERT_EQ(0, link((root_ + "/a.txt").c_str(), (root_ + "/sub/hard").c_str()));
    ASSERT_EQ(0, symlink("..", (root_ + "/sub/loop").c_str()));
    ASSERT_EQ(0, mkdir((root_ + "/locked").c_str(), 0755));
    writeFile("locked/secret.txt", 10);
    ASSERT_EQ(0, chmod((root_ + "/locked").c_str(), 0));
  }

  void TearDown() override {
    chmod((root_ + "/locked").c_str(), 0755);
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
  }

  void writeFile(const std::string& relative, std::size_t bytes) {
    std::string path = root_ + "/" + relative;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string data(bytes, 'x');
    ASSERT_EQ(ssize_t(bytes), write(fd, data.data(), bytes));
    close(fd);
  }

  /// "sub/b.bin" -> node index, built from the parent links.
  static std::map<std::string, std::uint32_t> byPath(const TreeData& tree) {
    std::map<std::string, std::uint32_t> paths;
    for (std::uint32_t k = 1; k < tree.size(); ++k) {
      std::string path = tree.names[k];
      for (std::uint32_t p = tree.parent[k]; p != 0 && p != TreeData::NO_PARENT; p = tree.parent[p])
        path = tree.names[p] + "/" + path;
      paths[path] = k;
    }
    return paths;
  }

  /// The size of root/relative itself, as the scan counts it.
  double ownSize(const std::string& relative, bool apparent) const {
    struct stat info;
    if (lstat((root_ + "/" + relative).c_str(), &info) != 0) return -1;
    return apparent ? double(info.st_size) : double(info.st_blocks) * 512;
  }

  std::string root_;
};

TEST_F(DirectoryScan, CountsEachFileOnceAndDoesNotFollowLinks) {
  hv::ReadOptions options;
  options.apparentSize = true;
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readInput(root_, hv::InputFormat::Auto, options, tree, error)) << error;
  EXPECT_TRUE(tree.weightsAreBytes);
  EXPECT_EQ(root_, tree.names[0]);
  EXPECT_EQ(TreeData::NO_PARENT, tree.parent[0]);
  EXPECT_EQ("", hv::diagnoseTree(tree));

  auto paths = byPath(tree);
  ASSERT_EQ(1u, paths.count("a.txt"));
  ASSERT_EQ(1u, paths.count("sub/hard"));
  ASSERT_EQ(1u, paths.count("sub/loop"));
  ASSERT_EQ(0u, paths.count("sub/loop/a.txt"));  // the link was not followed
  EXPECT_EQ(1000, tree.weights[paths["a.txt"]]);
  EXPECT_EQ(0, tree.weights[paths["sub/hard"]]);  // already counted as a.txt
  EXPECT_EQ(3000, tree.weights[paths["sub/b.bin"]]);
  EXPECT_EQ(2, tree.weights[paths["sub/loop"]]);  // the link's own size: ".."
  // Folders weigh their own size, empty or not.
  EXPECT_EQ(ownSize("empty", true), tree.weights[paths["empty"]]);
  EXPECT_EQ(ownSize("sub", true), tree.weights[paths["sub"]]);
  EXPECT_EQ(ownSize("", true), tree.weights[0]);

  // Entries of a directory in name order, each after its parent.
  std::vector<std::string> rootChildren;
  for (std::uint32_t k = 1; k < tree.size(); ++k)
    if (tree.parent[k] == 0) rootChildren.push_back(tree.names[k]);
  EXPECT_EQ((std::vector<std::string>{"a.txt", "empty", "locked", "sub"}), rootChildren);
}

TEST_F(DirectoryScan, AllocatedSizeByDefault) {
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readDirectory(root_, {}, tree, error)) << error;
  struct stat info;
  ASSERT_EQ(0, lstat((root_ + "/sub/b.bin").c_str(), &info));
  EXPECT_EQ(double(info.st_blocks) * 512, tree.weights[byPath(tree)["sub/b.bin"]]);
}

// Root reads every folder whatever its mode; the check runs as "nobody" then.
TEST_F(DirectoryScan, CountsUnreadableFoldersAndGoesOn) {
  auto check = [this]() -> int {
    for (unsigned jobs : {1u, 4u}) {
      hv::ReadOptions options;
      options.jobs = jobs;
      TreeData tree;
      std::string error;
      if (!hv::readDirectory(root_, options, tree, error)) return 10;
      auto paths = byPath(tree);
      if (tree.unreadable != 1) return 11;
      if (paths.count("locked") != 1 || paths.count("locked/secret.txt") != 0) return 12;
      if (tree.weights[paths["locked"]] != ownSize("locked", false)) return 13;
      if (paths.count("sub/b.bin") != 1) return 14;
      if (tree.unreadablePaths != std::vector<std::string>{root_ + "/locked"}) return 15;
      if (hv::unreadableNote(tree) !=
          "1 entry could not be read and counts as empty: \"" + root_ + "/locked\"")
        return 16;
      // The folder given cannot be read at all: no tree, one line.
      if (hv::readDirectory(root_ + "/locked", options, tree, error)) return 17;
      if (error != root_ + "/locked: cannot read: Permission denied") return 18;
    }
    return 0;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(0, check());
    return;
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uid_t nobody = 65534;
    if (setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0) _exit(20);
    _exit(check());
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status))
      << "10 failed, 11 unreadable count, 12 locked listed, 13 locked weight, 14 scan stopped, "
         "15 unreadable paths, 16 the note, 17 locked input read, 18 its message, "
         "20 no privilege drop";
}

TEST(DirectoryScanner, NoteOnUnreadableEntries) {
  struct Case {
    std::uint64_t unreadable;
    std::vector<std::string> paths;
    std::string note;
  };
  const Case CASES[] = {
      {1, {"d/x"}, "1 entry could not be read and counts as empty: \"d/x\""},
      {2, {"d/x", "d/y"}, "2 entries could not be read and count as empty: \"d/x\", \"d/y\""},
      {3,
       {"d/x", "d/y", "d/z"},
       "3 entries could not be read and count as empty: \"d/x\", \"d/y\", \"d/z\""},
      {7,
       {"d/x", "d/y", "d/z"},
       "7 entries could not be read and count as empty: \"d/x\", \"d/y\", \"d/z\" and 4 more"},
      // Quotes in a name are escaped; a long path is not cut.
      {1, {"d/say \"hi\""}, "1 entry could not be read and counts as empty: \"d/say \\\"hi\\\"\""},
      {2,
       {std::string(100, 'p'), "q"},
       "2 entries could not be read and count as empty: \"" + std::string(100, 'p') + "\", \"q\""},
      // Read from a listing that names no paths: the count alone.
      {5, {}, "5 entries could not be read and count as empty"},
  };
  for (const Case& c : CASES) {
    TreeData tree;
    tree.unreadable = c.unreadable;
    tree.unreadablePaths = c.paths;
    EXPECT_EQ(c.note, hv::unreadableNote(tree));
  }
}

// /dev/pts is its own file system wherever pseudo terminals exist.
TEST(DirectoryScanner, StaysOnOneFileSystem) {
  struct stat dev, pts;
  if (stat("/dev", &dev) != 0 || stat("/dev/pts", &pts) != 0 || dev.st_dev == pts.st_dev)
    GTEST_SKIP() << "no /dev/pts mounted apart from /dev here";
  auto ptsEntries = [](bool oneFileSystem) {
    hv::ReadOptions options;
    options.oneFileSystem = oneFileSystem;
    TreeData tree;
    std::string error;
    EXPECT_TRUE(hv::readDirectory("/dev", options, tree, error)) << error;
    std::uint32_t node = TreeData::NO_PARENT;
    std::size_t entries = 0;
    for (std::uint32_t k = 0; k < tree.size(); ++k) {
      if (tree.parent[k] == 0 && tree.names[k] == "pts") node = k;
      if (node != TreeData::NO_PARENT && tree.parent[k] == node) ++entries;
    }
    EXPECT_NE(TreeData::NO_PARENT, node);
    return entries;
  };
  EXPECT_LT(0u, ptsEntries(false));
  EXPECT_EQ(0u, ptsEntries(true));
}

TEST(DirectoryScanner, FileAndMissingPath) {
  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readDirectory("/etc/hostname", {}, tree, error)) << error;
  EXPECT_EQ(1u, tree.size());
  EXPECT_FALSE(hv::readDirectory("/nonexistent/x", {}, tree, error));
  EXPECT_EQ("/nonexistent/x: cannot read: No such file or directory", error);
}

/// The total `du -s` gives for `path`, in bytes: disk usage, or apparent sizes.
double duTotal(const std::string& path, bool apparent) {
  std::string command =
      std::string("du -s ") + (apparent ? "-b" : "-B1") + " '" + path + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double total = -1;
  if (std::fscanf(pipe, "%lf", &total) != 1) total = -1;
  pclose(pipe);
  return total;
}

double sumOfWeights(const TreeData& tree) {
  double sum = 0;
  for (double w : tree.weights) sum += std::isnan(w) ? 0 : w;
  return sum;
}

/// Descriptors this process has open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds)) ++count;
    closedir(fds);
  }
  return count;
}

/// Children of `node`, by name.
std::vector<std::string> childrenOf(const TreeData& tree, std::uint32_t node) {
  std::vector<std::string> names;
  for (std::uint32_t k = 0; k < tree.size(); ++k)
    if (tree.parent[k] == node) names.push_back(tree.names[k]);
  return names;
}

void expectSameTree(const TreeData& expected, const TreeData& got, const std::string& what) {
  ASSERT_EQ(expected.size(), got.size()) << what;
  EXPECT_EQ(expected.parent, got.parent) << what;
  EXPECT_EQ(expected.weights, got.weights) << what;
  EXPECT_EQ(expected.lines, got.lines) << what;
  EXPECT_EQ(expected.unreadable, got.unreadable) << what;
  for (std::uint32_t k = 1; k < expected.size(); ++k)
    ASSERT_EQ(expected.names[k], got.names[k]) << what << ", node " << k;
}

// The weights, folders' own blocks included, add up to what du says.
TEST_F(DirectoryScan, TotalsMatchDiskUsage) {
  for (bool apparent : {false, true}) {
    hv::ReadOptions options;
    options.apparentSize = apparent;
    TreeData tree;
    std::string error;
    ASSERT_TRUE(hv::readDirectory(root_, options, tree, error)) << error;
    EXPECT_EQ(duTotal(root_, apparent), sumOfWeights(tree)) << "apparent " << apparent;
  }
}

TEST_F(DirectoryScan, LinkGivenAsInputIsScannedAsItsFolder) {
  const std::string link = root_ + ".link";
  ASSERT_EQ(0, symlink(root_.c_str(), link.c_str()));
  TreeData direct, viaLink;
  std::string error;
  ASSERT_TRUE(hv::readDirectory(root_, {}, direct, error)) << error;
  const bool read = hv::readInput(link, hv::InputFormat::Auto, {}, viaLink, error);
  unlink(link.c_str());
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(link, viaLink.names[0]);
  expectSameTree(direct, viaLink, "through " + link);
  auto paths = byPath(viaLink);
  EXPECT_EQ(1u, paths.count("sub/loop"));  // links inside are still not followed
  EXPECT_EQ(0u, paths.count("sub/loop/a.txt"));
}

/// A folder changed between its listing and its opening, by the scan's hook.
struct Swap {
  const char* what;
  bool linkOutside;  // sub becomes a link to a folder outside; else that folder moved in
};

std::string swapOutside;  // the folder outside the tree, holding "secret"
bool swapLink = false;
int swaps = 0;

void swapSub(int parentFd, const char* name) {
  if (std::string(name) != "sub" || swaps++ > 0) return;
  if (renameat(parentFd, "sub", parentFd, "sub.old") != 0) return;
  if (swapLink) {
    if (symlinkat(swapOutside.c_str(), parentFd, "sub") != 0) std::abort();
  } else if (renameat(AT_FDCWD, swapOutside.c_str(), parentFd, "sub") != 0) {
    std::abort();
  }
}

TEST_F(DirectoryScan, FolderSwappedAfterListingIsNotEntered) {
  const Swap CASES[] = {{"a link to a folder outside", true},
                        {"a folder moved in from outside", false}};
  for (const Swap& c : CASES) {
    for (unsigned jobs : {1u, 4u}) {
      swapOutside = root_ + ".outside";
      ASSERT_EQ(0, mkdir(swapOutside.c_str(), 0755));
      int secret = open((swapOutside + "/secret").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(secret, 0);
      close(secret);
      swapLink = c.linkOutside;
      swaps = 0;
      hv::detail::scanOpenHook = swapSub;
      hv::ReadOptions options;
      options.jobs = jobs;
      TreeData tree;
      std::string error;
      const std::size_t descriptors = openDescriptors();
      const bool read = hv::readDirectory(root_, options, tree, error);
      EXPECT_EQ(descriptors, openDescriptors()) << c.what << ": descriptors left open";
      hv::detail::scanOpenHook = nullptr;
      // Put the fixture back for the next case.
      const std::string sub = root_ + "/sub";
      if (c.linkOutside) {
        EXPECT_EQ(0, unlink(sub.c_str()));
        std::string clean = "rm -rf '" + swapOutside + "'";
        EXPECT_EQ(0, std::system(clean.c_str()));
      } else {
        std::string clean = "rm -rf '" + sub + "'";
        EXPECT_EQ(0, std::system(clean.c_str()));
      }
      ASSERT_EQ(0, rename((root_ + "/sub.old").c_str(), sub.c_str()));

      const std::string what = std::string(c.what) + ", " + std::to_string(jobs) + " threads";
      ASSERT_TRUE(read) << what << ": " << error;
      EXPECT_EQ(1, swaps) << what;
      auto paths = byPath(tree);
      ASSERT_EQ(1u, paths.count("sub")) << what;
      EXPECT_EQ(std::vector<std::string>{}, childrenOf(tree, paths["sub"])) << what;
      EXPECT_EQ(0u, paths.count("sub/secret")) << what;
      EXPECT_LE(1u, tree.unreadable) << what;  // the swapped folder could not be read
    }
  }
}

/// Makes root/name and returns it open.
int makeFolder(int parentFd, const std::string& name) {
  if (mkdirat(parentFd, name.c_str(), 0755) != 0) return -1;
  return openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

class ScanTree : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/readers-scantree-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(name));
    root_ = name;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
  }

  static void writeAt(int folderFd, const std::string& name, std::size_t bytes) {
    int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    std::string data(bytes, 'y');
    ASSERT_EQ(ssize_t(bytes), write(fd, data.data(), bytes));
    close(fd);
  }

  std::string root_;
};

// 40 folders of 200-byte names: the deepest paths are nearly twice PATH_MAX long.
TEST_F(ScanTree, PathsLongerThanPathMaxAreScanned) {
  const std::string long200(200, 'd');
  static_assert(40 * 201 > PATH_MAX, "the fixture must outgrow PATH_MAX");
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 40; ++level) {
    writeAt(fd, "file", 3000);
    int next = makeFolder(fd, long200);
    close(fd);
    ASSERT_GE(next, 0) << "level " << level;
    fd = next;
  }
  writeAt(fd, "bottom", 5000);
  close(fd);

  TreeData tree;
  std::string error;
  ASSERT_TRUE(hv::readDirectory(root_, {}, tree, error)) << error;
  EXPECT_EQ(0u, tree.unreadable);
  EXPECT_EQ(1u + 40 * 2 + 1, tree.size());
  EXPECT_EQ("bottom", tree.names.back());
  std::uint32_t depth = 0;
  for (std::uint32_t p = tree.parent.back(); p != TreeData::NO_PARENT; p = tree.parent[p]) ++depth;
  EXPECT_EQ(41u, depth);
  EXPECT_EQ(duTotal(root_, false), sumOfWeights(tree));
}

// A comb 10^4 levels deep: every level holds a folder still to be listed when
// the scan goes further down. Under the usual limit of 1024 descriptors the
// scan must not keep one open per level.
TEST_F(ScanTree, DeepTreeWithinTheDescriptorLimit) {
  constexpr int LEVELS = 10000;
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < LEVELS; ++level) {
    ASSERT_EQ(0, mkdirat(fd, "a", 0755));  // listed after the deeper "z", last in first out
    int next = makeFolder(fd, "z");
    close(fd);
    ASSERT_GE(next, 0) << "level " << level;
    fd = next;
  }
  close(fd);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(20);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1024);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(20);
    for (unsigned jobs : {1u, 6u}) {
      hv::ReadOptions options;
      options.jobs = jobs;
      TreeData tree;
      std::string error;
      if (!hv::readDirectory(root_, options, tree, error)) _exit(10);
      if (tree.unreadable != 0) _exit(11);
      if (tree.size() != 1u + 2 * LEVELS) _exit(12);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status))
      << "10 failed, 11 folders unread (descriptors ran out), 12 entries missing, 20 no limit";
}

// Many folders, files with hard links across them, links and empty folders:
// any number of threads gives the tree of one thread, field by field, and the
// same occurrence of each hard link carries its size.
TEST_F(ScanTree, ThreadsGiveTheSameTreeAsOneThread) {
  std::mt19937 random(2026);
  std::vector<std::string> folders{root_};
  std::vector<std::string> files;
  for (int k = 0; k < 600; ++k) {
    const std::string parent = folders[random() % folders.size()];
    const std::string path = parent + "/f" + std::to_string(random() % 1000);
    switch (random() % 5) {
      case 0:
      case 1:
        if (mkdir(path.c_str(), 0755) == 0) folders.push_back(path);
        break;
      case 2:
        if (!files.empty()) {
          if (link(files[random() % files.size()].c_str(), path.c_str()) != 0) continue;
          break;
        }
        [[fallthrough]];
      case 3: {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        std::string data(random() % 20000, 'z');
        ASSERT_EQ(ssize_t(data.size()), write(fd, data.data(), data.size()));
        close(fd);
        files.push_back(path);
        break;
      }
      default:
        if (symlink(folders[random() % folders.size()].c_str(), path.c_str()) != 0) continue;
    }
  }

  TreeData one;
  std::string error;
  hv::ReadOptions options;
  options.jobs = 1;
  const std::size_t descriptors = openDescriptors();
  ASSERT_TRUE(hv::readDirectory(root_, options, one, error)) << error;
  EXPECT_LT(300u, one.size());
  EXPECT_EQ(duTotal(root_, false), sumOfWeights(one));
  for (unsigned jobs : {2u, 3u, 8u, 16u}) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      options.jobs = jobs;
      TreeData many;
      ASSERT_TRUE(hv::readDirectory(root_, options, many, error)) << error;
      expectSameTree(one, many, std::to_string(jobs) + " threads");
      EXPECT_EQ(descriptors, openDescriptors()) << jobs << " threads: descriptors left open";
    }
  }
}

/// Descriptors in use, not counting the one that lists them.
std::size_t descriptorsInUse() {
  std::size_t count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) count += entry->d_name[0] != '.';
    closedir(fds);
  }
  return count - 1;
}

/// Whether two scans gave the same tree, field by field.
bool sameTree(const TreeData& a, const TreeData& b) {
  return a.parent == b.parent && a.weights == b.weights && a.names == b.names &&
         a.unreadable == b.unreadable;
}

// Folders in folders, a few thousand entries: with few descriptors free, by a
// low limit or by many already open, the threads that find none wait for one
// and the scan gives the tree of one thread without a limit; with too few for
// even one thread it fails, never a smaller tree.
TEST_F(ScanTree, FewDescriptorsGiveTheWholeTreeOrAnError) {
#ifdef HALVANE_TEST_ADDRESS_SANITIZED
  // The sanitizers check memory through a pipe of their own; under these
  // limits they find no descriptor for it and report every object as invalid.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  std::mt19937 random(7);
  std::vector<std::string> folders{root_};
  for (int k = 0; k < 4000; ++k) {
    const std::string parent = folders[random() % folders.size()];
    const std::string path = parent + "/e" + std::to_string(k);
    if (random() % 10 < 3) {
      ASSERT_EQ(0, mkdir(path.c_str(), 0755));
      folders.push_back(path);
    } else {
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      std::string data(random() % 9000, 'w');
      ASSERT_EQ(ssize_t(data.size()), write(fd, data.data(), data.size()));
      close(fd);
    }
  }
  hv::ReadOptions options;
  options.jobs = 1;
  TreeData one;
  std::string error;
  ASSERT_TRUE(hv::readDirectory(root_, options, one, error)) << error;
  ASSERT_EQ(4001u, one.size());
  ASSERT_EQ(duTotal(root_, false), sumOfWeights(one));

  struct Case {
    rlim_t limit;      // RLIMIT_NOFILE
    std::size_t free;  // descriptors left free below it, the others opened first
    unsigned jobs;
    bool whole;  // the whole tree; else an error
  };
  const Case CASES[] = {
      {16, 9, 8, true},      // a low limit
      {16, 6, 32, true},     //
      {1024, 14, 32, true},  // a thousand descriptors inherited
      {64, 4, 16, true},     //
      {64, 1, 8, false},     // the root and nothing more
  };
  for (const Case& c : CASES) {
    const std::string what = "limit " + std::to_string(c.limit) + ", " + std::to_string(c.free) +
                             " free, " + std::to_string(c.jobs) + " threads";
    if (descriptorsInUse() + c.free > c.limit) {
      ADD_FAILURE() << what << ": more descriptors open here already";
      continue;
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit limit;
      if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < c.limit) _exit(20);
      limit.rlim_cur = c.limit;
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(20);
      while (descriptorsInUse() + c.free < c.limit)
        if (open("/dev/null", O_RDONLY) < 0) _exit(21);
      hv::ReadOptions limited;
      limited.jobs = c.jobs;
      for (int repeat = 0; repeat < 3; ++repeat) {
        TreeData tree;
        std::string scanError;
        const bool read = hv::readDirectory(root_, limited, tree, scanError);
        if (read != c.whole) _exit(read ? 10 : 11);
        if (read && !sameTree(one, tree)) _exit(12);
        if (!read && scanError.find(": cannot read: Too many open files") == std::string::npos)
          _exit(13);
        if (!read && tree.size() != 0) _exit(14);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << what;
    EXPECT_EQ(0, WEXITSTATUS(status))
        << what << ": 10 read though it cannot, 11 failed, 12 not the tree of one thread, "
        << "13 not the message, 14 a tree with the error, 20 no limit, 21 no descriptors to fill";
  }
}

// On a terminal the scan shows a progress line, and wipes it at the end.
TEST_F(DirectoryScan, ShowsProgressOnATerminal) {
  for (unsigned jobs : {1u, 4u}) {
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
      hv::ReadOptions options;
      options.progress = true;
      options.jobs = jobs;
      TreeData tree;
      std::string error;
      _exit(hv::readDirectory(root_, options, tree, error) ? 0 : 10);
    }
    std::string shown;
    char buffer[256];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, got);
    close(terminal);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(0u, shown.find("\rScanning: ")) << jobs << " threads: " << shown;
    EXPECT_NE(std::string::npos, shown.find(" entries, ")) << shown;
    const std::string wipe = "\r\033[K";
    EXPECT_EQ(shown.size() - wipe.size(), shown.rfind(wipe)) << jobs << " threads: " << shown;
  }
}

}  // namespace
