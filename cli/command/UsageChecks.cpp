#include "command/UsageChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv {

double largestPicture(OutputFormat format) {
  switch (format) {
    case OutputFormat::Html:
    case OutputFormat::Png:
    case OutputFormat::Pdf:
      return 32000;
    case OutputFormat::Svg:
    case OutputFormat::Json:
    case OutputFormat::Tsv:
    case OutputFormat::Csv:
      break;
  }
  return 100000;
}

InputKind inputKindOf(const std::string& path, InputFormat format) {
  if (path == "-") {
    if (format == InputFormat::Newick) return InputKind::Newick;
    return format == InputFormat::Auto ? InputKind::Unknown : InputKind::OtherFile;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return InputKind::Unknown;
  if (S_ISDIR(info.st_mode) && (format == InputFormat::Auto || format == InputFormat::Directory)) {
    return InputKind::Folder;
  }
  if (format == InputFormat::Directory) return InputKind::Unknown;  // the reader explains
  if (format == InputFormat::Newick) return InputKind::Newick;
  if (format != InputFormat::Auto) return InputKind::OtherFile;
  if (!S_ISREG(info.st_mode)) return InputKind::Unknown;
  char start[4096];
  ssize_t length = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    length = ::read(fd, start, sizeof start);
    ::close(fd);
  }
  const InputFormat detected = detectFormat(
      path, std::string_view(start, length > 0 ? static_cast<std::size_t>(length) : 0));
  switch (detected) {
    case InputFormat::Auto:
      return InputKind::Unknown;
    case InputFormat::Directory:
      return InputKind::Folder;
    case InputFormat::Newick:
      return InputKind::Newick;
    case InputFormat::Json:
    case InputFormat::Csv:
    case InputFormat::Tsv:
    case InputFormat::Paths:
    case InputFormat::Krona:
      break;
  }
  return InputKind::OtherFile;
}

std::string usageProblem(const HostOptions& options, InputKind input) {
  if (options.output.empty()) return "-o needs a file name ('-' for standard output)";
  const double largest = largestPicture(options.format);
  if (options.pictureSize > largest) {
    return "-s " + std::to_string(static_cast<long long>(options.pictureSize)) +
           " is larger than " + outputFormatName(options.format) + " output can draw (at most " +
           std::to_string(static_cast<long long>(largest)) + " px)";
  }
  const bool folder = input == InputKind::Folder;
  const bool file = input == InputKind::Newick || input == InputKind::OtherFile ||
                    (input == InputKind::Unknown && options.input == "-");
  if (options.treeGiven && (folder || input == InputKind::OtherFile)) {
    return "--tree picks one tree of a Newick file; " + options.input + " is not Newick";
  }
  if (options.weightGiven && options.weightKey == "length" && folder) {
    return "--weight length takes Newick branch lengths; a folder weighs its files' sizes";
  }
  // A disk-usage export (JSON, from a file or standard input) has both sizes.
  const bool sizesApply = input != InputKind::Newick;
  if (file && (options.oneFileSystem || (options.apparentSize && !sizesApply))) {
    return std::string(options.oneFileSystem ? "-x/--one-file-system" : "--apparent-size") +
           " applies to folders only; " +
           (options.input == "-" ? "standard input" : options.input) + " is a file";
  }
  return "";
}

}  // namespace hv
