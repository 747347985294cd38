// The command on the inputs people hold: what it reads, what it refuses, and
// the notes it gives on standard error.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "RunHalvane.h"

namespace hv::test {
namespace {

/// A folder of its own per test.
class ReadingInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/halvane-inputs-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string file(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    writeFile(path, text);
    return path;
  }
  std::string dir;
};

/// Runs the command on `input` with a time and a memory limit, so that a
/// hang fails the test instead of the machine; the exit status (124 on the
/// time limit) and standard error.
std::pair<int, std::string> runBounded(const std::string& input, const std::string& errPath) {
  const std::string command = "timeout 20 sh -c 'ulimit -v 2000000; exec \"" +
                              std::string(HALVANE_BINARY) + "\" \"" + input +
                              "\" -T json -o /dev/null' 2>'" + errPath + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errPath)};
}

// The records of a parent cycle without a root, in every order, in every
// format with id/parent links: refused at once, the cycle named.
TEST_F(ReadingInputs, ACycleWithoutARootIsRefusedInAnyOrder) {
  struct Row {
    const char* id;
    const char* parent;
  };
  std::vector<Row> rows = {{"1", "2"}, {"2", "1"}, {"3", "1"}};
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return std::string(a.id) < b.id; });
  do {
    std::string csv = "id,parent\n", tsv = "id\tparent\n", json = "[";
    std::string order;
    for (const Row& r : rows) {
      csv += std::string(r.id) + "," + r.parent + "\n";
      tsv += std::string(r.id) + "\t" + r.parent + "\n";
      json += std::string(json.size() > 1 ? "," : "") + "{\"id\":" + r.id +
              ",\"parent\":" + r.parent + "}";
      order += r.id;
    }
    json += "]";
    for (const auto& [name, text] :
         {std::pair{"c.csv", csv}, std::pair{"t.tsv", tsv}, std::pair{"f.json", json}}) {
      const auto [status, err] = runBounded(file(name, text), dir + "/err");
      EXPECT_EQ(1, status) << name << " in order " << order << ": " << err;
      EXPECT_NE(std::string::npos, err.find("The graph is not a tree")) << err;
      // The cycle is to blame, not the record hanging from it.
      const std::size_t cycle = err.find("form a cycle");
      ASSERT_NE(std::string::npos, cycle) << order << ": " << err;
      EXPECT_NE(std::string::npos, err.find("\"1\"", cycle)) << err;
      EXPECT_NE(std::string::npos, err.find("\"2\"", cycle)) << err;
      EXPECT_EQ(std::string::npos, err.find("\"3\"")) << err;
    }
  } while (std::next_permutation(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::string(a.id) < b.id;
  }));
}

}  // namespace
}  // namespace hv::test
