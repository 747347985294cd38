// The value container at 10^6 ids: stores and reads in both modes, and the
// two mode switches. Items are container operations (or, for a switch, the
// values it moves); the rate is reported per item.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "velmora/MutableContainer.h"

namespace {

const unsigned int IDS = 1000000;
// Every 8th id: an eighth of the range, below the quarter that makes it sparse.
const unsigned int SPARSE_STEP = 8;

template <typename T>
struct Sample;
template <>
struct Sample<std::vector<double> > {
  static std::vector<double> d() { return {}; }
  static std::vector<double> v(unsigned int i) { return {static_cast<double>(i)}; }
};
template <>
struct Sample<double> {
  static double d() { return 0; }
  static double v(unsigned int i) { return i + 1; }
};

// Reports the items per second and, as "per_item", the seconds per item.
void perItem(benchmark::State& state, unsigned int items) {
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["per_item"] = benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename T>
std::unique_ptr<vlm::MutableContainer<T> > filled(unsigned int step) {
  std::unique_ptr<vlm::MutableContainer<T> > c(new vlm::MutableContainer<T>());
  c->setAll(Sample<T>::d());
  for (unsigned int i = 0; i < IDS; i += step) c->set(i, Sample<T>::v(i));
  return c;
}

// A fresh container filled with 10^6 / step values (destruction included).
template <typename T>
void BM_Set(benchmark::State& state) {
  const unsigned int step = static_cast<unsigned int>(state.range(0));
  const T value = Sample<T>::v(1);
  for (auto _ : state) {
    vlm::MutableContainer<T> c;
    c.setAll(Sample<T>::d());
    for (unsigned int i = 0; i < IDS; i += step) c.set(i, value);
    benchmark::ClobberMemory();
  }
  perItem(state, IDS / step);
  state.SetLabel(step == 1 ? "vector mode" : "hash mode");
}

// Reads of every id of the range, set or not.
template <typename T>
void BM_Get(benchmark::State& state) {
  const unsigned int step = static_cast<unsigned int>(state.range(0));
  std::unique_ptr<vlm::MutableContainer<T> > c = filled<T>(step);
  for (auto _ : state) {
    for (unsigned int i = 0; i < IDS; ++i) {
      // The address for the reference kinds: the read itself copies nothing.
      typename vlm::MutableContainer<T>::ReturnedConstValue v = c->get(i);
      benchmark::DoNotOptimize(&v);
    }
  }
  perItem(state, IDS);
  state.SetLabel(step == 1 ? "vector mode" : "hash mode");
}

// One store that turns a dense container with 10^6 / 8 values left into a
// hash map.
template <typename T>
void BM_SwitchToHash(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<vlm::MutableContainer<T> > c = filled<T>(1);
    for (unsigned int i = 0; i < IDS; ++i)
      if (i % SPARSE_STEP != 0) c->set(i, Sample<T>::d());
    state.ResumeTiming();
    c->set(IDS + 10, Sample<T>::v(0));
    state.PauseTiming();
    if (vlm::MutableContainerTestAccess::mode(*c) != 1) state.SkipWithError("no switch");
    c.reset();
    state.ResumeTiming();
  }
  perItem(state, IDS / SPARSE_STEP);
}

// One store that turns a hash map with just over 0.375 of 10^6 ids into a queue.
template <typename T>
void BM_SwitchToVector(benchmark::State& state) {
  typedef vlm::MutableContainerTestAccess Access;
  unsigned int moved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<vlm::MutableContainer<T> > c = filled<T>(SPARSE_STEP);
    // The smallest count above the upper threshold of the covered range.
    const double range = Access::maxIndex(*c) - Access::minIndex(*c) + 1.0;
    const unsigned int dense = static_cast<unsigned int>(1.5 * 0.25 * range) + 1;
    for (unsigned int i = 1; Access::elementInserted(*c) < dense; ++i)
      if (i % SPARSE_STEP != 0) c->set(i, Sample<T>::v(i));
    if (Access::mode(*c) != 1) state.SkipWithError("the set-up left hash mode");
    moved = Access::elementInserted(*c);
    state.ResumeTiming();
    c->set(SPARSE_STEP + 3, Sample<T>::v(3));
    state.PauseTiming();
    if (Access::mode(*c) != 0) state.SkipWithError("the store did not switch");
    c.reset();
    state.ResumeTiming();
  }
  perItem(state, moved);
}

BENCHMARK_TEMPLATE(BM_Set, std::vector<double>)
    ->Arg(1)
    ->Arg(SPARSE_STEP)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Set, double)->Arg(1)->Arg(SPARSE_STEP)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Get, std::vector<double>)
    ->Arg(1)
    ->Arg(SPARSE_STEP)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Get, double)->Arg(1)->Arg(SPARSE_STEP)->Unit(benchmark::kMillisecond);
// The set-up of a switch takes far longer than the switch: a few rounds suffice.
BENCHMARK_TEMPLATE(BM_SwitchToHash, std::vector<double>)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SwitchToHash, double)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SwitchToVector, std::vector<double>)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SwitchToVector, double)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
