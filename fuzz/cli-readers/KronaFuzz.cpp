/*
 * Runs the shared reader check on the input, starting from the Krona format.
 */
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzcheck::readAndCheck(data, size, hv::InputFormat::Krona);
}
