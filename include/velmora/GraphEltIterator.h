#ifndef VELMORA_GRAPHELTITERATOR_H
#define VELMORA_GRAPHELTITERATOR_H

#include "velmora/Edge.h"
#include "velmora/Graph.h"
#include "velmora/Iterator.h"
#include "velmora/Node.h"

namespace vlm {

/// Turns an iterator over raw ids into one over nodes or edges. Owns the
/// wrapped iterator; a null one counts as empty.
template <typename T>
class UINTIterator : public Iterator<T> {
 public:
  explicit UINTIterator(Iterator<unsigned int>* it) : it(it) {}
  UINTIterator(const UINTIterator&) = delete;
  UINTIterator& operator=(const UINTIterator&) = delete;
  ~UINTIterator() override { delete it; }

  T next() override { return T(it->next()); }
  bool hasNext() override { return it != nullptr && it->hasNext(); }

 private:
  Iterator<unsigned int>* it;
};

namespace detail {
inline bool belongsTo(const Graph* g, node n) {
  return g->containsNode(n);
}
inline bool belongsTo(const Graph* g, edge e) {
  return g->containsEdge(e);
}
}  // namespace detail

}  // namespace vlm

/// Lets through only the elements of it that belong to graph (all of them when
/// graph is null), in it's order. It looks one element ahead, so hasNext() is
/// a plain read; an element is tested when the iterator advances to it, one
/// call before the caller receives it. Owns it.
template <typename T>
class GraphEltIterator : public vlm::Iterator<T> {
 public:
  GraphEltIterator(const vlm::Graph* graph, vlm::Iterator<T>* it)
      : it(it), graph(graph), curElt(T()), _hasnext(false) {
    GraphEltIterator::next();  // looks ahead to the first element that belongs
  }
  GraphEltIterator(const GraphEltIterator&) = delete;
  GraphEltIterator& operator=(const GraphEltIterator&) = delete;
  ~GraphEltIterator() override { delete it; }

  T next() override {
    const T result = curElt;
    _hasnext = it != nullptr && it->hasNext();
    while (_hasnext) {
      curElt = it->next();
      if (graph == nullptr || vlm::detail::belongsTo(graph, curElt)) return result;
      _hasnext = it->hasNext();
    }
    return result;
  }
  bool hasNext() override { return _hasnext; }

 private:
  vlm::Iterator<T>* it;
  const vlm::Graph* graph;
  T curElt;
  bool _hasnext;
};

#endif  // VELMORA_GRAPHELTITERATOR_H
