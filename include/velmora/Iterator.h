#ifndef VELMORA_ITERATOR_H
#define VELMORA_ITERATOR_H

#include "velmora/DataMem.h"

namespace vlm {

/// A forward iterator handed out by a graph, a property or a container. It is
/// new and belongs to the caller, who deletes it; an iterator that wraps another
/// owns it. Call next() only while hasNext() is true.
template <typename T>
struct Iterator {
  virtual ~Iterator() = default;
  virtual T next() = 0;
  virtual bool hasNext() = 0;
};

/// An iterator over element ids that can also hand out the value of each id.
struct IteratorValue : public Iterator<unsigned int> {
  /// Yields the next id like next() and stores that id's value into `value`,
  /// which must be a TypedValueContainer of the container's value type.
  virtual unsigned int nextValue(DataMem& value) = 0;
};

}  // namespace vlm

#endif  // VELMORA_ITERATOR_H
