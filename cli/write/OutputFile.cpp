#include "write/OutputFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <vector>

namespace hv {

namespace {

constexpr std::size_t BUFFER_SIZE = 1 << 16;

std::string describe(int error) {
  return std::strerror(error);
}

// The temporary file being written, removed should the process be ended by a
// signal before it is renamed. One output at a time is all the command has;
// the handler reads this buffer and nothing else.
char pendingTemporary[PATH_MAX + 1];
volatile std::sig_atomic_t pendingSet = 0;

extern "C" void removePendingAndDie(int signal) {
  if (pendingSet) ::unlink(pendingTemporary);
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // Delivered with its default action as soon as this handler returns; a
  // fault raised by the processor itself comes again at the same instruction.
  ::raise(signal);
}

/// Every signal whose default action ends the process and that can be caught.
std::vector<int> terminatingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,   SIGTRAP,   SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,  SIGUSR2,   SIGPIPE,
                              SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,  SIGVTALRM, SIGPROF,
                              SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

/// Holds the signals that would end the run from outside (a user's Ctrl-C,
/// a `kill`) for the calling thread while it lives; one that comes meanwhile
/// is delivered when it ends. What is done under it is done whole, unless the
/// process is killed outright.
class SignalHold {
 public:
  SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : terminatingSignals()) {
      // Faults come from the held code itself and are not held. SIGXFSZ is:
      // a file grown past the limit is then told as a write error.
      if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
          signal == SIGTRAP || signal == SIGSYS || signal == SIGABRT)
        continue;
      sigaddset(&held, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalHold() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

void installSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : terminatingSignals()) {
    struct sigaction previous;
    // Leave alone a signal that the caller ignores or that somebody else
    // (a sanitizer's fault report, an embedding program) already handles.
    if (::sigaction(signal, nullptr, &previous) != 0) continue;
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

void rememberTemporary(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  pendingSet = 0;
  std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
  pendingSet = 1;
  installSignalHandlers();
}

void forgetTemporary() {
  pendingSet = 0;
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The descriptor that `path` names when it is one of the process's own
/// (/proc/self/fd/N, /proc/PID/fd/N for this process, /dev/fd/N), else -1.
int descriptorNamed(const std::string& path) {
  const std::string pid = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string& prefix :
       {std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
        std::string("/dev/fd/"), pid}) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    long n = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9' || n > INT_MAX / 10) return -1;
      n = n * 10 + (path[i] - '0');
    }
    return static_cast<int>(n);
  }
  return -1;
}

/// Follows the symbolic links from `path` to the name that is finally
/// written: the first name that is not a link (or does not exist, as the
/// target of a dangling link), or a descriptor of the process (`descriptor`
/// set, then). False with errno set on a loop or an unreadable link.
bool resolveOutputName(const std::string& path, std::string& resolved, int& descriptor) {
  descriptor = -1;
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    descriptor = descriptorNamed(current);
    if (descriptor >= 0) {
      resolved = current;
      return true;
    }
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      resolved = current;
      return true;
    }
    std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) +
                           1);
    ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
    if (length < 0) return false;
    std::string target(text.data(), static_cast<std::size_t>(length));
    current = !target.empty() && target[0] == '/' ? target : folderOf(current) + target;
  }
  errno = ELOOP;
  return false;
}

/// The longest file name the folder of `path` takes.
std::size_t nameLimit(const std::string& path) {
  std::string folder = folderOf(path);
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

}  // namespace

std::string temporaryNameFor(const std::string& path, std::uint64_t nonce, std::size_t nameMax) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(nonce));
  std::string base = baseOf(path);
  const std::size_t extra = 1 + std::strlen(suffix);
  if (base.size() + extra > nameMax) base.resize(nameMax > extra ? nameMax - extra : 0);
  return folderOf(path) + "." + base + suffix;
}

/// The whole result in memory, for a file written in place. It keeps no put
/// area: every write appends to the text. Memory running out fails the
/// stream, as a full disk would, and is remembered.
class OutputFile::MemoryBuffer : public std::streambuf {
 public:
  const std::string& text() const { return text_; }
  bool ranOut() const { return ranOut_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    try {
      text_.append(s, static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      ranOut_ = true;
      return 0;
    }
    return n;
  }

 private:
  std::string text_;
  bool ranOut_ = false;
};

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd), buffer_(new char[BUFFER_SIZE]) {
  setp(buffer_.get(), buffer_.get() + BUFFER_SIZE);
}

DescriptorBuffer::~DescriptorBuffer() = default;

bool DescriptorBuffer::writeRaw(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (written == 0) {
      error_ = EIO;
    } else {
      data += written;
      size -= static_cast<std::size_t>(written);
      written_ += static_cast<std::uint64_t>(written);
    }
  }
  constexpr std::uint64_t WRITE_BACK_BYTES = 4 << 20;
  if (writeBack_ && error_ == 0 && written_ - handedOver_ >= WRITE_BACK_BYTES) {
    // Started, not waited for; a file system that cannot says so, and the
    // sync at the end does it all.
    if (::sync_file_range(fd_, static_cast<off_t>(handedOver_),
                          static_cast<off_t>(written_ - handedOver_), SYNC_FILE_RANGE_WRITE) != 0)
      writeBack_ = false;
    handedOver_ = written_;
  }
  return error_ == 0;
}

bool DescriptorBuffer::flushAll() {
  bool ok = writeRaw(pbase(), static_cast<std::size_t>(pptr() - pbase()));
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
  attach(buffer_.get());
}

void OutputFile::attach(std::streambuf* buffer) {
  stream_.rdbuf(buffer);
  stream_.clear();
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  target_ = path;
  if (path.empty()) {
    error = "the output file name is empty";
    return false;
  }
  int descriptor = -1;
  if (!resolveOutputName(path, written_, descriptor)) {
    error = path + ": cannot follow the link: " + describe(errno);
    return false;
  }
  if (descriptor >= 0) {
    // The process's own descriptor, as `>&N` would write it.
    if (::fcntl(descriptor, F_GETFL) < 0) {
      error = path + ": the descriptor is not open: " + describe(errno);
      return false;
    }
    openDescriptor(descriptor, path);
    return true;
  }
  // The kernel judges the name as given, as it judges a shell's `>`: its
  // rules for following links in shared folders (fs.protected_symlinks) and
  // for writing another's file there (fs.protected_regular) apply, and so do
  // the permissions. Nothing is truncated, and a missing file is not made
  // before the result is complete.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return openReplacement(path, error);
    error = path + ": cannot write the file: " + describe(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = path + ": is a directory";
    return false;
  }
  const int reached = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (reached < 0 || ::fstat(reached, &info) != 0) {
    error = path + ": cannot write the file: " + describe(errno);
    if (reached >= 0) ::close(reached);
    return false;
  }
  fd_ = reached;
  ownsFd_ = true;
  if (!S_ISREG(info.st_mode)) {
    // A device or a pipe: written directly.
    buffer_ = std::make_unique<DescriptorBuffer>(fd_);
    attach(buffer_.get());
    return true;
  }
  // The replacement goes beside the file reached, under the name that the
  // links lead to; should that name hold another file by now, the one reached
  // is written in place. So is a file with other names, or that belongs to
  // somebody else, and one in a folder that takes no new file: they keep
  // their inode.
  struct stat named;
  const bool sameFile = ::lstat(written_.c_str(), &named) == 0 && named.st_dev == info.st_dev &&
                        named.st_ino == info.st_ino;
  const bool keepInode =
      !sameFile || info.st_nlink > 1 || (::geteuid() != 0 && info.st_uid != ::geteuid());
  if (!keepInode) {
    fd_ = -1;
    replaces_ = true;
    if (openReplacement(path, error)) {
      buffer_->writeBackEarly();
      ::close(reached);
      if (::geteuid() == 0) static_cast<void>(::fchown(fd_, info.st_uid, info.st_gid));
      static_cast<void>(::fchmod(fd_, info.st_mode & 0777));
      return true;
    }
    error.clear();
    fd_ = reached;
    ownsFd_ = true;
  }
  memory_ = std::make_unique<MemoryBuffer>();
  attach(memory_.get());
  return true;
}

bool OutputFile::openReplacement(const std::string& path, std::string& error) {
  // In the target's own folder, so that the final rename stays within one
  // file system. Best without a name, which it gets only when complete: a
  // process killed outright leaves nothing behind.
  const std::string folder = folderOf(written_);
  fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    ownsFd_ = true;
    unnamed_ = true;
    buffer_ = std::make_unique<DescriptorBuffer>(fd_);
    attach(buffer_.get());
    return true;
  }
  // Where the file system makes no unnamed file: a name nobody else uses.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::size_t nameMax = nameLimit(written_);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = temporaryNameFor(written_, random(), nameMax);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error = path + ": cannot create the output file: " + describe(errno);
    temporary_.clear();
    return false;
  }
  rememberTemporary(temporary_);
  ownsFd_ = true;
  buffer_ = std::make_unique<DescriptorBuffer>(fd_);
  attach(buffer_.get());
  return true;
}

bool OutputFile::commitInPlace(std::string& error) {
  stream_.flush();
  const std::string& text = memory_->text();
  if (!stream_.good() || memory_->ranOut()) {
    error = target_ + ": write error: " + describe(memory_->ranOut() ? ENOMEM : EIO);
    discard();
    return false;
  }
  int failure = 0;
  {
    // Done whole or not begun: a signal from outside waits for the end.
    SignalHold hold;
    failure = reserveInPlace(text.size());
    if (failure != 0) {
      error = target_ + ": no room for the new content (" + std::to_string(text.size()) +
              " bytes); the file is left as it was: " + describe(failure);
      discard();
      return false;
    }
    // Over the old content, within the room now held, then cut to the new
    // size: a file system that is full meanwhile cannot cut it short.
    DescriptorBuffer direct(fd_);
    direct.writeBackEarly();
    if (::lseek(fd_, 0, SEEK_SET) != 0) failure = errno;
    if (failure == 0) {
      direct.sputn(text.data(), static_cast<std::streamsize>(text.size()));
      if (!direct.flushAll()) failure = direct.error();
    }
    if (failure == 0 && ::ftruncate(fd_, static_cast<off_t>(text.size())) != 0) failure = errno;
  }
  if (failure == 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
  int closed = ::close(fd_);
  fd_ = -1;
  if (failure == 0 && closed != 0) failure = errno;
  discard();
  if (failure != 0) {
    error = target_ + ": write error: " + describe(failure);
    return false;
  }
  return true;
}

int OutputFile::reserveInPlace(std::size_t size) {
  struct stat info;
  if (::fstat(fd_, &info) != 0) return errno;
  if (size == 0) return 0;
  if (size > static_cast<std::size_t>(std::numeric_limits<off_t>::max())) return EFBIG;
  // Blocks for every byte of the new content, the old ones kept as they are;
  // where the file system cannot reserve them, the C library writes into
  // each block that has none yet (keeping what is there).
  int failure = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
  while (failure == EINTR) failure = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
  if (failure == 0) return 0;
  // A reservation that failed half way may have made the file longer.
  struct stat after;
  if (::fstat(fd_, &after) == 0 && after.st_size != info.st_size)
    static_cast<void>(::ftruncate(fd_, info.st_size));
  return failure;
}

bool OutputFile::commit(std::string& error) {
  if (memory_) return commitInPlace(error);
  if (!buffer_) {
    error = target_ + ": nothing was opened";
    return false;
  }
  stream_.flush();
  bool written = buffer_->flushAll() && stream_.good();
  int failure = buffer_->error();
  // What replaces a file is on disk before it takes the file's name. A new
  // file under a temporary name is synced too when a file took the name
  // meanwhile; an unnamed one when its name is found taken.
  struct stat there;
  const bool replacing =
      replaces_ || (!unnamed_ && !temporary_.empty() && ::lstat(written_.c_str(), &there) == 0);
  if (written && ownsFd_ && replacing && ::fsync(fd_) != 0) {
    written = false;
    failure = errno;
  }
  // The unnamed file is complete: it gets the name now. The name finally
  // written, when it is free; else a temporary name, renamed over it. Under
  // a name, it is one for no longer than the two steps take.
  SignalHold hold;
  bool named = false;
  if (written && unnamed_) {
    failure = nameUnnamed(named);
    written = failure == 0;
  }
  if (written && ownsFd_) {
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
      written = false;
      failure = errno;
    }
  }
  if (!written) {
    error = target_ + ": write error: " + describe(failure != 0 ? failure : EIO);
    discard();
    return false;
  }
  if (!named && !temporary_.empty() && ::rename(temporary_.c_str(), written_.c_str()) != 0) {
    error = target_ + ": cannot replace the file: " + describe(errno);
    discard();
    return false;
  }
  temporary_.clear();
  unnamed_ = false;
  replaces_ = false;
  forgetTemporary();
  stream_.rdbuf(nullptr);
  buffer_.reset();
  return true;
}

int OutputFile::nameUnnamed(bool& final) {
  final = false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // Through the process's view of the descriptor; without /proc, by the
  // descriptor itself, which takes privilege.
  auto link = [&](const std::string& name) {
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return errno;
    return ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
  };
  int failure = link(written_);
  if (failure == 0) {
    final = true;
    return 0;
  }
  if (failure != EEXIST) return failure;
  // Another file has the name by now: this one is renamed over it.
  if (!replaces_ && ::fsync(fd_) != 0) return errno;
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::size_t nameMax = nameLimit(written_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = temporaryNameFor(written_, random(), nameMax);
    failure = link(temporary_);
    if (failure != EEXIST) break;
  }
  if (failure != 0) temporary_.clear();
  return failure;
}

void OutputFile::discard() {
  stream_.rdbuf(nullptr);
  buffer_.reset();
  memory_.reset();
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  unnamed_ = false;
  replaces_ = false;
  forgetTemporary();
}

}  // namespace hv
