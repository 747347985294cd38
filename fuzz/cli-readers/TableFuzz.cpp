/*
 * Fuzzes the table reader in two ways: one input is first read whole and in small stretches, which
 * must agree, and then goes through the consistency checks shared with the other readers.
 */
#include <cstring>

#include "FuzzCheck.h"
#include "read/ReaderSupport.h"

namespace {

// Compares bytes because a weight may be NaN, which never equals itself, so == on the vectors
// would reject identical readings.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The table read in stretches of a few bytes (the second byte picks how
// many) gives the whole reading's records, or its error.
void checkStretches(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  hv::ReadOptions options;
  options.noWeight = choice & 1;
  if (choice & 2) options.extraColumn = "name";
  const char separator = (choice & 16) ? '\t' : ',';
  hv::TreeData whole, parts;
  whole.source = parts.source = "fuzz";
  std::string wholeError, partsError;
  const bool read = hv::detail::readTable(text, separator, options, whole, wholeError, nullptr,
                                          hv::detail::TableParts{0, 1});
  // The stretch is 1 to 16, never the 0 of the whole reading: a second byte of 35 gives 1 + 35 %
  // 16 = 4.
  const bool readInParts =
      hv::detail::readTable(text, separator, options, parts, partsError, nullptr,
                            hv::detail::TableParts{1u + data[1] % 16u, 1});
  fuzzcheck::require(read == readInParts && wholeError == partsError);
  // After a refusal only the verdict and error text are compared, not the trees.
  if (!read) return;
  fuzzcheck::require(whole.parent == parts.parent && whole.names == parts.names &&
                     sameBits(whole.weights, parts.weights) && whole.lines == parts.lines &&
                     whole.ids == parts.ids && whole.column == parts.column &&
                     whole.notes == parts.notes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkStretches(data, size);
  // Here the second byte is table text again, not a stretch length.
  return fuzzcheck::readAndCheck(data, size, hv::InputFormat::Csv);
}
