#ifndef VELMORA_FUZZ_STORAGE_VECTORTEXTFUZZ_H
#define VELMORA_FUZZ_STORAGE_VECTORTEXTFUZZ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace storage_fuzz {

inline void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

// Reads any text; when it reads, the written form of the value must read back
// to a value that writes the same text, and that text is read up to its end.
template <typename Descriptor>
void checkText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  typename Descriptor::RealType value;
  if (!Descriptor::fromString(value, text)) return;
  const std::string written = Descriptor::toString(value);
  typename Descriptor::RealType again;
  std::istringstream is(written);
  if (!Descriptor::read(is, again)) fail("written text does not read", written);
  if (is.peek() != std::char_traits<char>::eof())
    fail("written text not read up to its end", written);
  if (again.size() != value.size()) fail("read back with another length", written);
  if (Descriptor::toString(again) != written) fail("read back to another value", written);
}

}  // namespace storage_fuzz

#endif  // VELMORA_FUZZ_STORAGE_VECTORTEXTFUZZ_H
