#ifndef VELMORA_PLUGINPROGRESS_H
#define VELMORA_PLUGINPROGRESS_H

#include <string>

namespace vlm {

/// What a running algorithm is asked to do next.
enum ProgressState { VLM_CONTINUE = 0, VLM_CANCEL = 1, VLM_STOP = 2 };

/// The channel through which a running algorithm reports how far it got and
/// learns whether the user wants it to go on. This one only records; a host
/// with a user interface derives from it.
class PluginProgress {
 public:
  virtual ~PluginProgress();

  /// Records that `step` of `maxStep` steps are done; returns the current state.
  virtual ProgressState progress(int step, int maxStep);
  /// Asks the algorithm to give up and undo its work.
  virtual void cancel() { _state = VLM_CANCEL; }
  /// Asks the algorithm to stop and keep what it has done.
  virtual void stop() { _state = VLM_STOP; }
  virtual ProgressState state() const { return _state; }

  virtual void setComment(const std::string& comment) { _comment = comment; }
  virtual std::string getComment() const { return _comment; }
  virtual void setError(const std::string& error) { _error = error; }
  virtual std::string getError() const { return _error; }

  int step() const { return _step; }
  int maxStep() const { return _maxStep; }

 private:
  ProgressState _state = VLM_CONTINUE;
  int _step = 0;
  int _maxStep = 0;
  std::string _comment;
  std::string _error;
};

}  // namespace vlm

#endif  // VELMORA_PLUGINPROGRESS_H
