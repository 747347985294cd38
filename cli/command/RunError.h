#ifndef HALVANE_CLI_RUNERROR_H
#define HALVANE_CLI_RUNERROR_H

#include <ostream>
#include <stdexcept>
#include <string>

#include "command/Messages.h"

namespace hv {

/// How the command's code fails: the stages and the checks around them throw
/// a RunError holding the one line the user reads, and runHost catches it
/// once, prints it and ends with its exit status. Nothing below the command
/// prints an error of its own.
class RunError : public std::runtime_error {
 public:
  enum class Kind {
    Failed,  // bad input, a failed layout, a write error: exit status 1
    Usage,   // a bad command line: exit status 2
  };

  /// Bad input or a failed run.
  static RunError failed(const std::string& line) { return RunError(Kind::Failed, line, false); }
  /// A bad command line, followed by the hint to run with --help.
  static RunError usage(const std::string& line) { return RunError(Kind::Usage, line, true); }
  /// A bad command line that the line alone explains.
  static RunError usageWithoutHint(const std::string& line) {
    return RunError(Kind::Usage, line, false);
  }

  Kind kind() const { return kind_; }
  bool hint() const { return hint_; }

 private:
  RunError(Kind kind, const std::string& line, bool hint)
      : std::runtime_error(line), kind_(kind), hint_(hint) {}

  Kind kind_;
  bool hint_;
};

/// Writes `error` as the command reports it: "halvane: " and its line, then
/// the hint to run with --help where it has one.
inline void printRunError(std::ostream& err, const RunError& error) {
  printMessage(err, error.what());
  if (error.hint()) err << "Run with --help for more information.\n";
}

/// Where the stages say what the user should know beside the result: one
/// "note: " line each on standard error, none in a quiet run.
class Notes {
 public:
  Notes(bool quiet, std::ostream& err) : quiet_(quiet), err_(err) {}
  void operator()(const std::string& line) const {
    if (!quiet_) printMessage(err_, "note: " + line);
  }

 private:
  bool quiet_;
  std::ostream& err_;
};

}  // namespace hv

#endif  // HALVANE_CLI_RUNERROR_H
