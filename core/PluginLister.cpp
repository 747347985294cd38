#include "velmora/PluginLister.h"

#include <dlfcn.h>

#include <QtGlobal>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

namespace vlm {

namespace {

struct Entry {
  PluginLister::PluginDescription description;
  FactoryInterface* factory;
};

// The registry's state lives on the heap and is never destroyed: libraries may
// register before this library's own statics exist, and their factories stay
// valid until the process ends.
struct Registry {
  // Factories registered but not read yet, in registration order.
  std::vector<FactoryInterface*> pending;
  // Every factory ever registered, so that none is registered twice.
  std::set<FactoryInterface*> known;
  // Accepted plugins, sorted by name.
  std::vector<Entry> plugins;
  // The libraries loadPlugin has loaded, with what was wrong at the first load
  // (empty when nothing was); loading one again gives the same answer.
  std::map<void*, std::string> libraries;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

std::vector<Entry>::iterator findPlugin(Registry& r, const std::string& name) {
  auto it =
      std::lower_bound(r.plugins.begin(), r.plugins.end(), name,
                       [](const Entry& e, const std::string& n) { return e.description.name < n; });
  return it != r.plugins.end() && it->description.name == name ? it : r.plugins.end();
}

// Reads the descriptors of every pending factory and accepts those whose name is
// free. Returns one text per refused factory.
std::vector<std::string> acceptPending(const std::string& library) {
  Registry& r = registry();
  std::vector<std::string> refused;
  std::vector<FactoryInterface*> pending;
  pending.swap(r.pending);
  for (FactoryInterface* factory : pending) {
    std::unique_ptr<Plugin> object(factory->createPluginObject(nullptr));
    if (!object) {
      refused.push_back("a plugin factory made no object");
      continue;
    }
    PluginLister::PluginDescription d;
    d.name = object->name();
    d.group = object->group();
    d.category = object->category();
    d.author = object->author();
    d.date = object->date();
    d.info = object->info();
    d.release = object->release();
    d.library = library;
    auto it = findPlugin(r, d.name);
    if (it != r.plugins.end()) {
      std::string first = it->description.library.empty() ? std::string("the host")
                                                          : "'" + it->description.library + "'";
      refused.push_back("a plugin named '" + d.name + "' is already registered from " + first);
      continue;
    }
    auto at = std::upper_bound(
        r.plugins.begin(), r.plugins.end(), d.name,
        [](const std::string& n, const Entry& e) { return n < e.description.name; });
    r.plugins.insert(at, Entry{std::move(d), factory});
  }
  return refused;
}

// Factories registered outside loadPlugin are read at the first query after.
void acceptStray() {
  if (registry().pending.empty()) return;
  for (const std::string& text : acceptPending(std::string())) {
    qWarning("vlm::PluginLister: %s; the new one is ignored", text.c_str());
  }
}

const char* const NO_PLUGIN = "registers no plugin";

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (!out.empty()) out += "; ";
    out += t;
  }
  return out;
}

}  // namespace

void PluginLister::registerPlugin(FactoryInterface* factory) {
  Registry& r = registry();
  if (factory == nullptr || !r.known.insert(factory).second) return;
  r.pending.push_back(factory);
}

std::vector<PluginLister::PluginDescription> PluginLister::availablePlugins() {
  acceptStray();
  std::vector<PluginDescription> out;
  out.reserve(registry().plugins.size());
  for (const Entry& e : registry().plugins) out.push_back(e.description);
  return out;
}

bool PluginLister::pluginExists(const std::string& name) {
  acceptStray();
  return findPlugin(registry(), name) != registry().plugins.end();
}

bool PluginLister::pluginDescription(const std::string& name, PluginDescription& description) {
  acceptStray();
  auto it = findPlugin(registry(), name);
  if (it == registry().plugins.end()) return false;
  description = it->description;
  return true;
}

Plugin* PluginLister::getPluginObject(const std::string& name, PluginContext* context) {
  acceptStray();
  auto it = findPlugin(registry(), name);
  return it == registry().plugins.end() ? nullptr : it->factory->createPluginObject(context);
}

bool PluginLister::loadPlugin(const std::string& path, std::string& errorMsg) {
  errorMsg.clear();
  // Without a slash the loader would search its system folders instead.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // Whatever was registered before belongs to the host, not to this library.
  acceptStray();

  dlerror();
  // The library is never unloaded: its factories stay registered.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = dlerror();
    errorMsg = "cannot load plugin library '" + path + "': " + (why ? why : "unknown error");
    return false;
  }
  Registry& r = registry();
  auto known = r.libraries.find(handle);
  std::string reason;
  if (known != r.libraries.end()) {
    // Loaded before: the loader ran no initialisation and nothing registered.
    dlclose(handle);
    reason = known->second;
  } else {
    reason = r.pending.empty() ? std::string(NO_PLUGIN) : joined(acceptPending(path));
    r.libraries.emplace(handle, reason);
  }
  if (reason.empty()) return true;
  errorMsg = reason == NO_PLUGIN ? "'" + path + "' " + reason : "in '" + path + "': " + reason;
  return false;
}

unsigned int PluginLister::loadPluginsFromDir(const std::string& dir,
                                              std::vector<std::string>& errors) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    errors.push_back("cannot read plugin folder '" + dir + "': " + ec.message());
    return 0;
  }
  std::vector<fs::path> files;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension() == ".so" && !it->is_directory(ec)) files.push_back(p);
  }
  if (ec) errors.push_back("cannot read plugin folder '" + dir + "': " + ec.message());
  std::sort(files.begin(), files.end());

  unsigned int loaded = 0;
  for (const fs::path& p : files) {
    std::string msg;
    if (loadPlugin(p.string(), msg)) {
      ++loaded;
    } else {
      errors.push_back(msg);
    }
  }
  return loaded;
}

}  // namespace vlm
