#ifndef VELMORA_WITHDEPENDENCY_H
#define VELMORA_WITHDEPENDENCY_H

#include <list>
#include <string>

namespace vlm {

/// Another plugin, by name and release, that a plugin needs in order to run.
struct Dependency {
  Dependency(const std::string& pluginName, const std::string& pluginRelease)
      : pluginName(pluginName), pluginRelease(pluginRelease) {}

  std::string pluginName;
  std::string pluginRelease;
};

/// The dependencies a plugin object declares, in declaration order.
class WithDependency {
 public:
  const std::list<Dependency>& getDependencies() const { return _dependencies; }

  void addDependency(const std::string& pluginName, const std::string& pluginRelease) {
    _dependencies.emplace_back(pluginName, pluginRelease);
  }

 protected:
  std::list<Dependency> _dependencies;
};

}  // namespace vlm

#endif  // VELMORA_WITHDEPENDENCY_H
