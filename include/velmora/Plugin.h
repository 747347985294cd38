#ifndef VELMORA_PLUGIN_H
#define VELMORA_PLUGIN_H

#include <QObject>
#include <string>

#include "velmora/WithDependency.h"
#include "velmora/WithParameter.h"

namespace vlm {

// The category names, built in every unit that includes this header when its
// library is loaded, through Qt's translator; without a translator installed
// they are the English words. trUtf8 is the translator entry point the plugins
// agree on; Qt 5 marks it deprecated, so that one warning is silenced here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
static const std::string ALGORITHM_CATEGORY = QObject::trUtf8("Algorithm").toStdString();
static const std::string PROPERTY_ALGORITHM_CATEGORY = QObject::trUtf8("Property").toStdString();
static const std::string BOOLEAN_ALGORITHM_CATEGORY = QObject::trUtf8("Filtering").toStdString();
static const std::string COLOR_ALGORITHM_CATEGORY = QObject::trUtf8("Coloring").toStdString();
static const std::string DOUBLE_ALGORITHM_CATEGORY = QObject::trUtf8("Metric").toStdString();
static const std::string INTEGER_ALGORITHM_CATEGORY = QObject::trUtf8("Metric").toStdString();
static const std::string LAYOUT_ALGORITHM_CATEGORY = QObject::trUtf8("Layout").toStdString();
static const std::string SIZE_ALGORITHM_CATEGORY = QObject::trUtf8("Resizing").toStdString();
static const std::string STRING_ALGORITHM_CATEGORY = QObject::trUtf8("Labeling").toStdString();
#pragma GCC diagnostic pop

/// Base of every plugin object: its descriptive texts, its parameters and its
/// dependencies. Objects are made by a FactoryInterface and owned by whoever
/// asked for them; they are deleted through the virtual destructor.
class Plugin : public WithParameter, public WithDependency {
 public:
  virtual ~Plugin();

  /// Resource path of the plugin's icon.
  virtual std::string icon() const = 0;
  /// The kind of plugin, one of the category names above.
  virtual std::string category() const = 0;
  /// The name under which the plugin is registered and asked for.
  virtual std::string name() const = 0;
  virtual std::string group() const = 0;
  virtual std::string author() const = 0;
  virtual std::string date() const = 0;
  virtual std::string info() const = 0;
  /// The plugin's own release, "major.minor".
  virtual std::string release() const = 0;
  /// The framework release the plugin was built for, "major.minor".
  virtual std::string velmoraRelease() const = 0;

  /// The leading number of release() ("0.1" gives 0); 0 when it has none.
  virtual int major() const;
  /// The number after the first dot of release() ("0.1" gives 1); 0 when it has none.
  virtual int minor() const;
  /// The leading number of velmoraRelease().
  virtual int velmoraMajor() const;
  /// The number after the first dot of velmoraRelease().
  virtual int velmoraMinor() const;
  /// A number that identifies the plugin by its name: the same name always gives
  /// the same id, in every process (the 32-bit FNV-1a hash of name(), top bit
  /// cleared so the id is never negative).
  virtual int id() const;
};

/// The leading number of a release text "major.minor": the decimal digits at its
/// start, 0 when there are none, at most INT_MAX.
int releaseMajor(const std::string& release);
/// The minor number of a release text: the decimal digits right after its first
/// dot, 0 when there is no dot or no digit there, at most INT_MAX.
int releaseMinor(const std::string& release);

}  // namespace vlm

#endif  // VELMORA_PLUGIN_H
