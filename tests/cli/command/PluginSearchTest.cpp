// Where the command looks for its layout plugin: --plugins, then the folders
// of HALVANE_PLUGIN_PATH, then the build tree's or the installed folder beside
// the command; --list-plugins says which one each plugin came from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/RunHalvane.h"
#include "layout/LayoutRun.h"

namespace hv {
namespace {

using test::runHalvane;
using test::RunResult;
using test::writeFile;

std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

TEST(PluginSearch, GivenFolderThenTheSearchPathThenTheDefaults) {
  const std::vector<std::string> defaults = defaultPluginFolders();
  ASSERT_EQ(defaults.size(), 2u);
  struct Case {
    const char* what;
    std::string given;
    const char* searchPath;
    std::vector<std::string> folders;  // before the two defaults
    std::vector<std::string> origins;
  } cases[] = {
      {"nothing given", "", nullptr, {}, {}},
      {"--plugins", "/p", nullptr, {"/p"}, {"--plugins"}},
      {"both",
       "/p",
       "/a:/b",
       {"/p", "/a", "/b"},
       {"--plugins", "HALVANE_PLUGIN_PATH", "HALVANE_PLUGIN_PATH"}},
      {"empty entries skipped",
       "",
       "::/a::/b:",
       {"/a", "/b"},
       {"HALVANE_PLUGIN_PATH", "HALVANE_PLUGIN_PATH"}},
      {"set but empty", "", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PluginFolder> found = pluginSearchPath(c.given, c.searchPath);
    ASSERT_EQ(found.size(), c.folders.size() + 2);
    for (std::size_t i = 0; i < c.folders.size(); ++i) {
      EXPECT_EQ(found[i].path, c.folders[i]);
      EXPECT_EQ(found[i].origin, c.origins[i]);
    }
    EXPECT_EQ(found[found.size() - 2].path, defaults[0]);
    EXPECT_EQ(found[found.size() - 2].origin, "build tree");
    EXPECT_EQ(found.back().path, defaults[1]);
    EXPECT_EQ(found.back().origin, "installed");
  }
}

/// The command copied with its library but without any plugin, into a folder
/// of its own, as a user might copy it.
class CopiedCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/halvane-plugins-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
    const std::string build = folderOf(folderOf(HALVANE_BINARY));
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/bin' '" + dir + "/lib' '" + dir +
                           "/empty' && cp '" HALVANE_BINARY "' '" + dir + "/bin/' && cp '" + build +
                           "/lib/libvelmora-core.so' '" + dir + "/lib/'")
                              .c_str()),
              0);
    writeFile(dir + "/t.json", R"({"name":"r","children":[{"name":"a","value":1}]})");
  }
  void TearDown() override {
    ::unsetenv("HALVANE_PLUGIN_PATH");
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Runs the copy with `args`; its standard output and error together in `out`.
  RunResult run(const std::vector<std::string>& args) {
    std::string command = "'" + dir + "/bin/halvane'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>&1";
    RunResult r;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  std::string dir;
};

TEST_F(CopiedCommand, WithoutAPluginSaysWhereItLooked) {
  RunResult r = run({dir + "/t.json", "-T", "json", "--plugins", "/nonexistent"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("HalVane"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/nonexistent"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(dir + "/bin/plugins"), std::string::npos) << r.out;
}

TEST_F(CopiedCommand, FindsThePluginOnTheSearchPath) {
  const std::string plugins = VELMORA_PLUGIN_DIR;
  ::setenv("HALVANE_PLUGIN_PATH", (dir + "/empty::" + plugins).c_str(), 1);
  RunResult laidOut = run({dir + "/t.json", "-T", "json"});
  EXPECT_EQ(laidOut.status, 0) << laidOut.out;
  EXPECT_NE(laidOut.out.find("\"nodes\""), std::string::npos) << laidOut.out;

  RunResult list = run({"--list-plugins"});
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("HalVane\tTree\tAlgorithm\t"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\tHALVANE_PLUGIN_PATH\n"), std::string::npos) << list.out;

  // A folder given with --plugins comes first.
  RunResult given = run({"--list-plugins", "--plugins", plugins});
  EXPECT_EQ(given.status, 0) << given.out;
  EXPECT_NE(given.out.find("\t--plugins\n"), std::string::npos) << given.out;
}

// The command in its build tree finds the plugin there, even past a folder
// given with --plugins that holds none.
TEST(PluginSearchInBuildTree, FallsBackToTheBuildTree) {
  RunResult list = runHalvane({"--list-plugins", "--plugins", "/nonexistent"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("\tbuild tree\n"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace hv
