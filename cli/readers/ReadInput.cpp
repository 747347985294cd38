// Choosing a reader: format names, detection, and reading a file or stdin.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "ReaderSupport.h"

namespace hv {
namespace {

// Changes only the ASCII letters A to Z, whatever the locale, so the bytes of UTF-8 names pass
// through as they are.
std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// "-" stands for standard input and is not looked up on disk. A failing stat also gives false, so
// a missing path goes on to fopen in readInput, which reports why it cannot be opened.
bool isDirectory(const std::string& path) {
  struct stat info;
  return path != "-" && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Guesses from the first character that is not blank, and for tables from the rest of that line.
// Auto means undecided, which callers must handle. Tabs are tested before commas, so a header such
// as "id<TAB>last, first" counts as TSV.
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
    // These are the characters that can open a JSON list's first element or close an empty list.
    // So "[{" and "[]" give Json, while "[&R] (a,b);" gives Newick because of the "&".
    return c == '{' || c == ']' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9')
               ? InputFormat::Json
               : InputFormat::Newick;
  }
  // Without a newline, find gives npos, and substr cuts the oversized length down to the end of
  // the text.
  std::string_view header = text.substr(i, text.find('\n', i) - i);
  if (header.find('\t') != std::string_view::npos) return InputFormat::Tsv;
  if (header.find(',') != std::string_view::npos) return InputFormat::Csv;
  return InputFormat::Auto;
}

// Appends to `text` until fread gives nothing, which happens at the end of the file and on an
// error alike; only ferror tells the two apart.
bool readAll(std::FILE* file, std::string& text) {
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return std::ferror(file) == 0;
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
    case InputFormat::Auto:
      break;
  }
  return "auto";
}

// Matches without regard to case and accepts the short forms "nwk" and "dir". An unknown word
// returns false and leaves `format` untouched.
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

// The directory test comes first, then the file extension; `firstBytes` counts only when neither
// decides. Auto is returned when the content gives no answer either.
InputFormat detectFormat(const std::string& path, std::string_view firstBytes) {
  if (isDirectory(path)) return InputFormat::Directory;
  std::string name = lowerCase(path);
  // Compressed bytes could hold a stray comma or tab and pass for a table, so a .gz name stays
  // undecided without a look at the content.
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) return InputFormat::Auto;
  std::size_t dot = name.rfind('.');
  std::size_t slash = name.rfind('/');
  // The dot must come after the last slash: in "runs.csv/data" it belongs to a folder, so the
  // content decides.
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

// readTree; `owner`, when given, holds the text and may be emptied once the
// records are read, so that a big table's text and its tree are not both held
// while the parents are looked up.
bool readTreeFrom(std::string_view text, std::string* owner, const std::string& source,
                  InputFormat format, const ReadOptions& options, TreeData& out,
                  std::string& error) {
  out = TreeData();
  out.source = source;
  error.clear();
  // `source` serves only for messages here; its extension plays no part in the choice.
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
      // With an `owner`, `text` is a view into it and may dangle once readTable returns, so
      // nothing below may read `text`.
      ok = detail::readTable(text, ',', options, out, error, owner);
      break;
    case InputFormat::Tsv:
      ok = detail::readTable(text, '\t', options, out, error, owner);
      break;
    case InputFormat::Newick:
      ok = detail::readNewick(text, options, out, error);
      break;
    case InputFormat::Directory:
      error = source + ": a directory is read with readDirectory";
      break;
    case InputFormat::Auto:
      error =
          source +
          ": cannot tell the format of the input (JSON, CSV, TSV or Newick); name it with --format";
      break;
  }
  // A reader may fail halfway, so its partial records are dropped and only the source name
  // survives. The name is copied first because the reset clears it.
  if (!ok) {
    const std::string source_ = out.source;
    out = TreeData();
    out.source = source_;
  }
  return ok;
}

}  // namespace

// The caller owns the text behind the view, so no owner is passed and the readers cannot empty it.
bool readTree(std::string_view text, const std::string& source, InputFormat format,
              const ReadOptions& options, TreeData& out, std::string& error) {
  return readTreeFrom(text, nullptr, source, format, options, out, error);
}

// Settles the format, loads the whole input into memory and hands it to readTreeFrom. When a file
// cannot be opened or read, `out` is left as it was.
bool readInput(const std::string& path, InputFormat format, const ReadOptions& options,
               TreeData& out, std::string& error) {
  const bool directory = isDirectory(path);
  // Directory given by name goes to readDirectory even if the path is not one; an undecided format
  // goes there only for a real directory.
  if (format == InputFormat::Directory || (format == InputFormat::Auto && directory))
    return readDirectory(path, options, out, error);
  if (directory) {
    error = path + ": is a directory, not a " + std::string(formatName(format)) + " file";
    return false;
  }
  std::string text;
  if (path == "-") {
    if (!readAll(stdin, text)) {
      error = "-: cannot read standard input: " + std::string(std::strerror(errno));
      return false;
    }
  } else {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
      error = path + ": cannot open: " + std::strerror(errno);
      return false;
    }
    struct stat info;
    // The size only saves reallocations and is taken from regular files alone, since pipes and
    // devices have no meaningful one. readAll still reads to the actual end.
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
      text.reserve(static_cast<std::size_t>(info.st_size));
    const bool read = readAll(file, text);
    // fclose may change errno, so the cause of a failed read is saved before it.
    const int failure = errno;
    std::fclose(file);
    if (!read) {
      error = path + ": cannot read: " + std::strerror(failure);
      return false;
    }
  }
  if (format == InputFormat::Auto) {
    format = detectFormat(path, std::string_view(text).substr(0, 4096));
    // Blank input is let through so that readTreeFrom reports it as empty instead of as an unknown
    // format.
    if (format == InputFormat::Auto && !detail::isBlank(text)) {
      error =
          path +
          ": cannot tell the format of the input (JSON, CSV, TSV or Newick); name it with --format";
      return false;
    }
    if (format == InputFormat::Auto) format = InputFormat::Csv;  // blank: reported as empty
  }
  // `text` is passed both as the view and as its owner, which lets the table reader release it
  // early; it must not be used after this call.
  return readTreeFrom(text, &text, path, format, options, out, error);
}

}  // namespace hv
