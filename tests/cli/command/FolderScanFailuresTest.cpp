// A folder scan that meets a limit or a folder it may not read: the whole
// total or exit 1 with one line, never a smaller total with exit 0.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "fixtures/RunHalvane.h"
#include "fixtures/Sanitized.h"
#include "fixtures/TempFolder.h"

namespace {

using hv::test::readFile;
using hv::test::RunResult;

/// How a run is limited.
struct Limits {
  bool limited = false;
  decltype(RLIMIT_AS) resource = RLIMIT_AS;  // or RLIMIT_NOFILE
  rlim_t value = 0;
  bool asNobody = false;  // without root's right to read every folder
};

/// Runs the command with `limits`, standard output and error captured through
/// files in `folder`.
RunResult runLimited(const std::vector<std::string>& args, const Limits& limits,
                     const std::string& folder) {
  const std::string outPath = folder + "/.out", errPath = folder + "/.err";
  pid_t child = ::fork();
  if (child == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || null < 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (int fd : {null, out, err}) ::close(fd);
    if (limits.asNobody) {
      const uid_t nobody = 65534;
      if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0)
        ::_exit(125);
    }
    struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (limits.limited) {
      struct rlimit limit = {limits.value, limits.value};
      if (::setrlimit(limits.resource, &limit) != 0) ::_exit(124);
    }
    hv::test::execHalvane(args);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return result;
}

/// The root's value in a CSV the command wrote: the total of the scan.
std::string rootTotal(const std::string& csv) {
  const std::size_t row = csv.find('\n');
  if (row == std::string::npos) return "";
  std::size_t at = row + 1;
  for (int field = 0; field < 4; ++field) {
    at = csv.find(',', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  return csv.substr(at, csv.find(',', at) - at);
}

/// Whether `err` is exactly one line from the command.
bool oneLine(const std::string& err) {
  return err.rfind("halvane: ", 0) == 0 && err.find('\n') == err.size() - 1;
}

class FolderScanFailures : public hv::test::TempFolderTest {
 protected:
  /// dir/tree: `entries` files and folders in folders, in a random shape.
  std::string makeTree(int entries) {
    std::string root = dir + "/tree";
    EXPECT_EQ(0, ::mkdir(root.c_str(), 0755));
    std::mt19937 random(11);
    std::vector<std::string> folders{root};
    for (int k = 0; k < entries; ++k) {
      const std::string path = folders[random() % folders.size()] + "/e" + std::to_string(k);
      if (random() % 10 < 3) {
        EXPECT_EQ(0, ::mkdir(path.c_str(), 0755));
        folders.push_back(path);
      } else {
        hv::test::writeFile(path, std::string(random() % 5000, 'v'));
      }
    }
    return root;
  }

  /// The total of a scan of `root` without limits, on one thread.
  std::string wholeTotal(const std::string& root) {
    RunResult whole = runLimited({root, "-j", "1", "-T", "csv", "-q"}, {}, dir);
    EXPECT_EQ(0, whole.status) << whole.err;
    return rootTotal(whole.out);
  }
};

TEST_F(FolderScanFailures, FewDescriptorsGiveTheWholeTotalOrOneLine) {
#ifdef HALVANE_TEST_ADDRESS_SANITIZED
  // The sanitizers check memory through a pipe of their own; under these
  // limits they find no descriptor for it and report every object as invalid.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  const std::string root = makeTree(3000);
  const std::string total = wholeTotal(root);
  ASSERT_NE("", total);
  struct Case {
    rlim_t descriptors;
    const char* jobs;
  };
  const Case CASES[] = {{16, "8"}, {16, "32"}, {12, "8"}, {24, "32"}, {6, "8"}};
  for (const Case& c : CASES) {
    SCOPED_TRACE("ulimit -n " + std::to_string(c.descriptors) + ", -j " + c.jobs);
    for (int repeat = 0; repeat < 3; ++repeat) {
      RunResult r = runLimited({root, "-j", c.jobs, "-T", "csv"},
                               {true, RLIMIT_NOFILE, c.descriptors, false}, dir);
      if (r.status == 0) {
        EXPECT_EQ(total, rootTotal(r.out));
        EXPECT_EQ("", r.err);
      } else {
        EXPECT_EQ(1, r.status);
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("Too many open files")) << r.err;
      }
    }
  }
}

// Threads that cannot get memory make the run fail, at whatever limit;
// under a limit that fits the whole run the total is right.
TEST_F(FolderScanFailures, TooLittleMemoryIsExitOneAtEveryLimit) {
#ifdef HALVANE_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#else
  // Many folders, so that a folder dropped shows in the total.
  const std::string root = dir + "/tree";
  ASSERT_EQ(0, ::mkdir(root.c_str(), 0755));
  for (int d = 0; d < 200; ++d) {
    const std::string folder = root + "/d" + std::to_string(d);
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    for (int f = 0; f < 50; ++f) hv::test::writeFile(folder + "/f" + std::to_string(f), "");
  }
  const std::string total = wholeTotal(root);
  ASSERT_NE("", total);
  int failed = 0, whole = 0;
  for (rlim_t mib = 100; mib <= 1000; mib += 30) {
    SCOPED_TRACE("ulimit -v " + std::to_string(mib << 10));
    RunResult r =
        runLimited({root, "-j", "8", "-T", "csv"}, {true, RLIMIT_AS, mib << 20, false}, dir);
    if (r.status == 0) {
      ++whole;
      EXPECT_EQ(total, rootTotal(r.out));
      EXPECT_EQ("", r.err);
    } else {
      ++failed;
      EXPECT_EQ(1, r.status);
      EXPECT_TRUE(oneLine(r.err)) << r.err;
      EXPECT_NE(std::string::npos, r.err.find("memory")) << r.err;
    }
  }
  EXPECT_LT(0, failed) << "no limit low enough to fail";
  EXPECT_LT(0, whole) << "no limit high enough to succeed";
#endif
}

// Root reads every folder whatever its mode; these runs are as "nobody".
TEST_F(FolderScanFailures, UnreadableFoldersAreNamedAndAnUnreadableInputFails) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  ASSERT_EQ(0, ::chmod(dir.c_str(), 0755));
  const std::string root = dir + "/tree";
  ASSERT_EQ(0, ::mkdir(root.c_str(), 0755));
  hv::test::writeFile(root + "/file", "text");
  for (const char* name : {"l1", "l2", "l3", "l4", "l5"}) {
    ASSERT_EQ(0, ::mkdir((root + "/" + name).c_str(), 0755));
    hv::test::writeFile(root + "/" + name + "/inside", "secret");
  }
  struct Case {
    const char* what;
    std::vector<const char*> locked;
    std::string input;
    int status;
    std::string err;
  };
  const Case CASES[] = {
      {"one folder locked",
       {"l3"},
       root,
       0,
       "halvane: note: " + root + ": 1 entry could not be read and counts as empty: \"" + root +
           "/l3\"\n"},
      {"five folders locked",
       {"l1", "l2", "l3", "l4", "l5"},
       root,
       0,
       "halvane: note: " + root + ": 5 entries could not be read and count as empty: \"" + root +
           "/l1\", \"" + root + "/l2\", \"" + root + "/l3\" and 2 more\n"},
      {"the input locked",
       {"l2"},
       root + "/l2",
       1,
       "halvane: " + root + "/l2: cannot read: Permission denied\n"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    for (const char* name : c.locked) ASSERT_EQ(0, ::chmod((root + "/" + name).c_str(), 0));
    for (const char* jobs : {"1", "8"}) {
      RunResult r =
          runLimited({c.input, "-j", jobs, "-T", "csv"}, {false, RLIMIT_AS, 0, true}, dir);
      EXPECT_EQ(c.status, r.status) << "-j " << jobs << ": " << r.err;
      EXPECT_EQ(c.err, r.err) << "-j " << jobs;
      if (c.status != 0) {
        EXPECT_EQ("", r.out) << "-j " << jobs;
      }
    }
    for (const char* name : c.locked) ASSERT_EQ(0, ::chmod((root + "/" + name).c_str(), 0755));
  }
}

}  // namespace
