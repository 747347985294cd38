// The command line's options for reading tables, paths and inner values.

#include <gtest/gtest.h>

#include <sstream>

#include "command/HostOptions.h"

namespace hv {
namespace {

// Runs the parser on `args` as a command line. The options are returned; the outcome and the text
// of both streams, joined, go to the two references. The vector is taken by value because the
// program name is inserted in front, where the parser expects argv[0].
HostOptions parsed(std::vector<const char*> args, ParseOutcome& outcome, std::string& said) {
  args.insert(args.begin(), "halvane");
  HostOptions options;
  std::ostringstream out, err;
  outcome = parseHostOptions(static_cast<int>(args.size()), args.data(), options, out, err);
  said = out.str() + err.str();
  return options;
}

TEST(ReaderOptions, ReachTheOptions) {
  ParseOutcome outcome;
  std::string said;
  HostOptions o = parsed({"t.csv", "--id", "Key", "--parent", "Up", "--name", "Label",
                          "--delimiter", "tab", "--levels", "a,,b,c", "--path-column", "file",
                          "--path-sep", "::", "--branch-values", "TOTAL", "-I", "krona"},
                         outcome, said);
  // Stops on any other outcome and shows what the parser said, as the options below would then
  // mean little.
  ASSERT_EQ(ParseOutcome::Run, outcome) << said;
  EXPECT_EQ("Key", o.input.read.idColumn);
  EXPECT_EQ("Up", o.input.read.parentColumn);
  EXPECT_EQ("Label", o.input.read.nameColumn);
  EXPECT_EQ('\t', o.input.read.delimiter);
  // The empty entry between the two commas of "a,,b,c" is dropped, leaving three levels.
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), o.input.read.levels);
  EXPECT_EQ("file", o.input.read.pathColumn);
  EXPECT_EQ("::", o.input.read.pathSeparator);
  EXPECT_TRUE(o.shaping.branchValues.has_value());
  EXPECT_EQ(BranchValues::Total, o.shaping.branchValues);
  EXPECT_EQ(InputFormat::Krona, o.input.format);

  // Each call starts from fresh options, so these are the defaults and not leftovers of the run
  // above.
  o = parsed({"t.csv"}, outcome, said);
  EXPECT_EQ(0, o.input.read.delimiter);
  EXPECT_EQ("/", o.input.read.pathSeparator);
  EXPECT_FALSE(o.shaping.branchValues.has_value());
  EXPECT_TRUE(o.input.read.levels.empty());
  // "Krona" here and "krona" above are both accepted.
  for (const char* format : {"paths", "du", "Krona"}) {
    o = parsed({"t", "-I", format}, outcome, said);
    EXPECT_EQ(ParseOutcome::Run, outcome) << format << ": " << said;
  }
  o = parsed({"t", "--delimiter", ";"}, outcome, said);
  EXPECT_EQ(';', o.input.read.delimiter);
}

TEST(ReaderOptions, BadValuesAreUsageErrors) {
  const std::pair<std::vector<const char*>, const char*> BAD[] = {
      {{"t", "--delimiter", "ab"}, "--delimiter"},
      {{"t", "--delimiter", "\""}, "--delimiter"},
      {{"t", "--delimiter", ""}, "--delimiter"},
      {{"t", "--branch-values", "sum"}, "--branch-values"},
      {{"t", "-I", "xml"}, "--input-format"},
  };
  // Each bad value sits at args[2], behind its option, so both can be printed when a case fails.
  for (const auto& [args, name] : BAD) {
    ParseOutcome outcome;
    std::string said;
    parsed(args, outcome, said);
    EXPECT_EQ(ParseOutcome::ExitUsage, outcome) << args[1] << " " << args[2];
    // The message must name the long option, even where the short -I was given.
    EXPECT_NE(std::string::npos, said.find(name)) << said;
  }
}

}  // namespace
}  // namespace hv
