// The text reader of vectors of points on any input.

#include "VectorTextFuzz.h"
#include "velmora/SerializableType.h"
#include "velmora/Vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  storage_fuzz::checkText<vlm::SerializableVectorType<vlm::Coord, 1> >(data, size);
  return 0;
}
