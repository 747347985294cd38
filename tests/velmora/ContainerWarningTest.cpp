// A container whose mode is neither vector nor hash warns once per operation,
// naming the operation, and falls back to the default value.

#include <gtest/gtest.h>

#include <QtGlobal>
#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ContainerTestValues.h"
#include "velmora/MutableContainer.h"

namespace {

using storage_test::Access;
using storage_test::VECT;
using vlm::Coord;

// Where capture() puts its messages. Qt's handler is a plain function without a user pointer, so
// the target has to be a global.
std::vector<std::string>* captured = nullptr;

// Keeps warnings only. Messages of other types are dropped while this handler is installed, not
// passed on to the previous one.
void capture(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (captured != nullptr && type == QtWarningMsg) captured->push_back(message.toStdString());
}

// Collects the Qt warnings written while it lives.
class WarningCapture {
 public:
  // messages is declared before previous, so it exists before the handler is installed. The global
  // then points into this object, which must stay where it is. Use one at a time: the end of a
  // nested capture would clear the pointer and the outer one would collect nothing more.
  WarningCapture() : previous(qInstallMessageHandler(capture)) { captured = &messages; }
  ~WarningCapture() {
    qInstallMessageHandler(previous);
    captured = nullptr;
  }
  std::vector<std::string> messages;

 private:
  QtMessageHandler previous;
};

// Begins with a space because it is appended directly to a signature.
const std::string WORDS = " unexpected state value (serious bug)";
// The adjacent literals join into one string ending in "> > >", with the spaces that the expected
// signatures contain.
const std::string COORDS =
    "std::vector<vlm::Vector<float, 3u, double>, std::allocator<vlm::Vector<float, 3u, double> > "
    ">";
const std::string DOUBLES = "std::vector<double, std::allocator<double> >";
// Any number other than VECT (0) and HASH (1) would serve as an unknown mode.
const int BROKEN = 2;

// Checks the spellings by themselves, since the expected signatures below are built from the same
// constants; a wrong spelling shows up here apart from the container's behaviour.
TEST(ContainerWarningTest, TypesAreSpelledAsInASignature) {
  EXPECT_EQ(vlm::TypeSpelling<std::vector<Coord> >::text(), COORDS);
  EXPECT_EQ(vlm::TypeSpelling<std::vector<double> >::text(), DOUBLES);
  EXPECT_EQ(vlm::TypeSpelling<Coord>::text(), "vlm::Vector<float, 3u, double>");
  EXPECT_EQ(vlm::TypeSpelling<double>::text(), "double");
}

// An operation to run on the broken container, and the signature its single warning must start
// with. The operation may hold expectations of its own about the fallback result.
struct WarningCase {
  const char* name;
  std::function<void(vlm::MutableContainer<std::vector<Coord> >&)> operation;
  std::string signature;
};

void PrintTo(const WarningCase& c, std::ostream* os) {
  *os << c.name;
}

class ContainerWarningCaseTest : public ::testing::TestWithParam<WarningCase> {};

// A container with values in ids 0 to 7 (too few for a density check), in
// vector mode, then broken.
TEST_P(ContainerWarningCaseTest, WarnsWithTheFullSignature) {
  const WarningCase& c = GetParam();
  vlm::MutableContainer<std::vector<Coord> > container;
  // The default is the empty vector, so storing {} in a case below is a reset.
  container.setAll({});
  for (unsigned int i = 0; i < 8; ++i) container.set(i, {Coord(1, 2, 3)});
  Access::setMode(container, BROKEN);
  {
    // The capture covers the operation alone, so neither the filling above nor the repair and
    // destruction below can add messages.
    WarningCapture warnings;
    c.operation(container);
    // Comparing the whole list also fails on a second warning or on none.
    EXPECT_EQ(warnings.messages, std::vector<std::string>{c.signature + WORDS});
  }
  // Repaired, the container releases what it holds.
  Access::setMode(container, VECT);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ContainerWarningCaseTest,
    ::testing::Values(
        // A store within 10 ids checks no density; a reset neither.
        WarningCase{
            "Set",
            [](vlm::MutableContainer<std::vector<Coord> >& c) { c.set(5, {Coord(4, 5, 6)}); },
            "void vlm::MutableContainer<TYPE>::set(unsigned int, const TYPE&) [with TYPE = " +
                COORDS + "]"},
        WarningCase{
            "Reset", [](vlm::MutableContainer<std::vector<Coord> >& c) { c.set(5, {}); },
            "void vlm::MutableContainer<TYPE>::set(unsigned int, const TYPE&) [with TYPE = " +
                COORDS + "]"},
        WarningCase{
            "Get",
            [](vlm::MutableContainer<std::vector<Coord> >& c) { EXPECT_TRUE(c.get(5).empty()); },
            "vlm::MutableContainer<TYPE>::ReturnedConstValue "
            "vlm::MutableContainer<TYPE>::get(unsigned int) const [with TYPE = " +
                COORDS + "; ReturnedConstValue = const " + COORDS + "&]"},
        WarningCase{"GetWithFlag",
                    [](vlm::MutableContainer<std::vector<Coord> >& c) {
                      // Starts as true, so the false expected below shows that the call wrote the
                      // flag.
                      bool notDefault = true;
                      EXPECT_TRUE(c.get(5, notDefault).empty());
                      EXPECT_FALSE(notDefault);
                    },
                    "vlm::MutableContainer<TYPE>::ReturnedValue "
                    "vlm::MutableContainer<TYPE>::get(unsigned int, bool&) const [with TYPE = " +
                        COORDS + "; ReturnedValue = " + COORDS + "&]"},
        WarningCase{"FindAll",
                    [](vlm::MutableContainer<std::vector<Coord> >& c) {
                      // The caller uses findAll, but the warning names findAllValues, the function
                      // that meets the unknown mode.
                      EXPECT_EQ(c.findAll({}, false), nullptr);
                    },
                    "vlm::IteratorValue* vlm::MutableContainer<TYPE>::findAllValues(const TYPE&, "
                    "bool) const [with TYPE = " +
                        COORDS + "]"},
        WarningCase{
            "SetAll",
            [](vlm::MutableContainer<std::vector<Coord> >& c) {
              // Objects of an unknown mode are left alone; the test
              // takes the queue's objects back first.
              for (unsigned int i = 0; i < 8; ++i) {
                // The mode is valid only for the reset of each id, which therefore adds no
                // warning; after the last round it is broken again, so the one expected warning
                // comes from setAll.
                Access::setMode(c, VECT);
                c.set(i, {});
                Access::setMode(c, BROKEN);
              }
              // setAll warns but also recovers: the container is back in vector mode, empty, with
              // UINT_MAX as its highest index, and id 3 reads the new default without a further
              // warning.
              c.setAll({Coord(7, 7, 7)});
              EXPECT_EQ(Access::mode(c), VECT);
              EXPECT_EQ(Access::maxIndex(c), UINT_MAX);
              EXPECT_EQ(Access::slotCount(c), 0);
              EXPECT_EQ(c.get(3), std::vector<Coord>{Coord(7, 7, 7)});
            },
            "void vlm::MutableContainer<TYPE>::setAll(const TYPE&) [with TYPE = " + COORDS + "]"}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return info.param.name; });

// Storing at id 100 when only id 0 is held widens the range enough to trigger the density check.
// That check runs before the store, so compress warns first and set second; the order of the list
// matters.
TEST(ContainerWarningTest, WideStoreWarnsInTheDensityCheckAndInTheStore) {
  vlm::MutableContainer<std::vector<double> > c;
  c.setAll({});
  c.set(0, {1});
  Access::setMode(c, BROKEN);
  {
    WarningCapture warnings;
    c.set(100, {2});
    const std::string with = " [with TYPE = " + DOUBLES + "]";
    EXPECT_EQ(
        warnings.messages,
        (std::vector<std::string>{
            "void vlm::MutableContainer<TYPE>::compress(unsigned int, unsigned int, unsigned "
            "int)" +
                with + WORDS,
            "void vlm::MutableContainer<TYPE>::set(unsigned int, const TYPE&)" + with + WORDS}));
  }
  Access::setMode(c, VECT);
  // With the mode restored, the value at id 0 is intact, while id 100 still reads the default: the
  // store was dropped, not postponed.
  EXPECT_EQ(c.get(0), std::vector<double>{1});
  EXPECT_TRUE(c.get(100).empty());
}

TEST(ContainerWarningTest, DestructionWarnsAndReleasesTheDefault) {
  // Allocated on the heap so that delete runs the destructor while the capture is alive. A local
  // declared before the capture would be destroyed after it.
  auto* c = new vlm::MutableContainer<double>();
  c->setAll(1.5);
  // Done while the mode is still valid, before it is broken for the destructor.
  Access::dropEmptyQueue(*c);
  Access::setMode(*c, BROKEN);
  WarningCapture warnings;
  delete c;
  EXPECT_EQ(warnings.messages,
            std::vector<std::string>{
                "vlm::MutableContainer<TYPE>::~MutableContainer() [with TYPE = double]" + WORDS});
}

// With nothing stored, both forms of get return the default before the mode matters, so an unknown
// mode causes no warning.
TEST(ContainerWarningTest, ReadsOfAnEmptyBrokenContainerNeedNoMode) {
  vlm::MutableContainer<double> c;
  c.setAll(2.5);
  Access::setMode(c, BROKEN);
  {
    WarningCapture warnings;
    bool notDefault = true;
    EXPECT_EQ(c.get(4), 2.5);
    EXPECT_EQ(c.get(4, notDefault), 2.5);
    EXPECT_FALSE(notDefault);
    EXPECT_TRUE(warnings.messages.empty());
  }
  // Restored so that the destructor at the end of the test meets a known mode.
  Access::setMode(c, VECT);
}

}  // namespace
