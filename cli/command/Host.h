#ifndef HALVANE_CLI_HOST_H
#define HALVANE_CLI_HOST_H

namespace hv {

/// Exit statuses of the command.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;  // bad input, a failed layout, a write error
constexpr int EXIT_USAGE = 2;   // a bad command line

/// The whole command: parses the arguments, reads the tree, lays it out with
/// the plugin and writes the result. Diagnostics go to standard error, one
/// line each; the result to the output file or standard output. Meant to be
/// the whole of a process: after a success it leaves the laid-out graph to the
/// operating system rather than taking millions of values apart one by one
/// (builds with a leak checker free everything).
int runHost(int argc, const char* const* argv);

}  // namespace hv

#endif  // HALVANE_CLI_HOST_H
