/*
 * Turns release strings into major and minor numbers, derives a plugin's id from its name, and
 * gives algorithms their context and default answers. The version getters parse the text on each
 * call, so nothing is cached.
 */
#include "velmora/Plugin.h"

#include <climits>
#include <cstdint>

#include "velmora/Algorithm.h"
#include "velmora/PluginContext.h"
#include "velmora/PluginProgress.h"

namespace vlm {

namespace {

// The decimal number at text[pos...], saturating at INT_MAX; 0 without digits.
int readNumber(const std::string& text, std::string::size_type pos) {
  long long value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    // Stopping here keeps value at or below INT_MAX before the next multiplication, so the long
    // long cannot overflow however many digits follow.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

}  // namespace

int releaseMajor(const std::string& release) {
  return readNumber(release, 0);
}

int releaseMinor(const std::string& release) {
  std::string::size_type dot = release.find('.');
  // "5.12.3" gives 12, as reading stops at the second dot; "5" gives 0.
  return dot == std::string::npos ? 0 : readNumber(release, dot + 1);
}

Plugin::~Plugin() = default;

int Plugin::major() const {
  return releaseMajor(release());
}
int Plugin::minor() const {
  return releaseMinor(release());
}
int Plugin::velmoraMajor() const {
  return releaseMajor(velmoraRelease());
}
int Plugin::velmoraMinor() const {
  return releaseMinor(velmoraRelease());
}

int Plugin::id() const {
  std::uint32_t hash = 2166136261u;
  // Unsigned bytes keep the hash independent of whether plain char is signed.
  for (unsigned char c : name()) {
    hash ^= c;
    hash *= 16777619u;
  }
  // Clearing the top bit keeps the id non-negative; different names can still share one.
  return static_cast<int>(hash & 0x7fffffffu);
}

PluginContext::~PluginContext() = default;
AlgorithmContext::~AlgorithmContext() = default;

Algorithm::Algorithm(const PluginContext* context) {
  // A null context, or one of another type, fails the cast and leaves the three members untouched.
  if (const auto* algorithmContext = dynamic_cast<const AlgorithmContext*>(context)) {
    graph = algorithmContext->graph;
    pluginProgress = algorithmContext->pluginProgress;
    dataSet = algorithmContext->dataSet;
  }
}

Algorithm::~Algorithm() = default;

std::string Algorithm::icon() const {
  return ":/velmora/gui/icons/32/plugin_algorithm.png";
}

std::string Algorithm::category() const {
  return ALGORITHM_CATEGORY;
}

bool Algorithm::check(std::string& /*erreurMsg*/) {
  return true;
}

PluginProgress::~PluginProgress() = default;

ProgressState PluginProgress::progress(int step, int maxStep) {
  _step = step;
  _maxStep = maxStep;
  return _state;
}

}  // namespace vlm
