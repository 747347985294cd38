// Choosing a reader: format names, detection, and reading a file or stdin.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>

#include "read/ReaderSupport.h"

namespace hv {
namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return path != "-" && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

InputFormat formatFromContent(std::string_view text) {
  text = detail::withoutBom(text);
  std::size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return InputFormat::Auto;
  const char first = text[i];
  if (first == '{') return InputFormat::Json;
  if (first == '(') return InputFormat::Newick;
  if (first == '[') {
    // A JSON list, or a Newick tree after a [comment].
    std::size_t next = text.find_first_not_of(" \t\r\n", i + 1);
    if (next == std::string_view::npos) return InputFormat::Auto;
    char c = text[next];
    return c == '{' || c == ']' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9')
               ? InputFormat::Json
               : InputFormat::Newick;
  }
  std::string_view header = text.substr(i, text.find('\n', i) - i);
  // Krona's text form may begin with comment lines.
  std::size_t next = i;
  while (next < text.size() && text[next] == '#') {
    next = text.find('\n', next);
    next = next == std::string_view::npos ? text.size() : next + 1;
  }
  if (next > i && next < text.size()) header = text.substr(next, text.find('\n', next) - next);
  // "SIZE<TAB>PATH" as du prints it; "COUNT<TAB>LEVEL<TAB>LEVEL..." as Krona reads it.
  std::size_t digits = 0;
  while (digits < header.size() && header[digits] >= '0' && header[digits] <= '9') ++digits;
  if (digits > 0 && digits < header.size() && header[digits] == '\t')
    return header.find('\t', digits + 1) == std::string_view::npos ? InputFormat::Paths
                                                                   : InputFormat::Krona;
  if (header.find('\t') != std::string_view::npos) return InputFormat::Tsv;
  if (header.find_first_of(",;|") != std::string_view::npos) return InputFormat::Csv;
  return InputFormat::Auto;
}

/// Why the first block of an input is not text, or "" when it is: a NUL
/// byte, more than one byte in 32 that is a control byte (other than blanks,
/// line and page breaks and escape), or more than one in 4 that is not part of
/// valid UTF-8 (text in a legacy 8-bit encoding stays well below that).
/// `cut` says the input goes on after the block.
std::string notTextReason(std::string_view block, bool cut) {
  std::size_t control = 0, invalid = 0, firstOdd = std::string_view::npos;
  for (std::size_t i = 0; i < block.size();) {
    const auto c = static_cast<unsigned char>(block[i]);
    if (c == 0) return "a NUL byte at offset " + std::to_string(i);
    std::size_t length = 1;
    bool odd = false;
    if (c >= 0x80) {
      length = detail::utf8Length(block, i);
      // A character cut by the end of the block is not held against it.
      odd = length == 0 && !(cut && block.size() - i < 4);
      invalid += odd;
      if (length == 0) length = 1;
    } else if (c < 0x20 || c == 0x7f) {
      odd = c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1b;
      control += odd;
    }
    if (odd && firstOdd == std::string_view::npos) firstOdd = i;
    i += length;
  }
  if (control * 32 > block.size() || invalid * 4 > block.size())
    return std::to_string(control + invalid) + " of its first " + std::to_string(block.size()) +
           " bytes are not text, the first at offset " + std::to_string(firstOdd);
  return std::string();
}

/// The compressor whose magic bytes `block` begins with, and the tool that
/// decompresses to standard output; nullptr when it is none of them.
const char* const* compressionOf(std::string_view block) {
  static const char* const KINDS[][3] = {
      {"\x1f\x8b", "gzip", "zcat"},
      {"\xfd"
       "7zXZ",
       "xz", "xzcat"},
      {"\x28\xb5\x2f\xfd", "zstd", "zstdcat"},
      {"BZh", "bzip2", "bzcat"},
  };
  for (const auto& kind : KINDS) {
    const std::string_view magic = kind[0];
    // bzip2's magic is text; a block size digit and its own magic follow.
    const bool bzip2 = magic == "BZh";
    if (block.size() >= magic.size() + (bzip2 ? 7 : 0) && block.substr(0, magic.size()) == magic &&
        (!bzip2 || (block[3] >= '1' && block[3] <= '9' &&
                    block.substr(4, 6) == std::string_view("\x31\x41\x59\x26\x53\x59", 6))))
      return kind;
  }
  return nullptr;
}

constexpr std::size_t FIRST_BLOCK = 1 << 16;

/// Reads the first block of `file` into `text` and refuses it when it is not
/// text, so that a binary or endless input is never read to its end.
bool readFirstBlock(std::FILE* file, const std::string& name, std::string& text,
                    std::string& error) {
  char buffer[FIRST_BLOCK];
  std::size_t got = 0;
  while (got < FIRST_BLOCK) {
    const std::size_t more = std::fread(buffer + got, 1, FIRST_BLOCK - got, file);
    if (more == 0) break;
    got += more;
  }
  if (std::ferror(file) != 0) {
    error = name + ": cannot read: " + std::strerror(errno);
    return false;
  }
  text.append(buffer, got);
  if (const char* const* kind = compressionOf(text)) {
    error = name + ": compressed with " + kind[1] + "; decompress it first: " + kind[2] + " " +
            (name == "-" ? std::string("FILE") : name) + " | halvane -";
    return false;
  }
  const std::string why = notTextReason(text, got == FIRST_BLOCK);
  if (!why.empty()) {
    error = name + ": not a text input (" + why +
            "); halvane reads JSON, CSV, TSV, Newick or path lists";
    return false;
  }
  return true;
}

/// Files from this size on are read on several threads.
constexpr std::size_t PARALLEL_READ_BYTES = 16 << 20;

/// The whole of a regular file of `size` bytes whose first block is `first`,
/// read with positioned reads in stretches on several threads into a block
/// that no one has touched before, so that the threads also share the
/// kernel's zeroing of its pages. False, with nothing made, when the file
/// turns out shorter or longer than `size` or a read fails: the caller then
/// reads it on as before.
bool readWhole(int fd, std::size_t size, std::string_view first, detail::InputText& whole) {
  std::unique_ptr<char[]> bytes(new char[size]);  // left uninitialised: the reads fill it
  std::memcpy(bytes.get(), first.data(), first.size());
  const std::size_t rest = size - first.size();
  int failure = 0;
  const bool failed = detail::readAt(fd, bytes.get() + first.size(), rest, first.size(),
                                     PARALLEL_READ_BYTES / 2, failure) != rest ||
                      failure != 0;
  char beyond;
  if (failed || ::pread(fd, &beyond, 1, static_cast<off_t>(size)) != 0) return false;
  whole = detail::InputText(std::move(bytes), size);
  return true;
}

/// Reads the rest of `file` onto `text`.
bool readRest(std::FILE* file, const std::string& name, std::string& text, std::string& error) {
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  if (std::ferror(file) != 0) {
    error = name + ": cannot read: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

const char* formatName(InputFormat format) {
  switch (format) {
    case InputFormat::Json:
      return "json";
    case InputFormat::Csv:
      return "csv";
    case InputFormat::Tsv:
      return "tsv";
    case InputFormat::Newick:
      return "newick";
    case InputFormat::Directory:
      return "directory";
    case InputFormat::Paths:
      return "paths";
    case InputFormat::Krona:
      return "krona";
    case InputFormat::Auto:
      break;
  }
  return "auto";
}

bool parseFormatName(std::string_view word, InputFormat& format) {
  static const std::pair<const char*, InputFormat> WORDS[] = {
      {"auto", InputFormat::Auto},
      {"json", InputFormat::Json},
      {"csv", InputFormat::Csv},
      {"tsv", InputFormat::Tsv},
      {"newick", InputFormat::Newick},
      {"nwk", InputFormat::Newick},
      {"directory", InputFormat::Directory},
      {"dir", InputFormat::Directory},
      {"paths", InputFormat::Paths},
      {"du", InputFormat::Paths},
      {"krona", InputFormat::Krona},
  };
  const std::string lower = lowerCase(word);
  for (const auto& [name, value] : WORDS) {
    if (lower == name) {
      format = value;
      return true;
    }
  }
  return false;
}

InputFormat detectFormat(const std::string& path, std::string_view firstBytes) {
  if (isDirectory(path)) return InputFormat::Directory;
  std::string name = lowerCase(path);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) return InputFormat::Auto;
  std::size_t dot = name.rfind('.');
  std::size_t slash = name.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string ext = name.substr(dot + 1);
    if (ext == "json") return InputFormat::Json;
    if (ext == "csv") return InputFormat::Csv;
    if (ext == "tsv" || ext == "tab") return InputFormat::Tsv;
    if (ext == "nwk" || ext == "newick" || ext == "tre" || ext == "tree" || ext == "nhx")
      return InputFormat::Newick;
  }
  return formatFromContent(firstBytes);
}

namespace {

// readTree; `owner`, when given, holds the text and may be released once the
// records are read, so that a big table's text and its tree are not both held
// while the parents are looked up.
bool readTreeFrom(std::string_view text, detail::InputText* owner, const std::string& source,
                  InputFormat format, const ReadOptions& options, TreeData& out,
                  std::string& error) {
  out = TreeData();
  out.source = source;
  error.clear();
  if (format == InputFormat::Auto) format = formatFromContent(text);
  if (detail::isBlank(text)) {
    error = source + ": empty input";
    return false;
  }
  bool ok = false;
  switch (format) {
    case InputFormat::Json:
      ok = detail::readJson(text, options, out, error);
      break;
    case InputFormat::Csv:
      ok = detail::readTable(text, ',', options, out, error, owner);
      break;
    case InputFormat::Tsv:
      ok = detail::readTable(text, '\t', options, out, error, owner);
      break;
    case InputFormat::Newick:
      ok = detail::readNewick(text, options, out, error);
      break;
    case InputFormat::Paths:
      ok = detail::readPathList(text, options, out, error);
      break;
    case InputFormat::Krona:
      ok = detail::readKrona(text, options, out, error);
      break;
    case InputFormat::Directory:
      error = source + ": a directory is read with readDirectory";
      break;
    case InputFormat::Auto:
      error = source +
              ": cannot tell the format of the input (JSON, CSV, TSV, Newick, a path list or "
              "Krona); use -I/--input-format";
      break;
  }
  if (!ok) {
    const std::string source_ = out.source;
    out = TreeData();
    out.source = source_;
  }
  return ok;
}

}  // namespace

bool readTree(std::string_view text, const std::string& source, InputFormat format,
              const ReadOptions& options, TreeData& out, std::string& error) {
  return readTreeFrom(text, nullptr, source, format, options, out, error);
}

bool readInput(const std::string& path, InputFormat format, const ReadOptions& options,
               TreeData& out, std::string& error) {
  const bool directory = isDirectory(path);
  if (format == InputFormat::Directory || (format == InputFormat::Auto && directory)) {
    // A folder's own blocks are its own value beside its entries', as du counts them.
    if (!readDirectory(path, options, out, error)) return false;
    out.innerValues = TreeData::InnerValues::Own;
    return true;
  }
  if (directory) {
    error = path + ": is a directory, not a " + std::string(formatName(format)) + " file";
    return false;
  }
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  const std::string name = path == "-" ? std::string("-") : path;
  auto close = [&] {
    if (file != stdin) std::fclose(file);
  };
  std::string text;
  if (!readFirstBlock(file, name, text, error)) {
    close();
    return false;
  }
  // A path list is read as it comes, never held whole.
  const InputFormat chosen = format == InputFormat::Auto
                                 ? detectFormat(path, std::string_view(text).substr(0, 4096))
                                 : format;
  if (chosen == InputFormat::Paths && detail::isHeaderlessPathList(text)) {
    out = TreeData();
    out.source = path;
    const bool read = detail::readPathListStream(text, file, options, out, error);
    close();
    if (!read) {
      out = TreeData();
      out.source = path;
      return false;
    }
    joinForest(out, forestRootName(path));
    return true;
  }
  detail::InputText whole;
  struct stat info;
  const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
  const std::size_t size = regular ? static_cast<std::size_t>(info.st_size) : 0;
  if (regular && size >= PARALLEL_READ_BYTES && size > text.size() &&
      readWhole(fileno(file), size, text, whole)) {
    close();
    std::string().swap(text);
  } else {
    if (regular) text.reserve(size);
    const bool read = readRest(file, name, text, error);
    close();
    if (!read) {
      if (path == "-")
        error = "-: cannot read standard input: " + std::string(std::strerror(errno));
      return false;
    }
    whole = detail::InputText(std::move(text));
  }
  const std::string_view all = whole.view();
  if (format == InputFormat::Auto) {
    format = detectFormat(path, all.substr(0, 4096));
    if (format == InputFormat::Auto && !detail::isBlank(all)) {
      error = path +
              ": cannot tell the format of the input (JSON, CSV, TSV, Newick, a path list or "
              "Krona); use -I/--input-format";
      return false;
    }
    if (format == InputFormat::Auto) format = InputFormat::Csv;  // blank: reported as empty
  }
  if (!readTreeFrom(all, &whole, path, format, options, out, error)) return false;
  joinForest(out, forestRootName(path));
  return true;
}

}  // namespace hv
