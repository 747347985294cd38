// The plugin registry and its library loader, through small test modules: one
// that registers an algorithm "TestDummy", a twin that registers the same name
// under another author, and a valid library that registers nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "velmora/Algorithm.h"
#include "velmora/DataSet.h"
#include "velmora/PluginLister.h"

namespace {

namespace fs = std::filesystem;
using vlm::PluginLister;

// Qt warnings of the whole run, captured from before the first registration.
std::vector<std::string>& warnings() {
  // The function-local static is built on first use, so the message handler can store warnings
  // during static initialisation, before main() starts.
  static std::vector<std::string> w;
  return w;
}

// Installed in place of Qt's default handler, so messages of other types are dropped here without
// being printed.
void capture(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtWarningMsg) warnings().push_back(msg.toStdString());
}

// The comma expression installs the handler and then yields true. Variables at namespace scope are
// initialised in the order they are defined within a file, so this must stay above the two
// factories, or the warning about the taken name would not be captured.
const bool handlerInstalled = (qInstallMessageHandler(capture), true);

// The author is the one thing that differs between objects of the two factories, so it tells which
// factory made an object. The pointer is kept without copying the text; the string literals passed
// here live as long as the program.
class InProcessProbe : public vlm::Algorithm {
 public:
  InProcessProbe(const vlm::PluginContext* context, const char* author)
      : vlm::Algorithm(context), _author(author) {}
  std::string name() const override { return "InProcessProbe"; }
  std::string group() const override { return "Host"; }
  std::string author() const override { return _author; }
  std::string date() const override { return "01/01/2026"; }
  std::string info() const override { return "linked into the host"; }
  std::string release() const override { return "1.0"; }
  std::string velmoraRelease() const override { return "4.1"; }
  bool run() override { return true; }

 private:
  const char* _author;
};

// Two factories linked into the test program, registered during its static
// initialisation like a plugin library's; the second takes a name already taken.
class InProcessFactory : public vlm::FactoryInterface {
 public:
  explicit InProcessFactory(const char* author) : _author(author) {
    // The author is already set when the body runs, so a createPluginObject() call made from
    // inside the registration would find a complete factory.
    PluginLister::registerPlugin(this);
  }
  // Makes a new object on each call and keeps no pointer to it; whoever receives the object has to
  // delete it.
  vlm::Plugin* createPluginObject(vlm::PluginContext* context) override {
    return new InProcessProbe(context, _author);
  }

 private:
  const char* _author;
};

// The definition order decides which one wins: "First" takes the name, then "Second" is turned
// away with a warning.
InProcessFactory firstInProcess("First");
InProcessFactory secondInProcess("Second");

// Returns a list and not a single match, so that a size of 1 rules out both a missing plugin and a
// name listed twice.
std::vector<PluginLister::PluginDescription> named(const std::string& name) {
  std::vector<PluginLister::PluginDescription> out;
  for (const auto& d : PluginLister::availablePlugins()) {
    if (d.name == name) out.push_back(d);
  }
  return out;
}

// A fresh folder for files made by a test, removed afterwards.
class Registry : public testing::Test {
 protected:
  // mkdtemp() overwrites the X characters in place, so the string holds the real folder name
  // afterwards and must be copied to dir only then.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vlm-plugin-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  // The error_code overload keeps a failed removal from throwing. remove_all() deletes symbolic
  // links without following them, so the modules that tests link to stay in place.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The temporary stream is closed at the end of its statement, so the content is written out
  // before the path is returned.
  fs::path write(const std::string& name, const std::string& content) {
    fs::path p = dir / name;
    std::ofstream(p) << content;
    return p;
  }
  // A relative target would be resolved against the folder of the link, not the current one, so
  // pass an absolute path.
  fs::path link(const std::string& name, const std::string& target) {
    fs::path p = dir / name;
    fs::create_symlink(target, p);
    return p;
  }

  fs::path dir;
};

TEST_F(Registry, FactoriesRegisteredOutsideTheLoaderAreListed) {
  ASSERT_TRUE(handlerInstalled);
  // Registering again, or registering nothing, changes nothing.
  PluginLister::registerPlugin(&firstInProcess);
  PluginLister::registerPlugin(nullptr);

  auto found = named("InProcessProbe");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].author, "First");  // the first of the two stays
  EXPECT_EQ(found[0].group, "Host");
  EXPECT_EQ(found[0].category, "Algorithm");
  // The factory was linked into the program, so there is no library path to report.
  EXPECT_EQ(found[0].library, "");
  // Exactly one warning, from the second factory: registering the first one again and registering
  // null must both stay silent.
  ASSERT_EQ(std::count_if(warnings().begin(), warnings().end(),
                          [](const std::string& w) {
                            return w.find("'InProcessProbe' is already registered") !=
                                   std::string::npos;
                          }),
            1);
}

TEST_F(Registry, LoadsAModuleByPathAndDescribesItsPlugin) {
  // Starts with old text to show that a successful load clears the message.
  std::string error = "stale text";
  ASSERT_TRUE(PluginLister::loadPlugin(DUMMY_MODULE, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_TRUE(PluginLister::pluginExists("TestDummy"));
  EXPECT_FALSE(PluginLister::pluginExists("testdummy"));

  PluginLister::PluginDescription d;
  ASSERT_TRUE(PluginLister::pluginDescription("TestDummy", d));
  EXPECT_EQ(d.name, "TestDummy");
  EXPECT_EQ(d.group, "Testing");
  EXPECT_EQ(d.category, "Algorithm");
  EXPECT_EQ(d.author, "First");
  EXPECT_EQ(d.date, "22/12/2026");
  EXPECT_EQ(d.info, "does nothing");
  EXPECT_EQ(d.release, "2.5");
  EXPECT_EQ(d.library, DUMMY_MODULE);
  EXPECT_FALSE(PluginLister::pluginDescription("Nothing", d));

  // The list comes back in name order, whatever the order of registration.
  auto all = PluginLister::availablePlugins();
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
  EXPECT_EQ(named("TestDummy").size(), 1u);
  EXPECT_EQ(named("InProcessProbe").size(), 1u);
}

TEST_F(Registry, LoadingTheSameLibraryAgainIsHarmless) {
  std::string error;
  ASSERT_TRUE(PluginLister::loadPlugin(DUMMY_MODULE, error)) << error;
  EXPECT_TRUE(PluginLister::loadPlugin(DUMMY_MODULE, error)) << error;
  EXPECT_EQ(error, "");
  // Another path to the same file is the same library.
  EXPECT_TRUE(PluginLister::loadPlugin(link("again.so", DUMMY_MODULE).string(), error)) << error;
  auto found = named("TestDummy");
  ASSERT_EQ(found.size(), 1u);
  // The path of the first load is kept; loading through the link does not replace it.
  EXPECT_EQ(found[0].library, DUMMY_MODULE);
}

TEST_F(Registry, CreatesObjectsByNameWithTheirContext) {
  std::string error;
  // Each test loads the module itself, so it can also run alone. The registry lasts for the whole
  // process, and a repeated load counts as success.
  ASSERT_TRUE(PluginLister::loadPlugin(DUMMY_MODULE, error)) << error;

  vlm::DataSet parameters;
  // Input for the run() below, which is expected to leave 42, twice this value, under "result" in
  // the same data set.
  parameters.set("steps", 21);
  vlm::AlgorithmContext context(nullptr, &parameters, nullptr);
  // The caller owns the returned object. It is declared after the data set and the context, so it
  // is destroyed before them and its borrowed pointers stay valid throughout.
  std::unique_ptr<vlm::Plugin> plugin(PluginLister::getPluginObject("TestDummy", &context));
  ASSERT_NE(plugin, nullptr);
  auto* algorithm = dynamic_cast<vlm::Algorithm*>(plugin.get());
  ASSERT_NE(algorithm, nullptr);
  EXPECT_EQ(algorithm->dataSet, &parameters);
  ASSERT_EQ(algorithm->getParameters().size(), 1u);
  // "i" is how GCC and Clang name the type int in typeid.
  EXPECT_EQ(algorithm->getParameters().getParameters()[0].getTypeName(), "i");
  // The module's release "2.5" splits into 2 and 5.
  EXPECT_EQ(algorithm->major(), 2);
  EXPECT_EQ(algorithm->minor(), 5);

  // Values cross the library boundary both ways with their types intact.
  ASSERT_TRUE(algorithm->run());
  int result = 0;
  ASSERT_TRUE(parameters.get("result", result));
  EXPECT_EQ(result, 42);

  // A null context still gives an object, with its data set pointer left null.
  std::unique_ptr<vlm::Plugin> bare(PluginLister::getPluginObject("TestDummy", nullptr));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(dynamic_cast<vlm::Algorithm&>(*bare).dataSet, nullptr);

  EXPECT_EQ(PluginLister::getPluginObject("NoSuchPlugin", &context), nullptr);
}

TEST_F(Registry, APluginOfATakenNameIsRefusedAndTheFirstStays) {
  std::string error;
  ASSERT_TRUE(PluginLister::loadPlugin(DUMMY_MODULE, error)) << error;
  EXPECT_FALSE(PluginLister::loadPlugin(DUMMY_TWIN_MODULE, error));
  // The message has to name the refused file, the plugin name in conflict and the library that
  // already holds it.
  EXPECT_NE(error.find(DUMMY_TWIN_MODULE), std::string::npos) << error;
  EXPECT_NE(error.find("'TestDummy' is already registered"), std::string::npos) << error;
  EXPECT_NE(error.find(DUMMY_MODULE), std::string::npos) << error;

  auto found = named("TestDummy");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].author, "First");
  // Creating an object shows that the factory in use is still the first one, which the description
  // alone would not prove.
  std::unique_ptr<vlm::Plugin> plugin(PluginLister::getPluginObject("TestDummy", nullptr));
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->author(), "First");
}

// Each bad file gives false, a message naming the file and saying why, and no
// plugin; the loader's own words are part of the message.
TEST_F(Registry, FilesThatAreNoPluginAreRefusedWithAReason) {
  // The files are written while this table is initialised, so they exist before the loop starts.
  // The text file is longer than an ELF header, so the loader gets as far as rejecting its
  // content, while the empty file fails on its length. The quoted reasons are the wording of the
  // system's dynamic loader.
  const struct {
    std::string path;
    std::vector<std::string> says;
  } cases[] = {
      {write("notes.so",
             std::string(200, '#') + "\nA text file, long enough to hold an ELF header.\n")
           .string(),
       {"cannot load plugin library", "invalid ELF header"}},
      {write("empty.so", "").string(), {"cannot load plugin library", "file too short"}},
      {(dir / "missing.so").string(), {"cannot load plugin library", "No such file or directory"}},
      {dir.string(), {"cannot load plugin library"}},
      {EMPTY_MODULE, {"registers no plugin"}},
      // A bare name means a file in the current folder, not a system library.
      {"libc.so.6", {"cannot load plugin library", "No such file or directory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(PluginLister::loadPlugin(c.path, error));
    EXPECT_NE(error.find("'" + c.path + "'"), std::string::npos) << error;
    for (const std::string& words : c.says) {
      EXPECT_NE(error.find(words), std::string::npos) << error;
    }
  }
  // rfind() with position 0 matches only at the start, so it returns 0 exactly when the library
  // path begins with the test folder. The empty path of the in-process plugin gives npos and
  // passes.
  for (const auto& d : PluginLister::availablePlugins()) {
    EXPECT_NE(d.library.rfind(dir.string(), 0), 0u) << d.library;
  }
}

TEST_F(Registry, LoadsEveryLibraryOfAFolder) {
  // The leading letters fix the name order in which the errors are expected: the first entry
  // loads, and the second and third give one error each.
  link("a-dummy.so", DUMMY_MODULE);
  link("b-empty.so", EMPTY_MODULE);
  write("c-readme.so", "not a library");
  write("d-notes.txt", "ignored: not a .so file");
  // Neither a folder whose name ends in .so nor a link to a folder may be loaded or reported,
  // which the error count below confirms.
  fs::create_directory(dir / "e-sub.so");
  link("f-sub", (dir / "e-sub.so").string());

  // New messages are appended, so the existing entry must survive at index 0. The count of 1 holds
  // even if an earlier test has already loaded the module, because another path to the same
  // library still succeeds.
  std::vector<std::string> errors{"kept"};
  EXPECT_EQ(PluginLister::loadPluginsFromDir(dir.string(), errors), 1u);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "kept");
  EXPECT_NE(errors[1].find("b-empty.so' registers no plugin"), std::string::npos) << errors[1];
  EXPECT_NE(errors[2].find("c-readme.so"), std::string::npos) << errors[2];
  EXPECT_TRUE(PluginLister::pluginExists("TestDummy"));
}

TEST_F(Registry, AFolderThatCannotBeReadIsOneError) {
  std::vector<std::string> errors;
  EXPECT_EQ(PluginLister::loadPluginsFromDir((dir / "missing").string(), errors), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("missing"), std::string::npos) << errors[0];

  // Cleared because the loader appends, so the next count covers the second call alone.
  errors.clear();
  // A regular file given as the folder is handled like a missing one: nothing loaded, one message.
  EXPECT_EQ(PluginLister::loadPluginsFromDir(write("file", "x").string(), errors), 0u);
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
