// What the HalVane tests share: the module loaded the way a host loads it, its
// exported globals and functions, a run through the registry as the framework
// makes it, and small tree builders.
#ifndef HALVANE_TESTS_HALVANEHOST_H
#define HALVANE_TESTS_HALVANEHOST_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "velmora/Algorithm.h"
#include "velmora/DataSet.h"
#include "velmora/Graph.h"
#include "velmora/PluginContext.h"
#include "velmora/PluginLister.h"
#include "velmora/Vector.h"

namespace halvane_test {

/// The plugin module, loaded once per test program through the registry;
/// null (with a test failure) when it cannot be.
inline void* module() {
  static void* handle = [] {
    std::string error;
    if (!vlm::PluginLister::loadPlugin(HALVANE_MODULE, error)) {
      ADD_FAILURE() << "cannot load " << HALVANE_MODULE << ": " << error;
      return static_cast<void*>(nullptr);
    }
    return dlopen(HALVANE_MODULE, RTLD_NOLOAD | RTLD_NOW);
  }();
  return handle;
}

/// An exported symbol of the module, or null.
template <typename T>
T* symbol(const char* name) {
  void* handle = module();
  return handle == nullptr ? nullptr : reinterpret_cast<T*>(dlsym(handle, name));
}

/// The module's ring settings, restored to what they were by the destructor.
class RingSettings {
 public:
  RingSettings()
      : width(symbol<double>("DEFAULT_RADIUS_INCR")), gap(symbol<double>("raidusSpace")) {
    if (width != nullptr) savedWidth = *width;
    if (gap != nullptr) savedGap = *gap;
  }
  ~RingSettings() {
    if (width != nullptr) *width = savedWidth;
    if (gap != nullptr) *gap = savedGap;
  }
  double* width;
  double* gap;

 private:
  double savedWidth = 0, savedGap = 0;
};

/// The result of one run.
struct RunResult {
  bool ok;
  std::string out;  // what the run wrote on standard output
};

/// Makes a "HalVane" object for `graph` and `dataSet` through the registry and
/// runs it, capturing standard output.
inline RunResult runHalvane(vlm::Graph* graph, vlm::DataSet* dataSet) {
  module();
  vlm::AlgorithmContext context(graph, dataSet);
  std::unique_ptr<vlm::Plugin> plugin(vlm::PluginLister::getPluginObject("HalVane", &context));
  auto* algorithm = dynamic_cast<vlm::Algorithm*>(plugin.get());
  if (algorithm == nullptr) {
    ADD_FAILURE() << "no HalVane algorithm";
    return {false, ""};
  }
  ::testing::internal::CaptureStdout();
  const bool ok = algorithm->run();
  return {ok, ::testing::internal::GetCapturedStdout()};
}

/// A point as the layout stores it: radius and angle in double, each
/// coordinate rounded to float once.
inline vlm::Coord at(double radius, double angle) {
  return vlm::Coord(static_cast<float>(radius * std::cos(angle)),
                    static_cast<float>(radius * std::sin(angle)), 0.0f);
}

inline ::testing::AssertionResult sameFloats(const vlm::Coord& actual, const vlm::Coord& expected) {
  if (actual.x() == expected.x() && actual.y() == expected.y() && actual.z() == expected.z())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ") instead of ("
         << expected.x() << ", " << expected.y() << ", " << expected.z() << ")";
}

/// A random tree of n nodes: node i's parent is a random earlier node, so
/// node 0 is the root and children come in id order.
inline std::vector<vlm::node> randomTree(vlm::Graph* g, unsigned int n, std::mt19937& rng) {
  std::vector<vlm::node> nodes;
  nodes.reserve(n);
  for (unsigned int i = 0; i < n; ++i) {
    nodes.push_back(g->addNode());
    if (i > 0)
      g->addEdge(nodes[std::uniform_int_distribution<unsigned int>(0, i - 1)(rng)], nodes[i]);
  }
  return nodes;
}

/// A chain of n nodes from nodes[0] down.
inline std::vector<vlm::node> chain(vlm::Graph* g, unsigned int n) {
  std::vector<vlm::node> nodes;
  nodes.reserve(n);
  for (unsigned int i = 0; i < n; ++i) {
    nodes.push_back(g->addNode());
    if (i > 0) g->addEdge(nodes[i - 1], nodes[i]);
  }
  return nodes;
}

}  // namespace halvane_test

#endif  // HALVANE_TESTS_HALVANEHOST_H
