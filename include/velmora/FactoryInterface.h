#ifndef VELMORA_FACTORYINTERFACE_H
#define VELMORA_FACTORYINTERFACE_H

namespace vlm {

class Plugin;
class PluginContext;

/// Makes the objects of one plugin. A plugin library holds one static factory
/// and registers it with the PluginLister when the library is loaded; the
/// registry keeps the pointer for the life of the process and never deletes it.
class FactoryInterface {
 public:
  /// A new plugin object made with `context`, which may be null; the caller
  /// owns the object.
  virtual Plugin* createPluginObject(PluginContext* context) = 0;

 protected:
  ~FactoryInterface() = default;
};

}  // namespace vlm

#endif  // VELMORA_FACTORYINTERFACE_H
