/*
 * Tests OutputFile against real files, looking at the folder after each step. The pattern is open,
 * write to stream(), then commit; the target may change only at the commit. Other tests leave the
 * commit out, kill the process midway or write to a full device. Counting the folder's entries
 * shows whether a temporary file stayed behind.
 */
#include "OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hv {
namespace {

/// A fresh folder per test, with helpers to look into it.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/halvane-output-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

  // A file that cannot be opened reads as empty text.
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Counts hidden files too, as a leftover may be one. "." and ".." are skipped because their
  // second character is not above '.', while in ".tmp" the 't' is.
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
    // The inner scope destroys the object before the folder is counted, so its cleanup is part of
    // the test.
    OutputFile file;
    ASSERT_TRUE(file.open(path, error)) << error;
    file.stream() << std::string(200000, 'x');  // more than one buffer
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
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    file.stream() << "half a resu";
  }  // a failed run never commits
  // Opening must not truncate the old file, and destroying the uncommitted object must not replace
  // it.
  EXPECT_EQ(read(path), "precious");
  EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, AnInterruptedWriteLeavesNoTemporaryFile) {
  std::string path = folder + "/out.svg";
  write(path, "precious");
  // The child dies by the signal without running destructors, so the temporary file has to be
  // removed some other way. Its _exit codes tell a failed open (3) from a raise that returned (4).
  pid_t child = ::fork();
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
  // The process still has to end by SIGTERM itself, so that its parent sees an interruption and
  // not an ordinary exit.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(read(path), "precious");
  EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, ANewFileGetsTheModeOfTheUmask) {
  // The umask belongs to the whole process, so it is restored before any check can leave the test
  // early.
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
  // A new file's usual 0666 without the bits of 027 gives 0640.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(OutputFileTest, AFullDeviceIsAWriteError) {
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.open("/dev/full", error)) << error;
  // So few bytes can wait in a buffer, so the error may show only when commit writes them out.
  file.stream() << std::string(100, 'x');
  EXPECT_FALSE(file.commit(error));
  EXPECT_NE(error.find("No space left"), std::string::npos) << error;
}

TEST_F(OutputFileTest, AFullStandardOutputIsAWriteError) {
  int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  OutputFile file;
  file.openDescriptor(fd, "standard output");
  // 1 << 20 is 1048576 bytes, enough to make writes fail before the commit, which must still
  // report it.
  file.stream() << std::string(1 << 20, 'x');
  std::string error;
  EXPECT_FALSE(file.commit(error));
  EXPECT_NE(error.find("standard output"), std::string::npos) << error;
  ::close(fd);
}

TEST_F(OutputFileTest, PlacesThatCannotTakeAFileAreRefused) {
  // One path is itself a folder, the other lies in a folder that does not exist. Both have to fail
  // at open, before any output is produced.
  for (const std::string& path : {folder, folder + "/missing/out.svg"}) {
    OutputFile file;
    std::string error;
    EXPECT_FALSE(file.open(path, error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  EXPECT_EQ(entries(), 0);
}

}  // namespace
}  // namespace hv
