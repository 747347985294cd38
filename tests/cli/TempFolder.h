#ifndef HALVANE_TESTS_CLI_TEMPFOLDER_H
#define HALVANE_TESTS_CLI_TEMPFOLDER_H

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace hv::test {

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// A test with a folder of its own under /tmp, removed when it ends.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/halvane-test-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  /// Writes `text` to `name` in the folder and gives its path.
  std::string file(const std::string& name, const std::string& text);
  /// The path of `name` in the folder, for the command to write.
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

inline std::string TempFolderTest::file(const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  writeFile(path, text);
  return path;
}

}  // namespace hv::test

#endif  // HALVANE_TESTS_CLI_TEMPFOLDER_H
