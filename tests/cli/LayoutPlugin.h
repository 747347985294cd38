#ifndef HALVANE_TESTS_CLI_LAYOUTPLUGIN_H
#define HALVANE_TESTS_CLI_LAYOUTPLUGIN_H

#include <string>

#include <gtest/gtest.h>

#include "LayoutRun.h"

namespace hv::test {

/// The layout plugin of this build, loaded once per test program: the path
/// of its library, as `runLayout` takes it.
inline const std::string& layoutPlugin() {
  static const std::string path = [] {
    std::string error;
    std::string p = loadLayoutPlugin({VELMORA_PLUGIN_DIR}, error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }();
  return path;
}

}  // namespace hv::test

#endif
