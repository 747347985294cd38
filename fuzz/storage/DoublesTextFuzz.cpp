// The text reader of vectors of doubles on any input.

#include "VectorTextFuzz.h"
#include "velmora/SerializableType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  storage_fuzz::checkText<vlm::SerializableVectorType<double, 0> >(data, size);
  return 0;
}
