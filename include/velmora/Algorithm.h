#ifndef VELMORA_ALGORITHM_H
#define VELMORA_ALGORITHM_H

#include <string>

#include "velmora/Plugin.h"
#include "velmora/PluginContext.h"

namespace vlm {

class DataSet;
class Graph;
class PluginProgress;

/// Base of the plugins that run on a graph. The graph, progress channel and
/// parameter values come from the AlgorithmContext the object was made with;
/// the object keeps the pointers and owns none of them.
class Algorithm : public Plugin {
 public:
  /// Copies graph, progress and data set from `context` when it is an
  /// AlgorithmContext; with a null context, or any other kind, all three stay null.
  explicit Algorithm(const PluginContext* context);
  ~Algorithm() override;

  /// ":/velmora/gui/icons/32/plugin_algorithm.png"
  std::string icon() const override;
  /// ALGORITHM_CATEGORY
  std::string category() const override;

  /// Runs the algorithm on `graph`; true on success.
  virtual bool run() = 0;
  /// Whether the algorithm can run on `graph`; when it cannot, says why in
  /// `erreurMsg`. This default accepts every graph.
  virtual bool check(std::string& erreurMsg);

  Graph* graph = nullptr;
  PluginProgress* pluginProgress = nullptr;
  DataSet* dataSet = nullptr;
};

}  // namespace vlm

#endif  // VELMORA_ALGORITHM_H
