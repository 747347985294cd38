#ifndef HALVANE_CLI_OUTPUTFILE_H
#define HALVANE_CLI_OUTPUTFILE_H

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace hv {

/// A stream buffer over a file descriptor that remembers the first write
/// error (errno) instead of losing it. It does not own the descriptor.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  /// The errno of the first failed write, 0 when every write succeeded.
  int error() const { return error_; }
  /// Writes out what is buffered; false once any write has failed.
  bool flushAll();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool writeRaw(const char* data, std::size_t size);

  int fd_;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;
};

/// Where a result goes: standard output ("-"), or a file that appears only
/// when it is complete. A regular file is written under a temporary name
/// beside it (same folder, created exclusively, mode from the umask) and
/// renamed over the target by commit(), after it has been flushed to disk; if
/// commit() is never reached the temporary file is removed and an existing
/// target stays as it was. A target that exists and is not a regular file
/// (a device such as /dev/null, a pipe) is written directly.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Opens `path` for writing. False with one line in `error` when it cannot.
  bool open(const std::string& path, std::string& error);
  /// Opens an already open descriptor (not owned; for standard output).
  void openDescriptor(int fd, const std::string& name);

  std::ostream& stream() { return stream_; }

  /// Flushes everything, syncs a file to disk and gives it its final name.
  /// False with one line in `error` when any write failed; nothing is
  /// renamed then.
  bool commit(std::string& error);

 private:
  void discard();

  std::string target_;
  std::string temporary_;  // empty when writing straight to the target
  int fd_ = -1;
  bool ownsFd_ = false;
  std::unique_ptr<DescriptorBuffer> buffer_;
  std::ostream stream_;
};

}  // namespace hv

#endif  // HALVANE_CLI_OUTPUTFILE_H
