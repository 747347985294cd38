// A minimal plugin module for the registry tests: one algorithm, registered by
// a static factory object when the module is loaded. Built twice, under two
// authors, to give two plugins of the same name.
#include <string>

#include "velmora/Algorithm.h"
#include "velmora/DataSet.h"
#include "velmora/FactoryInterface.h"
#include "velmora/PluginLister.h"

#ifndef DUMMY_AUTHOR
#define DUMMY_AUTHOR "First"
#endif

namespace {

class DummyAlgorithm : public vlm::Algorithm {
 public:
  explicit DummyAlgorithm(const vlm::PluginContext* context) : vlm::Algorithm(context) {
    addInParameter<int>("steps", "", "3", false);
  }

  std::string name() const override { return "TestDummy"; }
  std::string group() const override { return "Testing"; }
  std::string author() const override { return DUMMY_AUTHOR; }
  std::string date() const override { return "22/12/2026"; }
  std::string info() const override { return "does nothing"; }
  std::string release() const override { return "2.5"; }
  std::string velmoraRelease() const override { return "4.1"; }

  // Doubles the "steps" parameter into "result", so a test can see that the
  // parameter set crossed the library boundary both ways.
  bool run() override {
    int steps = 0;
    if (dataSet == nullptr || !dataSet->get("steps", steps)) return false;
    dataSet->set("result", 2 * steps);
    return true;
  }
};

class DummyFactory : public vlm::FactoryInterface {
 public:
  DummyFactory() { vlm::PluginLister::registerPlugin(this); }
  vlm::Plugin* createPluginObject(vlm::PluginContext* context) override {
    return new DummyAlgorithm(context);
  }
};

DummyFactory dummyFactoryInitializer;

}  // namespace
