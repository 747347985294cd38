#ifndef VELMORA_PLUGINLISTER_H
#define VELMORA_PLUGINLISTER_H

#include <string>
#include <vector>

#include "velmora/FactoryInterface.h"
#include "velmora/Plugin.h"
#include "velmora/PluginContext.h"

namespace vlm {

/// The process-wide registry of plugins.
///
/// A plugin library registers its static factory while it is being loaded.
/// Registration only stores the factory; the plugin's name and descriptors are
/// read afterwards, from an object the factory makes with a null context, when
/// loadPlugin returns or, for factories registered outside loadPlugin (a plugin
/// linked into the host), at the next query. A factory is never unregistered,
/// so plugin libraries stay loaded until the process ends.
///
/// Names are unique: when a second plugin registers a name already taken, the
/// first stays and the second is reported (in loadPlugin's error text, or on
/// Qt's warning channel for a factory registered outside loadPlugin).
///
/// Not thread-safe: load and query from one thread.
class PluginLister {
 public:
  struct PluginDescription {
    std::string name, group, category, author, date, info, release;
    /// The path of the library the plugin came from; empty when it was
    /// registered outside loadPlugin.
    std::string library;
  };

  /// Stores `factory`, which must outlive the process's use of the registry.
  /// Called during a plugin library's static initialisation. A null factory, or
  /// one already registered, is ignored.
  static void registerPlugin(FactoryInterface* factory);

  /// Every registered plugin, sorted by name.
  static std::vector<PluginDescription> availablePlugins();
  static bool pluginExists(const std::string& name);
  /// The description of the plugin `name`; false when there is none.
  static bool pluginDescription(const std::string& name, PluginDescription& description);
  /// A new object of the plugin `name` made with `context` (which may be null);
  /// the caller owns it. Null when no plugin has that name.
  static Plugin* getPluginObject(const std::string& name, PluginContext* context);

  /// Loads the plugin library at `path` and registers the plugins it holds.
  /// True when the library is loaded and every plugin it registered was
  /// accepted; loading a library already loaded is harmless and true. False
  /// with a message in `errorMsg` when the file cannot be loaded (the loader's
  /// own message is included), registers no plugin, or registers a name that is
  /// taken (its other plugins are still registered). `errorMsg` is emptied on
  /// success. A path without a slash names a file in the current folder.
  static bool loadPlugin(const std::string& path, std::string& errorMsg);

  /// Loads every file ending in ".so" in the folder `dir` (not its subfolders),
  /// in name order. Returns the number of libraries loadPlugin accepted and
  /// appends one error text to `errors` for each file it refused, or one when
  /// the folder cannot be read.
  static unsigned int loadPluginsFromDir(const std::string& dir, std::vector<std::string>& errors);
};

}  // namespace vlm

#endif  // VELMORA_PLUGINLISTER_H
