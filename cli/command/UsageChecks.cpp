/*
 * Refuses command lines whose options clash with each other, the input or the output. checkUsage
 * first has inputKindOf classify the input, then runs its checks in a fixed order and throws at
 * the first that fails, so the order decides which of several mistakes is reported. The
 * classification answers Unknown where it cannot tell, and the checks on the kind of input largely
 * let that pass.
 */
#include "command/UsageChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/RunError.h"

namespace hv {

namespace {

/// Whether `output` is a regular file that `input` also reaches (through
/// links too): writing it would replace the tree before it is read again.
bool writesOver(const std::string& output, const std::string& input) {
  // Here "-" means a standard stream, so there is no file to compare.
  if (output == "-" || input == "-") return false;
  struct stat out {};
  struct stat in {};
  // Device and inode together identify a file whatever path or link names it. An output that does
  // not exist yet fails the first stat and passes the check; the regular-file test lets devices
  // such as /dev/null through.
  return ::stat(output.c_str(), &out) == 0 && S_ISREG(out.st_mode) &&
         ::stat(input.c_str(), &in) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

}  // namespace

double largestPicture(OutputFormat format) {
  // Without a default case the compiler can warn when a format is added to the enum but not here.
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
    // Only the chosen format can speak for standard input: bytes read here to find out would be
    // lost to whoever reads the tree later.
    if (format == InputFormat::Newick) return InputKind::Newick;
    return format == InputFormat::Auto ? InputKind::Unknown : InputKind::OtherFile;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return InputKind::Unknown;
  // A directory given with an explicit file format is not a Folder; it falls through and takes
  // that format's kind.
  if (S_ISDIR(info.st_mode) && (format == InputFormat::Auto || format == InputFormat::Directory)) {
    return InputKind::Folder;
  }
  if (format == InputFormat::Directory) return InputKind::Unknown;  // the reader explains
  if (format == InputFormat::Newick) return InputKind::Newick;
  if (format != InputFormat::Auto) return InputKind::OtherFile;
  // Reading from a pipe would use up its bytes, so only regular files are opened to look at their
  // start.
  if (!S_ISREG(info.st_mode)) return InputKind::Unknown;
  char start[4096];
  ssize_t length = 0;
  // O_NONBLOCK keeps the open from hanging should the path have become a pipe since the stat.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    length = ::read(fd, start, sizeof start);
    ::close(fd);
  }
  // A failed open or read leaves length at 0 or below, which gives an empty start, so that
  // detection has only the path to go by.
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

void checkUsage(const HostOptions& options) {
  const InputOptions& input = options.input;
  const OutputOptions& output = options.output;
  const InputKind kind = inputKindOf(input.path, input.format);
  if (output.path.empty()) throw RunError::usage("-o needs a file name ('-' for standard output)");
  if (writesOver(output.path, input.path)) {
    throw RunError::usage("-o " + output.path + " is the input file; the output would replace it");
  }
  if (input.comparePath && writesOver(output.path, *input.comparePath)) {
    throw RunError::usage("-o " + output.path +
                          " is the file given to --compare; the output would replace it");
  }
  const double largest = largestPicture(output.format);
  // The limit itself is allowed: a PNG of 32000 passes, one of 32001 does not.
  if (options.picture.size > largest) {
    throw RunError::usage("-s " + std::to_string(static_cast<long long>(options.picture.size)) +
                          " is larger than " + outputFormatName(output.format) +
                          " output can draw (at most " +
                          std::to_string(static_cast<long long>(largest)) + " px)");
  }
  if (options.depthGiven && output.format != OutputFormat::Html) {
    throw RunError::usage("--depth sets the rings the HTML page shows; " +
                          std::string(outputFormatName(output.format)) +
                          " output draws them all (--max-depth folds the deeper ones)");
  }
  if (options.shaping.order == ChildOrder::Change && !input.comparePath) {
    throw RunError::usage("--sort change orders by the change since OLD; give --compare OLD");
  }
  const bool folder = kind == InputKind::Folder;
  // Not the opposite of folder: a missing path is Unknown and counts as neither, so the checks
  // below do not call it a file. Standard input counts as a file even while its format is unknown.
  const bool file = kind == InputKind::Newick || kind == InputKind::OtherFile ||
                    (kind == InputKind::Unknown && input.path == "-");
  // Unknown input passes, since standard input without a chosen format may still turn out to be
  // Newick.
  if (input.treeIndex && (folder || kind == InputKind::OtherFile)) {
    throw RunError::usage("--tree picks one tree of a Newick file; " + input.path +
                          " is not Newick");
  }
  // Only a key given on the command line is refused, not one that weightKey merely holds.
  if (input.read.weightKeyGiven && input.read.weightKey == "length" && folder) {
    throw RunError::usage(
        "--weight length takes Newick branch lengths; a folder weighs its files' sizes");
  }
  // A disk-usage export (JSON, from a file or standard input) has both sizes.
  const bool sizesApply = kind != InputKind::Newick;
  const bool oneFileSystem = input.read.oneFileSystem;
  // The two options differ: -x is refused for any file, --apparent-size only for Newick. A JSON
  // file thus passes with --apparent-size but not with -x, and when both are given the message
  // names -x.
  if (file && (oneFileSystem || (input.read.apparentSize && !sizesApply))) {
    throw RunError::usage(std::string(oneFileSystem ? "-x/--one-file-system" : "--apparent-size") +
                          " applies to folders only; " +
                          (input.path == "-" ? "standard input" : input.path) + " is a file");
  }
  // Reading from a terminal would leave the command waiting for someone to type a tree.
  if (input.path == "-" && ::isatty(STDIN_FILENO)) {
    throw RunError::usage(
        "no input: give a file, a folder, or '-' with the tree on standard input");
  }
  // Binary output would garble a terminal; the same output sent to a pipe or a redirected file
  // passes.
  if (output.path == "-" && ::isatty(STDOUT_FILENO) &&
      (output.format == OutputFormat::Png || output.format == OutputFormat::Pdf)) {
    throw RunError::usage(std::string("not writing ") + outputFormatName(output.format) +
                          " to a terminal; give -o FILE");
  }
}

}  // namespace hv
