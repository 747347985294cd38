#include "FuzzCheck.h"

namespace {

/// `text` with every '/' written as "::".
std::string twoByteSeparators(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '/')
      out += "::";
    else
      out += c;
  }
  return out;
}

/// With '/' as the separator, the bytes a line shares with the line before
/// settle the folders both name; with "::" every component is split and
/// compared by name. Both must read the same lines into the same tree.
void readsAsTwoByteSeparators(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || (data[0] & 128)) return;  // another separator chosen already
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (text.find(':') != std::string_view::npos) return;
  hv::ReadOptions options;
  options.noWeight = data[0] & 1;
  if (data[0] & 64) options.maxDepth = (data[0] >> 2) & 3;
  hv::TreeData oneByte, twoBytes;
  std::string error;
  const bool read = hv::readTree(text, "fuzz", hv::InputFormat::Paths, options, oneByte, error);
  options.pathSeparator = "::";
  const bool readToo = hv::readTree(twoByteSeparators(text), "fuzz", hv::InputFormat::Paths,
                                    options, twoBytes, error);
  fuzzcheck::require(read == readToo);
  if (!read) return;
  fuzzcheck::require(oneByte.parent == twoBytes.parent && oneByte.lines == twoBytes.lines);
  // A note may quote the input (a column's name), and a root made of a chain
  // of folders is named with the separator: both with '/' for "::".
  auto oneByteForm = [](std::string text) {
    for (std::size_t at; (at = text.find("::")) != std::string::npos;) text.replace(at, 2, "/");
    return text;
  };
  fuzzcheck::require(oneByte.notes.size() == twoBytes.notes.size());
  for (std::size_t k = 0; k < oneByte.notes.size(); ++k) {
    // A long quote is cut after so many characters, which "::" makes more of.
    const std::string& a = oneByte.notes[k];
    const std::string b = oneByteForm(twoBytes.notes[k]);
    fuzzcheck::require(a == b || a.find("...") != std::string::npos ||
                       b.find("...") != std::string::npos);
  }
  for (std::size_t k = 0; k < oneByte.size(); ++k) {
    fuzzcheck::require(oneByte.names[k] == oneByteForm(twoBytes.names[k]));
    const double a = oneByte.weights[k], b = twoBytes.weights[k];
    fuzzcheck::require(std::isnan(a) ? std::isnan(b) : a == b);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcheck::readAndCheck(data, size, hv::InputFormat::Paths);
  readsAsTwoByteSeparators(data, size);
  return 0;
}
