/*
 * Runs the directory reader on real folders and checks the tree it returns. The fixture builds a
 * small folder with a hard link, a symbolic link and an unreadable folder, and removes it after
 * each test. byPath turns the flat node lists back into relative paths, so the tests can look
 * nodes up by name. The remaining tests use system paths for what the fixture cannot offer, such
 * as a second file system.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "Readers.h"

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
    // A writable array, because mkdtemp replaces the X's in place.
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
    // Done last: once the mode is 0, an unprivileged user could no longer create secret.txt
    // inside.
    ASSERT_EQ(0, chmod((root_ + "/locked").c_str(), 0));
  }

  void TearDown() override {
    // An unprivileged rm could not list the folder with mode 0, so its rights come back first.
    chmod((root_ + "/locked").c_str(), 0755);
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
  }

  // The parent folder has to exist already. A short write counts as a failure, since the tests
  // rely on exact sizes.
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
    // Starts at 1 because the root has no relative path. For "sub/b.bin" the path begins as
    // "b.bin", gains "sub/" from its parent and stops there, as the next parent is 0.
    for (std::uint32_t k = 1; k < tree.size(); ++k) {
      std::string path = tree.names[k];
      for (std::uint32_t p = tree.parent[k]; p != 0 && p != TreeData::NO_PARENT; p = tree.parent[p])
        path = tree.names[p] + "/" + path;
      paths[path] = k;
    }
    return paths;
  }

  std::string root_;
};

TEST_F(DirectoryScan, CountsEachFileOnceAndDoesNotFollowLinks) {
  hv::ReadOptions options;
  // Weighs files by their length, so the numbers below do not depend on the file system's block
  // size.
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
  // In name order a.txt comes before sub, so the link met second is the one that weighs 0.
  EXPECT_EQ(0, tree.weights[paths["sub/hard"]]);  // already counted as a.txt
  EXPECT_EQ(3000, tree.weights[paths["sub/b.bin"]]);
  EXPECT_EQ(2, tree.weights[paths["sub/loop"]]);  // the link's own size: ".."
  EXPECT_EQ(0, tree.weights[paths["empty"]]);
  // A folder with entries has no weight of its own and is marked NaN, while the empty one above
  // weighs 0. NaN equals nothing, so it needs isnan.
  EXPECT_TRUE(std::isnan(tree.weights[paths["sub"]]));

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
  // st_blocks counts units of 512 bytes, whatever block size the file system uses.
  EXPECT_EQ(double(info.st_blocks) * 512, tree.weights[byPath(tree)["sub/b.bin"]]);
}

// Root reads every folder whatever its mode; the check runs as "nobody" then.
TEST_F(DirectoryScan, CountsUnreadableFoldersAndGoesOn) {
  // Returns a number instead of using EXPECT, because it may run in a forked child, whose recorded
  // failures would never reach the parent. The exit status carries the number across.
  auto check = [this]() -> int {
    TreeData tree;
    std::string error;
    if (!hv::readDirectory(root_, {}, tree, error)) return 10;
    auto paths = byPath(tree);
    if (tree.unreadable != 1) return 11;
    if (paths.count("locked") != 1 || paths.count("locked/secret.txt") != 0) return 12;
    if (tree.weights[paths["locked"]] != 0) return 13;
    // sub follows locked in name order, so finding its file shows that the scan went on after the
    // failure.
    if (paths.count("sub/b.bin") != 1) return 14;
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
    // The group goes first, because after giving up the root user the process may no longer change
    // it. Setting the real, effective and saved ids leaves no way back to root.
    if (setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0) _exit(20);
    // _exit ends the child here, so it neither runs the fixture's TearDown on the shared folder
    // nor continues with other tests.
    _exit(check());
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // The exit status has a meaning only if the child was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "10 failed, 11 unreadable count, 12 locked listed, "
                                       "13 locked weight, 14 scan stopped, 20 no privilege drop";
}

// /dev/pts is its own file system wherever pseudo terminals exist.
TEST(DirectoryScanner, StaysOnOneFileSystem) {
  struct stat dev, pts;
  if (stat("/dev", &dev) != 0 || stat("/dev/pts", &pts) != 0 || dev.st_dev == pts.st_dev)
    GTEST_SKIP() << "no /dev/pts mounted apart from /dev here";
  // Counts the direct entries of /dev/pts. One pass is enough because a parent comes before its
  // children, so node is known when the first entry arrives.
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
    // The folder itself has to be listed in both modes; otherwise a count of 0 could just mean
    // that pts is absent.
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
  // A path to a plain file gives a tree of one node.
  EXPECT_EQ(1u, tree.size());
  EXPECT_FALSE(hv::readDirectory("/nonexistent/x", {}, tree, error));
  // The path, then the system's own wording for ENOENT.
  EXPECT_EQ("/nonexistent/x: cannot read: No such file or directory", error);
}

}  // namespace
