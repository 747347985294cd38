/*
 * Writes a result through a buffered stream to a descriptor, and lets a regular file take its
 * final name only after all of it is on disk. The order of calls is open or openDescriptor, then
 * writing to stream(), then commit; without a successful commit, discard removes the temporary
 * file. Bytes pass from the stream into DescriptorBuffer, which keeps the first errno so that
 * commit can name the cause. The temporary file's path is also held in a static buffer, where a
 * signal handler can find it.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

namespace hv {

namespace {

constexpr std::size_t BUFFER_SIZE = 1 << 16;

std::string describe(int error) {
  return std::strerror(error);
}

// The temporary file being written, removed should the process be
// interrupted before it is renamed. One output at a time is all the command
// has; the handler reads this buffer and nothing else.
char pendingTemporary[PATH_MAX + 1];
// The type that a signal handler may share with the code it interrupts.
volatile std::sig_atomic_t pendingSet = 0;

// Only async-signal-safe calls belong here. Raising the signal again under its default action lets
// the parent process see a death by signal, not an ordinary exit.
extern "C" void removePendingAndDie(int signal) {
  if (pendingSet) ::unlink(pendingTemporary);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void rememberTemporary(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  // The flag goes down before the name changes and up after it, the order that keeps the handler
  // from a half-copied name.
  pendingSet = 0;
  std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
  pendingSet = 1;
  static bool installed = false;
  if (!installed) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action;
      std::memset(&action, 0, sizeof action);
      action.sa_handler = removePendingAndDie;
      sigemptyset(&action.sa_mask);
      struct sigaction previous;
      // Leave alone a signal that the caller chose to ignore.
      if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
      ::sigaction(signal, &action, nullptr);
    }
    installed = true;
  }
}

void forgetTemporary() {
  pendingSet = 0;
}

// Keeps the slash, so that folder and base join directly: "out/a.svg" splits into "out/" and
// "a.svg", while a bare "a.svg" has an empty folder.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), buffer_(new char[BUFFER_SIZE]) {
  setp(buffer_.get(), buffer_.get() + BUFFER_SIZE);
}

DescriptorBuffer::~DescriptorBuffer() = default;

// A single write may take only part of the data, so the loop goes on with the rest. Once error_ is
// set nothing more is written.
bool DescriptorBuffer::writeRaw(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (written == 0) {
      // Counted as an error, since retrying could loop without end.
      error_ = EIO;
    } else {
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  return error_ == 0;
}

bool DescriptorBuffer::flushAll() {
  bool ok = writeRaw(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // The buffer is emptied even after a failure: those bytes are lost, but error_ still records it.
  setp(buffer_.get(), buffer_.get() + BUFFER_SIZE);
  return ok;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!flushAll()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

// Text that fits is copied. Otherwise the buffer is flushed first to keep the bytes in order; then
// 300 bytes are buffered, while 70000, more than the 65536 it holds, go straight to the
// descriptor.
std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
  std::size_t size = static_cast<std::size_t>(n);
  std::size_t room = static_cast<std::size_t>(epptr() - pptr());
  if (size <= room) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  if (!flushAll()) return 0;
  if (size < BUFFER_SIZE) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  return writeRaw(s, size) ? n : 0;
}

int DescriptorBuffer::sync() {
  return flushAll() ? 0 : -1;
}

// A stream without a buffer is in the bad state, so output before opening fails.
OutputFile::OutputFile() : stream_(nullptr) {}

OutputFile::~OutputFile() {
  discard();
}

void OutputFile::openDescriptor(int fd, const std::string& name) {
  discard();
  target_ = name;
  fd_ = fd;
  ownsFd_ = false;
  buffer_ = std::make_unique<DescriptorBuffer>(fd_);
  stream_.rdbuf(buffer_.get());
  stream_.clear();
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  target_ = path;
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      error = path + ": is a directory";
      return false;
    }
    // The target exists, so it is neither created nor truncated.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error = path + ": cannot open for writing: " + describe(errno);
      return false;
    }
  } else {
    // A name nobody else uses, in the target's own folder so that the final
    // rename stays within one file system.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                    static_cast<unsigned long long>(random()));
      temporary_ = folderOf(path) + "." + baseOf(path) + suffix;
      fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      // Only a name already taken is worth another try.
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      error = path + ": cannot create the output file: " + describe(errno);
      // The last name tried may belong to another process, and discard would unlink it.
      temporary_.clear();
      return false;
    }
    rememberTemporary(temporary_);
  }
  ownsFd_ = true;
  buffer_ = std::make_unique<DescriptorBuffer>(fd_);
  stream_.rdbuf(buffer_.get());
  stream_.clear();
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (!buffer_) {
    error = target_ + ": nothing was opened";
    return false;
  }
  stream_.flush();
  bool written = buffer_->flushAll() && stream_.good();
  int failure = buffer_->error();
  // Only the temporary file is synced; fsync fails on pipes and the like.
  if (written && ownsFd_ && !temporary_.empty() && ::fsync(fd_) != 0) {
    written = false;
    failure = errno;
  }
  if (written && ownsFd_) {
    int closed = ::close(fd_);
    // Cleared whether or not close succeeded, so that discard does not close the number again.
    fd_ = -1;
    if (closed != 0) {
      written = false;
      failure = errno;
    }
  }
  if (!written) {
    // The stream can fail without a failed write; EIO then stands in for the missing errno.
    error = target_ + ": write error: " + describe(failure != 0 ? failure : EIO);
    discard();
    return false;
  }
  if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = target_ + ": cannot replace the file: " + describe(errno);
    discard();
    return false;
  }
  temporary_.clear();
  forgetTemporary();
  stream_.rdbuf(nullptr);
  buffer_.reset();
  return true;
}

// Drops unflushed bytes and returns to the unopened state. The stream lets go of the buffer before
// it is freed, and the file is unlinked before the handler forgets it.
void OutputFile::discard() {
  stream_.rdbuf(nullptr);
  buffer_.reset();
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  forgetTemporary();
}

}  // namespace hv
