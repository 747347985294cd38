#ifndef VELMORA_PLUGINCONTEXT_H
#define VELMORA_PLUGINCONTEXT_H

namespace vlm {

class DataSet;
class Graph;
class PluginProgress;

/// What the host hands a factory when it asks for a plugin object. Each kind of
/// plugin takes its own kind of context and down-casts to it.
class PluginContext {
 public:
  virtual ~PluginContext();
};

/// The context of an algorithm: the graph to work on, the parameter values and
/// the progress channel. The context owns none of them.
class AlgorithmContext : public PluginContext {
 public:
  explicit AlgorithmContext(Graph* graph = nullptr, DataSet* dataSet = nullptr,
                            PluginProgress* pluginProgress = nullptr)
      : graph(graph), dataSet(dataSet), pluginProgress(pluginProgress) {}
  ~AlgorithmContext() override;

  Graph* graph;
  DataSet* dataSet;
  PluginProgress* pluginProgress;
};

}  // namespace vlm

#endif  // VELMORA_PLUGINCONTEXT_H
