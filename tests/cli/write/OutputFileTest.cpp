/*
 * Checks OutputFile against real files, pipes, devices, mounts and child processes. The usual path
 * is open(), text into stream(), then commit(); a test plays a failed run by letting the object
 * leave its scope without the commit, and then expects the old content and no extra name. Each
 * fixture test works in its own folder, looked at through read(), entries() and namesIn(). Cases
 * that need a signal, lesser rights or a private mount run in a forked child, and the parent
 * judges the exit status or message together with what is left on disk. Tables of cases drive the
 * tests for replacing, full disks and shared folders.
 */
#include "write/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace hv {
namespace {

/// A fresh folder per test, with helpers to look into it.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X characters.
    char name[] = "/tmp/halvane-output-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder = name;
  }
  // Runs after a failed ASSERT as well, so whatever a broken case left in the folder goes with it.
  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

  // A missing file reads as "", the same as an empty one. ReplacingAFileKeepsWhatTheUserHad relies
  // on this to recognise an output that did not exist before.
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Truncates what is there and reports no failure; a new file gets its mode from the umask. Use
  // writeText() where the mode or the success matters.
  void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Counts hidden names too, since a leftover temporary file may start with a dot. "." is left out
  // because its second character is the terminating zero, ".." because its second is '.', which is
  // not greater than '.'; ".out.svg" counts, as 'o' is greater.
  int entries() {
    int count = 0;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* e = ::readdir(dir)) count += e->d_name[0] != '.' || e->d_name[1] > '.' ? 1 : 0;
    ::closedir(dir);
    return count;
  }

  std::string folder;
};

TEST_F(OutputFileTest, TheFileAppearsOnlyWhenCommitted) {
  std::string path = folder + "/out.svg";
  std::string error;
  {
    OutputFile file;
    ASSERT_TRUE(file.open(path, error)) << error;
    file.stream() << std::string(200000, 'x');  // more than one buffer
    // Checked while the stream already holds 200000 bytes but before commit(), the only moment at
    // which an output written straight to its final name would show.
    EXPECT_FALSE(::access(path.c_str(), F_OK) == 0) << "visible before commit";
    ASSERT_TRUE(file.commit(error)) << error;
  }
  EXPECT_EQ(read(path), std::string(200000, 'x'));
  EXPECT_EQ(entries(), 1) << "a temporary file was left behind";
}

TEST_F(OutputFileTest, WithoutCommitAnExistingFileStaysAndNothingIsLeft) {
  std::string path = folder + "/out.json";
  write(path, "precious");
  {
    // The inner scope matters: the destructor has to run before the checks below, as it is the
    // step that ends an uncommitted run.
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    file.stream() << "half a resu";
  }  // a failed run never commits
  EXPECT_EQ(read(path), "precious");
  EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, AnInterruptedWriteLeavesNoTemporaryFile) {
  std::string path = folder + "/out.svg";
  write(path, "precious");
  pid_t child = ::fork();
  // The child leaves through a signal or _exit, never by returning. A return would carry on into
  // TearDown() and delete the folder the parent is about to inspect. Exit 3 means the open failed,
  // 4 that the signal did not end the process.
  if (child == 0) {
    OutputFile file;
    std::string error;
    if (!file.open(path, error)) ::_exit(3);
    file.stream() << std::string(100000, 'x');
    ::raise(SIGTERM);
    ::_exit(4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Must hold before WTERMSIG is read, which has a meaning only for a process that a signal ended.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(read(path), "precious");
  EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, ANewFileGetsTheModeOfTheUmask) {
  // The umask belongs to the whole process, so the result is gathered in `ok` and the old mask put
  // back before the first ASSERT; an early return with 027 in force would affect later tests.
  mode_t old = ::umask(027);
  std::string path = folder + "/masked.tsv";
  OutputFile file;
  std::string error;
  bool ok = file.open(path, error);
  file.stream() << "x";
  ok = ok && file.commit(error);
  ::umask(old);
  ASSERT_TRUE(ok) << error;
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // 0666 with the bits of 027 taken away leaves 0640.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(OutputFileTest, AFullDeviceIsAWriteError) {
  OutputFile file;
  std::string error;
  // /dev/full opens normally and fails each write with ENOSPC, so the error can only come from the
  // writing.
  ASSERT_TRUE(file.open("/dev/full", error)) << error;
  // So short a text may still sit in a buffer when the stream operator returns, so commit() has to
  // flush it and report what that flush met.
  file.stream() << std::string(100, 'x');
  EXPECT_FALSE(file.commit(error));
  EXPECT_NE(error.find("No space left"), std::string::npos) << error;
}

TEST_F(OutputFileTest, AFullStandardOutputIsAWriteError) {
  int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  OutputFile file;
  // The second argument is the label for messages: a bare descriptor has no path to name, and the
  // check below looks for this text in the error.
  file.openDescriptor(fd, "standard output");
  file.stream() << std::string(1 << 20, 'x');
  std::string error;
  EXPECT_FALSE(file.commit(error));
  EXPECT_NE(error.find("standard output"), std::string::npos) << error;
  ::close(fd);
}

TEST_F(OutputFileTest, PlacesThatCannotTakeAFileAreRefused) {
  // The first path is a folder itself, the second lies in a folder that does not exist. Both must
  // fail in open(), before the caller produces anything, with the path in the message.
  for (const std::string& path : {folder, folder + "/missing/out.svg"}) {
    OutputFile file;
    std::string error;
    EXPECT_FALSE(file.open(path, error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  EXPECT_EQ(entries(), 0);
}

// ---------------------------------------------------------------------------
// Replacing what the user had, as a shell's `>` would.

/// How one existing output is set up, and what replacing it must keep.
struct ReplaceCase {
  // Shown through SCOPED_TRACE, so a failure inside the loop tells which case it belongs to.
  const char* what;
  // Makes the files in `folder`; returns the name given to the output.
  std::function<std::string(const std::string& folder)> setUp;
  const char* readBack;   // the name, relative to the folder, whose content is checked
  bool keepsInode;        // the name read back is the same inode afterwards
  mode_t mode;            // its permission bits afterwards (0: not checked)
  const char* stillLink;  // a name that must still be a symbolic link afterwards, or ""
};

// Creates or truncates `path` with exactly the permission bits of `mode`. The mode given to open()
// is cut by the umask and ignored for an existing file, hence the fchmod: 0666 under a umask of
// 022 would otherwise end as 0644. True only if all bytes were written and the close succeeded.
bool writeText(const std::string& path, const std::string& text, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::fchmod(fd, mode);
  return ::close(fd) == 0 && ok;
}

// Follows links, so a link yields the inode of its target. 0 stands for a name that cannot be
// looked up, such as a dangling link.
ino_t inodeOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

const ReplaceCase REPLACE_CASES[] = {
    {"a private file stays private",
     [](const std::string& f) {
       writeText(f + "/out.svg", "precious", 0600);
       return f + "/out.svg";
     },
     "out.svg", false, 0600, ""},
    {"an odd mode is kept",
     [](const std::string& f) {
       writeText(f + "/out.svg", "precious", 0751);
       return f + "/out.svg";
     },
     "out.svg", false, 0751, ""},
    {"a link is written through to its target",
     [](const std::string& f) {
       // The link text is relative and so resolves against the folder of the link, not the working
       // directory of the test.
       writeText(f + "/real.svg", "precious", 0640);
       ::symlink("real.svg", (f + "/link.svg").c_str());
       return f + "/link.svg";
     },
     "real.svg", false, 0640, "link.svg"},
    {"a chain of links, one absolute",
     [](const std::string& f) {
       // two.svg leads to one.svg by a relative link, and that to real.svg by an absolute one, so
       // both kinds have to be resolved in one walk. The content must land in real.svg.
       writeText(f + "/real.svg", "precious", 0644);
       ::symlink((f + "/real.svg").c_str(), (f + "/one.svg").c_str());
       ::symlink("one.svg", (f + "/two.svg").c_str());
       return f + "/two.svg";
     },
     "real.svg", false, 0644, "two.svg"},
    {"a dangling link gets its target made",
     [](const std::string& f) {
       ::symlink("made.svg", (f + "/link.svg").c_str());
       // Nothing exists under made.svg yet, so there is no earlier mode to keep and the mode field
       // is 0.
       return f + "/link.svg";
     },
     "made.svg", false, 0, "link.svg"},
    {"a file with another hard link keeps its inode",
     [](const std::string& f) {
       // The output is given as out.svg but read back as other-name.svg. Renaming a new file over
       // out.svg would leave the old content under the second name, so only writing into the same
       // inode passes.
       writeText(f + "/out.svg", "precious", 0644);
       ::link((f + "/out.svg").c_str(), (f + "/other-name.svg").c_str());
       return f + "/out.svg";
     },
     "other-name.svg", true, 0644, ""},
};

TEST_F(OutputFileTest, ReplacingAFileKeepsWhatTheUserHad) {
  for (const ReplaceCase& c : REPLACE_CASES) {
    SCOPED_TRACE(c.what);
    // Empties the folder between cases without removing it. The second pattern takes hidden names,
    // and its [!.] keeps it from matching "..".
    std::system(("rm -rf '" + folder + "'/* '" + folder + "'/.[!.]*").c_str());
    const std::string given = c.setUp(folder);
    const std::string readBack = folder + "/" + c.readBack;
    // These three values are taken after the setup and before any OutputFile exists; they are what
    // the failed run must leave unchanged. For the dangling link `before` is "" and `inode` is 0.
    const std::string before = read(readBack);
    const ino_t inode = inodeOf(readBack);
    const int files = entries();
    std::string error;
    {
      OutputFile failed;  // a run that fails changes nothing
      ASSERT_TRUE(failed.open(given, error)) << error;
      failed.stream() << "half a resu";
    }
    EXPECT_EQ(read(readBack), before);
    EXPECT_EQ(entries(), files) << "a temporary file was left behind";

    OutputFile file;
    ASSERT_TRUE(file.open(given, error)) << error;
    file.stream() << std::string(100000, 'n');
    ASSERT_TRUE(file.commit(error)) << error;
    // Compared inside EXPECT_TRUE, so a failure does not print two strings of 100000 characters.
    EXPECT_TRUE(read(readBack) == std::string(100000, 'n')) << "the result is not there";
    // Only a dangling link's target is new; nothing else may be left.
    EXPECT_EQ(entries(), before.empty() ? files + 1 : files);
    struct stat info;
    ASSERT_EQ(::stat(readBack.c_str(), &info), 0);
    if (c.keepsInode) {
      EXPECT_EQ(info.st_ino, inode);
    }
    if (c.mode != 0) {
      // 07777 takes in the setuid, setgid and sticky bits besides the usual nine, so an extra one
      // picked up on the way fails too.
      EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
    if (*c.stillLink) {
      // lstat looks at the link itself where stat would look at its target. It overwrites `info`,
      // so the inode and mode checks have to come first.
      ASSERT_EQ(::lstat((folder + "/" + c.stillLink).c_str(), &info), 0);
      EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
  }
}

/// Runs `body` in a child process without root's powers (as user nobody when
/// the tests run as root), and returns its exit status.
int asUnprivileged(const std::string& folder, const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) {
    // Root passes most permission checks, which would make a refusal impossible to see. The folder
    // is handed over first, while the child still may, and that change of owner outlasts the
    // child. The group is dropped before the user, because after setuid the process has no right
    // left to change its group.
    if (::geteuid() == 0) {
      std::system(("chown -R 65534:65534 '" + folder + "'").c_str());
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Folds both endings into one number: a body's own code as it is, 90 when the rights could not
  // be dropped, and 100 plus the signal number for a killed child, so SIGTERM gives 115. Bodies
  // should return small codes to stay distinct.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(OutputFileTest, AFileTheUserMayNotWriteIsRefusedAndKept) {
  const std::string path = folder + "/locked.svg";
  ASSERT_TRUE(writeText(path, "precious", 0444));
  ::chmod(folder.c_str(), 0755);
  int status = asUnprivileged(folder, [&] {
    OutputFile file;
    std::string error;
    if (file.open(path, error)) return 1;
    // "ermission" matches the word with either a capital or a small first letter. Code 1 means
    // that the open wrongly succeeded, 2 that the message lacks the path or the reason.
    return error.find(path) != std::string::npos && error.find("ermission") != std::string::npos
               ? 0
               : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read(path), "precious");
  EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, AFolderThatTakesNoNewFileIsWrittenInPlaceOnlyWhenComplete) {
  const std::string path = folder + "/out.svg";
  ASSERT_TRUE(writeText(path, "precious", 0666));
  const ino_t inode = inodeOf(path);
  // The folder loses its write permission inside the child, which owns it by then, so no temporary
  // file can be made beside out.svg while the file itself stays writable. The parent gives the
  // permission back afterwards, as TearDown() could not remove the entries without it. Codes 1 to
  // 5 tell the failing step.
  int status = asUnprivileged(folder, [&] {
    ::chmod(folder.c_str(), 0555);
    std::string error;
    {
      OutputFile failed;
      if (!failed.open(path, error)) return 1;
      failed.stream() << "half a resu";
    }
    if (read(path) != "precious") return 2;
    OutputFile file;
    if (!file.open(path, error)) return 3;
    file.stream() << "whole";
    if (read(path) != "precious") return 4;  // nothing shows before the end
    return file.commit(error) ? 0 : 5;
  });
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read(path), "whole");
  EXPECT_EQ(inodeOf(path), inode);
  EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, DescriptorNamesWriteToTheOpenDescriptor) {
  const std::string link = folder + "/to-fd";
  // Placeholders, filled in per round: N at the end becomes the descriptor number, PID this
  // process's id, and LINK a symbolic link to the /proc/self/fd name. The loop variable is a copy,
  // so it can be rewritten.
  for (std::string name : {"/proc/self/fd/N", "/dev/fd/N", "/proc/PID/fd/N", "LINK"}) {
    SCOPED_TRACE(name);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string n = std::to_string(pipeFds[1]);
    if (name == "LINK") {
      ::unlink(link.c_str());
      ::symlink(("/proc/self/fd/" + n).c_str(), link.c_str());
      name = link;
    }
    name = std::regex_replace(name, std::regex("PID"), std::to_string(::getpid()));
    name = std::regex_replace(name, std::regex("N$"), n);
    {
      OutputFile file;
      std::string error;
      ASSERT_TRUE(file.open(name, error)) << error;
      file.stream() << "through the pipe";
      ASSERT_TRUE(file.commit(error)) << error;
    }
    // F_GETFD fails on a closed descriptor. The descriptor belongs to the caller, so it must
    // outlive the OutputFile.
    EXPECT_GE(::fcntl(pipeFds[1], F_GETFD), 0) << "the descriptor was closed";
    ::close(pipeFds[1]);
    char buffer[64] = {};
    // The text has 16 bytes, few enough to wait in the pipe without a reader. The write end is
    // closed by now, so if nothing had arrived the read would return 0 instead of blocking.
    EXPECT_EQ(::read(pipeFds[0], buffer, sizeof buffer - 1), 16);
    EXPECT_STREQ(buffer, "through the pipe");
    ::close(pipeFds[0]);
  }
}

// A link of the shape of /dev/stdout, in the test's folder: should the
// descriptor be missed, what gets replaced is this link, not the system's.
TEST_F(OutputFileTest, AStdoutLinkWritesToStandardOutputEvenWhenItIsAFile) {
  const std::string path = folder + "/captured.txt";
  const std::string link = folder + "/stdout";
  // /proc/self is resolved by whichever process follows it, so in the child this link means the
  // child's own descriptor 1, which dup2 has pointed at captured.txt.
  ASSERT_EQ(::symlink("/proc/self/fd/1", link.c_str()), 0);
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    OutputFile file;
    std::string error;
    if (!file.open(link, error)) ::_exit(1);
    file.stream() << "to standard output";
    ::_exit(file.commit(error) ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(path), "to standard output");
  struct stat info;
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
  // captured.txt and the link, with no temporary file beside them.
  EXPECT_EQ(entries(), 2);
}

TEST_F(OutputFileTest, NamesUpToTheSystemLimitWork) {
  // 255 bytes is the usual limit for one name. The temporary name adds 22 characters, so 233 is
  // the longest name that fits uncut (233 + 22 = 255) and 234 the first that has to be shortened.
  for (std::size_t length : {1u, 200u, 233u, 234u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string path = folder + "/" + std::string(length, 'n');
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    file.stream() << "x";
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(read(path), "x");
    ::unlink(path.c_str());
  }
  EXPECT_EQ(entries(), 0);
}

TEST(TemporaryName, StaysBesideItsTargetAndWithinTheNameLimit) {
  struct Case {
    std::string path;
    std::size_t nameMax;
    std::string expected;
  };
  // The number 0xab is written as 16 hex digits. A dot in front, a dot behind the name, the digits
  // and ".tmp" make 22 characters, and the name is cut to what remains: with a limit of 26 that is
  // 4, so "abcdef" becomes "abcd". The folder part stays as it is.
  const Case cases[] = {
      {"out.svg", 255, ".out.svg.00000000000000ab.tmp"},
      {"/a/b/out.svg", 255, "/a/b/.out.svg.00000000000000ab.tmp"},
      {"/a/" + std::string(255, 'n'), 255,
       "/a/." + std::string(233, 'n') + ".00000000000000ab.tmp"},
      {"d/abcdef", 26, "d/.abcd.00000000000000ab.tmp"},
  };
  for (const Case& c : cases) {
    std::string name = temporaryNameFor(c.path, 0xab, c.nameMax);
    EXPECT_EQ(name, c.expected);
    std::size_t slash = name.rfind('/');
    // The limit holds for the last component alone, so the folder and its slash are subtracted;
    // without a slash the whole string counts.
    EXPECT_LE(name.size() - (slash == std::string::npos ? 0 : slash + 1), c.nameMax);
  }
}

TEST_F(OutputFileTest, EverySignalThatEndsTheRunRemovesTheTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGABRT, SIGPIPE, SIGALRM, SIGUSR1,
                     SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string path = folder + "/out.svg";
    write(path, "precious");
    pid_t child = ::fork();
    if (child == 0) {
      // Some of these signals, SIGQUIT and SIGABRT among them, dump core by default. A limit of 0
      // keeps a core file from being written.
      struct rlimit noCore = {0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      OutputFile file;
      std::string error;
      if (!file.open(path, error)) ::_exit(3);
      file.stream() << std::string(100000, 'x');
      // SIGABRT goes through abort() rather than raise(), the way a real run would meet it.
      if (signal == SIGABRT) std::abort();
      ::raise(signal);
      ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    // The parent must see the very signal that was sent, not an ordinary exit, so any cleanup
    // still has to let the process die of it.
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(read(path), "precious");
    EXPECT_EQ(entries(), 1);
  }
}

// ---------------------------------------------------------------------------
// Outputs that no failure or signal can destroy.

/// Runs `body` in a child process and returns what it said: empty when all
/// went well, "skip: why" when the case cannot be set up here, else what went
/// wrong. The child may change what only it sees (its mounts, its signals).
std::string inChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // A failed EXPECT in the child would stay in the child's copy of the test state, so the body
    // returns its findings as text and the pipe carries them over.
    const std::string said = body();
    const ssize_t put = ::write(fds[1], said.data(), said.size());
    ::_exit(put == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[256];
  // Reads to the end of the pipe before waiting, since a child with a message larger than the pipe
  // holds could not exit until someone read it. The end comes only because the parent has closed
  // its own copy of the write end.
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Adds text even when the child said nothing, so a crash cannot pass for the empty string that
  // means success. The status is the raw one from waitpid: exit code 1 prints as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return said + " (the child ended with status " + std::to_string(status) + ")";
  return said;
}

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, which
// has to be the test itself.
#define EXPECT_IN_CHILD(body)                                    \
  do {                                                           \
    const std::string said = inChild(body);                      \
    if (said.compare(0, 6, "skip: ") == 0) GTEST_SKIP() << said; \
    EXPECT_EQ(said, "");                                         \
  } while (false)

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The names in `folder` (all, hidden ones too), in ascending order.
std::string namesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return "?";
  while (dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : " ") + n;
  return all;
}

/// An output that does not fit on a small disk, and what must be on it after.
struct FullDiskCase {
  const char* what;
  const char* options;  // of the tmpfs mount
  bool otherName;       // the file has a second hard link, "other.svg"
  std::size_t newSize;
  bool fits;     // the new content fits: the write succeeds
  // Checked only when true; a false value does not demand a new inode.
  bool inPlace;  // the file keeps its inode
};

// 256k is 262144 bytes and the old file takes 60000 of them. A result of 1 << 20 bytes cannot fit
// at all, while 100000 fits even beside the old content. With nr_inodes=2 the root folder of the
// mount uses one inode and out.svg the other, which leaves none for a temporary file.
const FullDiskCase FULL_DISK_CASES[] = {
    {"a file with another name, rewritten in place", "size=256k", true, 1 << 20, false, true},
    {"a file in a folder that takes no new file", "size=256k,nr_inodes=2", false, 1 << 20, false,
     true},
    {"a file replaced by a new one", "size=256k", false, 1 << 20, false, false},
    {"a rewrite in place that fits", "size=256k", true, 100000, true, true},
    {"a file in a folder that takes no new file, rewritten smaller", "size=256k,nr_inodes=2", false,
     1000, true, true},
};

// On a full disk the old content stays whole under every name, and one line
// says why; a result that fits is written whole. Each case on its own small
// tmpfs, mounted where only the child sees it.
TEST_F(OutputFileTest, AFullDiskLeavesTheOldContentWhole) {
  const std::string disk = folder + "/disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  EXPECT_IN_CHILD([&]() -> std::string {
    if (::geteuid() != 0) return "skip: mounting a small disk takes root";
    // The child gets a mount table of its own, and marking every mount private stops the disks
    // mounted below from spreading back to the parent's table.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "skip: no mount namespace of its own: " + std::string(std::strerror(errno));
    std::string wrong;
    for (const FullDiskCase& c : FULL_DISK_CASES) {
      if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, c.options) != 0)
        return "skip: cannot mount a tmpfs: " + std::string(std::strerror(errno));
      const std::string path = disk + "/out.svg";
      const std::string old(60000, 'o');
      const std::string result(c.newSize, 'n');
      std::string error;
      if (!writeText(path, old, 0644)) error = "cannot write the old file";
      if (c.otherName) ::link(path.c_str(), (disk + "/other.svg").c_str());
      const std::string names = namesIn(disk);
      const ino_t inode = inodeOf(path);
      bool ok = false;
      if (error.empty()) {
        // The object ends with this block, before the disk is inspected and unmounted; a
        // descriptor still open there would make umount fail as busy.
        OutputFile file;
        if (file.open(path, error)) {
          file.stream() << result;
          ok = file.commit(error);
        }
      }
      // There are just two acceptable contents, the whole new one or the whole old one, and the
      // second hard link must show the same.
      const std::string& expected = c.fits ? result : old;
      std::string problem;
      if (ok != c.fits) problem = ok ? "written though it cannot fit" : "refused: " + error;
      if (!c.fits && error.find(path) == std::string::npos) problem = "the message: " + error;
      if (readFile(path) != expected) problem += "; out.svg is not whole";
      if (c.otherName && readFile(disk + "/other.svg") != expected)
        problem += "; other.svg is not whole";
      if (namesIn(disk) != names) problem += "; the folder holds " + namesIn(disk);
      if (c.inPlace && inodeOf(path) != inode) problem += "; not written in place";
      if (!problem.empty()) wrong += std::string(c.what) + ": " + problem + "\n";
      ::umount(disk.c_str());
    }
    return wrong;
  });
}

// A signal from outside while a file is rewritten in place waits for the end
// of the copy: the file holds either its old content or the whole new one.
TEST_F(OutputFileTest, ASignalDuringARewriteInPlaceLeavesTheOldOrTheNewContent) {
  const std::string path = folder + "/out.json";
  // 64 MiB, to make the copy last long enough for a delayed signal to land within it.
  const std::string result(64 << 20, 'n');
  for (int signal : {SIGTERM, SIGINT}) {
    for (int delayMicroseconds : {0, 1000, 4000, 12000}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " after " + std::to_string(delayMicroseconds) +
                   " µs");
      ::unlink((folder + "/other.json").c_str());
      ASSERT_TRUE(writeText(path, "precious", 0644));
      // The second name forces the rewrite in place; with a single name the file could simply be
      // replaced.
      ASSERT_EQ(::link(path.c_str(), (folder + "/other.json").c_str()), 0);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      pid_t child = ::fork();
      if (child == 0) {
        ::signal(signal, SIG_DFL);
        OutputFile file;
        std::string error;
        if (!file.open(path, error)) ::_exit(3);
        file.stream() << result;
        // Tells the parent that the content is handed over and commit() comes next, so the delays
        // count from the start of the commit and not from the fork.
        if (::write(ready[1], "!", 1) != 1) ::_exit(4);
        ::_exit(file.commit(error) ? 0 : 5);
      }
      ::close(ready[1]);
      char byte = 0;
      // If the child exits early, its write end closes as well and this read returns 0, so the
      // test fails here instead of hanging.
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ::close(ready[0]);
      ::usleep(static_cast<useconds_t>(delayMicroseconds));
      ::kill(child, signal);
      int status = 0;
      ::waitpid(child, &status, 0);
      // Either ending is right, as the signal may arrive before, during or after the copy. Exit
      // codes 3 to 5 are failures of the child itself.
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
      const std::string now = read(path);
      EXPECT_TRUE(now == "precious" || now == result) << "cut at " << now.size() << " bytes";
      EXPECT_EQ(entries(), 2);
    }
  }
}

// A process killed outright while it writes leaves nothing behind, beside a
// file it replaces or where it makes a new one.
TEST_F(OutputFileTest, AKilledWriteLeavesNoFileBehind) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "replacing a file" : "making a new file");
    const std::string path = folder + "/out.svg";
    ::unlink(path.c_str());
    if (existing) {
      ASSERT_TRUE(writeText(path, "precious", 0644));
    }
    pid_t child = ::fork();
    if (child == 0) {
      OutputFile file;
      std::string error;
      if (!file.open(path, error)) ::_exit(3);
      // SIGKILL cannot be caught and runs no destructor, so nothing can be tidied up afterwards:
      // the unfinished output must not have a name in the folder at this point.
      file.stream() << std::string(300000, 'x');  // some of it written out
      ::raise(SIGKILL);
      ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(namesIn(folder), existing ? "out.svg" : "");
    if (existing) {
      EXPECT_EQ(read(path), "precious");
    }
  }
}

/// A link in a shared folder (sticky, writable by all, owned by root), and
/// whether the kernel lets root follow it.
struct SharedLinkCase {
  const char* what;
  uid_t linkOwner;
  const char* linkTarget;  // relative to the shared folder
  bool followed;
};

// The link lies in the shared folder, so "../" leads to the test's folder above it. Only the last
// link belongs to the user who follows it, which is what the kernel asks for in a sticky folder
// that all may write to.
const SharedLinkCase SHARED_LINK_CASES[] = {
    {"another user's link to a file", 65534, "../victim.svg", false},
    {"another user's link to no file yet", 65534, "../made.svg", false},
    {"root's own link", 0, "../victim.svg", true},
};

// Through a link, the kernel's rules for links in shared folders hold as they
// hold for a shell's `>`: another user's link there is not followed.
TEST_F(OutputFileTest, ALinkInASharedFolderIsFollowedOnlyWhereTheKernelAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user take root";
  // An unreadable setting gives "" and skips the test too.
  if (readFile("/proc/sys/fs/protected_symlinks").compare(0, 1, "1") != 0)
    GTEST_SKIP() << "the kernel does not protect links in shared folders (fs.protected_symlinks)";
  const std::string shared = folder + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  // mkdir's mode is subject to the umask, so the sticky bit and write access for all are set by
  // chmod.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  for (const SharedLinkCase& c : SHARED_LINK_CASES) {
    SCOPED_TRACE(c.what);
    const std::string victim = folder + "/victim.svg";
    const std::string link = shared + "/out.svg";
    ASSERT_TRUE(writeText(victim, "precious", 0644));
    ::unlink((folder + "/made.svg").c_str());
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(c.linkTarget, link.c_str()), 0);
    // lchown changes the owner of the link and leaves its target alone; the link's owner is what
    // the kernel's rule looks at.
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    OutputFile file;
    std::string error;
    bool ok = file.open(link, error);
    if (ok) {
      file.stream() << "written";
      ok = file.commit(error);
    }
    EXPECT_EQ(ok, c.followed) << error;
    if (!c.followed) {
      EXPECT_NE(error.find(link), std::string::npos) << error;
      EXPECT_NE(error.find("ermission"), std::string::npos) << error;
    }
    EXPECT_EQ(read(victim), c.followed ? "written" : "precious");
    // Holds for all three cases: the one link that is followed points to victim.svg, and the
    // refused link to made.svg must not create its target.
    EXPECT_NE(::access((folder + "/made.svg").c_str(), F_OK), 0) << "a file was made";
    struct stat info;
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    EXPECT_EQ(namesIn(shared), "out.svg");
  }
}

}  // namespace
}  // namespace hv
