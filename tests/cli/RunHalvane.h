/*
 * Forks and execs the built binary with pipes on its standard streams, then runs a poll loop in
 * the parent that feeds the input and gathers both outputs. The loop ends when both outputs reach
 * end of file, and only then is the child reaped and its status decoded. A run leaves SIGPIPE
 * ignored in the test process.
 */
#ifndef HALVANE_TESTS_CLI_RUNHALVANE_H
#define HALVANE_TESTS_CLI_RUNHALVANE_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace hv::test {

/// What one run of the command gave.
struct RunResult {
  // Stays -1 when a pipe could not be made; 127 also stands for a failed exec.
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

/// Runs the built halvane with `args` as a user would: `input` on its
/// standard input (closed at once when empty and `stdinPath` is empty),
/// standard output and error captured, unless `stdoutPath` names a file to
/// send standard output to instead (e.g. /dev/full).
inline RunResult runHalvane(const std::vector<std::string>& args, const std::string& input = "",
                            const std::string& stdoutPath = "") {
  int toChild[2], fromOut[2], fromErr[2];
  if (::pipe(toChild) != 0 || ::pipe(fromOut) != 0 || ::pipe(fromErr) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(toChild[0], 0);
    // With a file as target nothing writes to the output pipe, so the parent reads end of file
    // there and `out` stays empty.
    if (stdoutPath.empty()) {
      ::dup2(fromOut[1], 1);
    } else {
      int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
    }
    ::dup2(fromErr[1], 2);
    // A write end of its own input left open here would keep the child from ever seeing end of
    // file.
    for (int fd : {toChild[0], toChild[1], fromOut[0], fromOut[1], fromErr[0], fromErr[1]})
      ::close(fd);
    std::vector<char*> argv;
    std::string binary = HALVANE_BINARY;
    argv.push_back(&binary[0]);
    // execv takes pointers to mutable chars, so these copies must outlive the call.
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromOut[1]);
  ::close(fromErr[1]);
  ::signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::size_t sent = 0;
  int writeFd = toChild[1];
  if (input.empty()) {
    ::close(writeFd);
    writeFd = -1;
  }
  bool outOpen = true, errOpen = true;
  char buffer[1 << 16];
  while (outOpen || errOpen) {
    pollfd fds[3];
    int count = 0;
    if (outOpen) fds[count++] = {fromOut[0], POLLIN, 0};
    if (errOpen) fds[count++] = {fromErr[0], POLLIN, 0};
    if (writeFd >= 0) fds[count++] = {writeFd, POLLOUT, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == writeFd) {
        ssize_t n = ::write(writeFd, input.data() + sent, input.size() - sent);
        if (n > 0) sent += static_cast<std::size_t>(n);
        // A failed write, as when the child has closed its input, ends the feeding but not the
        // run.
        if (n < 0 || sent == input.size()) {
          ::close(writeFd);
          writeFd = -1;
        }
        continue;
      }
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      bool isOut = fds[i].fd == fromOut[0];
      // End of file and a read error both retire the stream.
      if (n <= 0) {
        (isOut ? outOpen : errOpen) = false;
      } else {
        (isOut ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  // The child may close both outputs before taking all its input.
  if (writeFd >= 0) ::close(writeFd);
  ::close(fromOut[0]);
  ::close(fromErr[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace hv::test

#endif  // HALVANE_TESTS_CLI_RUNHALVANE_H
