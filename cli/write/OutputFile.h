#ifndef HALVANE_CLI_OUTPUTFILE_H
#define HALVANE_CLI_OUTPUTFILE_H

#include <cstddef>
#include <cstdint>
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
  /// Has the system start putting what is written on disk as it comes, a
  /// few megabytes at a time, for a file that is synced when complete: the
  /// sync then waits for little more than the last of it.
  void writeBackEarly() { writeBack_ = true; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool writeRaw(const char* data, std::size_t size);

  int fd_;
  int error_ = 0;
  bool writeBack_ = false;
  std::uint64_t written_ = 0, handedOver_ = 0;  // bytes written; of them, given to writeback
  std::unique_ptr<char[]> buffer_;
};

/// Where a result goes: standard output ("-"), or a file that appears only
/// when it is complete, replaced as a shell's `>` would replace it.
///
/// - The name is first judged by the kernel as given, as it judges `>`: the
///   permissions, and its rules for links and files in shared folders
///   (fs.protected_symlinks, fs.protected_regular), apply. An existing file
///   is opened for writing (not truncated); a missing one is not made yet.
/// - A new file, or an existing regular file with one name, is written as a
///   new file beside it (same folder): unnamed where the file system allows
///   it, else under a temporary name (created exclusively, shortened to fit
///   the file system's limit). commit() gives it its name, over the target;
///   what takes the place of an existing file is first flushed to disk, so
///   that a crash leaves the old content or the new one, never an empty file
///   (a file new to its folder replaces nothing and is not waited for, as
///   no other command that makes a file waits). A new file gets its mode
///   from the umask; a replaced file keeps its permission bits (and, for
///   root, its owner). If commit() is never reached, or the process is
///   ended (an unnamed file leaves nothing even when the process is killed
///   outright; a named one is removed on any signal that can be caught), the
///   target stays whole.
/// - A symbolic link is written through: the replacement goes beside the
///   file it reached (made, for a dangling link), never over the link itself.
/// - A link into /proc/self/fd or /dev/fd (`/dev/stdout`, `/dev/stderr`) is
///   written to that open descriptor.
/// - An existing regular file that the user may not write is refused, as `>`
///   refuses it. One with other hard links, one owned by somebody else, and
///   one in a folder where no new file can be made are written in place, so
///   that they keep their inode: the result is held in memory, and commit()
///   first reserves the disk space for it (refusing, with the old content
///   whole, when there is none), then writes it over the old content with the
///   signals that end a run from outside held until it is done.
/// - A target that exists and is not a regular file (a device such as
///   /dev/null, a pipe) is written directly.
/// The temporary name beside `path` under which its replacement is written:
/// "." + the base name + "." + 16 hex digits of `nonce` + ".tmp", the base
/// name cut so that the whole stays within `nameMax` bytes.
std::string temporaryNameFor(const std::string& path, std::uint64_t nonce, std::size_t nameMax);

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

  /// Flushes everything, syncs a file that replaces another to disk and
  /// gives it its final name.
  /// False with one line in `error` when any write failed; nothing is
  /// renamed then.
  bool commit(std::string& error);

 private:
  class MemoryBuffer;

  void discard();
  void attach(std::streambuf* buffer);
  bool openReplacement(const std::string& path, std::string& error);
  bool commitInPlace(std::string& error);
  /// Holds room for `size` bytes over the file written in place, keeping its
  /// content; 0, or the errno why not, with the content as it was.
  int reserveInPlace(std::size_t size);
  /// Gives the complete unnamed file a name: the one written (`final` set)
  /// when it is free, else a temporary one (in temporary_) for commit() to
  /// rename. 0, or the errno of the failure.
  int nameUnnamed(bool& final);

  std::string target_;     // the name as given, for messages
  std::string written_;    // the name finally written, past any symbolic links
  std::string temporary_;  // empty when writing straight to the target
  bool unnamed_ = false;   // the replacement is made without a name
  bool replaces_ = false;  // an existing file's content gives way to it
  int fd_ = -1;
  bool ownsFd_ = false;
  std::unique_ptr<DescriptorBuffer> buffer_;
  std::unique_ptr<MemoryBuffer> memory_;  // the whole result, for a file written in place
  std::ostream stream_;
};

}  // namespace hv

#endif  // HALVANE_CLI_OUTPUTFILE_H
