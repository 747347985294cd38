/*
 * Runs the command-line parser on hand-built argument arrays, with string streams standing in for
 * standard output and error, and checks what comes back. Two tests walk tables: one pairs
 * arguments with the outcome, the output format and a text to find; the other pins the exact
 * wording of usage errors. The last test parses one long command line and one bare one, then reads
 * the resulting fields, so that set values and defaults can be compared.
 */
#include "command/HostOptions.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hv {
namespace {

// One row of the table below; `args` leaves out the program name, which the test puts in front.
struct OptionsCase {
  std::vector<const char*> args;
  ParseOutcome outcome;
  // Compared only when the outcome is Run. Other rows still spell out Svg because the initialisers
  // are positional and `said` comes after it.
  OutputFormat format = OutputFormat::Svg;
  const char* said = "";  // a text the help, version or error must contain
};

// The rows fix how the format is chosen. An explicit -T wins over the name: out.txt with -T tsv
// runs, out.txt alone is a usage error. Case is ignored, so out.JSON gives Json. Only the file
// name's own extension counts: dir.v2/out.htm is Html, while dir.svg/out has none and fails.
const OptionsCase CASES[] = {
    {{"in.json"}, ParseOutcome::Run, OutputFormat::Svg},
    {{"in.json", "-o", "out.JSON"}, ParseOutcome::Run, OutputFormat::Json},
    {{"in.json", "-o", "dir.v2/out.htm"}, ParseOutcome::Run, OutputFormat::Html},
    {{"in.json", "-o", "out.pdf"}, ParseOutcome::Run, OutputFormat::Pdf},
    {{"in.json", "-o", "out.txt", "-T", "tsv"}, ParseOutcome::Run, OutputFormat::Tsv},
    {{"in.json", "-T", "PNG", "-o", "-"}, ParseOutcome::Run, OutputFormat::Png},
    {{"in.json", "-o", "/dev/stdout"}, ParseOutcome::Run, OutputFormat::Svg},
    {{"in.json", "-o", "/dev/stdout", "-T", "json"}, ParseOutcome::Run, OutputFormat::Json},
    {{"in.json", "-o", "out.txt"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "-T"},
    {{"in.json", "-o", "dir.svg/out"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "dir.svg/out"},
    {{"in.json", "-T", "gif"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "gif"},
    {{"in.json", "--ring-width", "0"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "ring-width"},
    {{"in.json", "--ring-width", "inf"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "ring-width"},
    {{"in.json", "--ring-gap", "-0.5"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "ring-gap"},
    {{"in.json", "-s", "10"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "size"},
    {{"in.json", "--tree", "0"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "tree"},
    {{"in.json", "--max-depth", "-1"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "max-depth"},
    {{"in.json", "-T", "html", "--depth", "0"},
     ParseOutcome::ExitUsage,
     OutputFormat::Svg,
     "depth"},
    {{"in.json", "-T", "html", "--depth", "x"},
     ParseOutcome::ExitUsage,
     OutputFormat::Svg,
     "depth"},
    {{"in.json", "-T", "html", "--depth", "7"}, ParseOutcome::Run, OutputFormat::Html},
    {{"in.json", "--sort", "colour"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "colour"},
    {{"in.json", "-j", "0"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "jobs"},
    {{"a.json", "b.json"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "b.json"},
    {{"--bogus"}, ParseOutcome::ExitUsage, OutputFormat::Svg, "bogus"},
    {{"--help"}, ParseOutcome::ExitOk, OutputFormat::Svg, "--group-below"},
    {{"--help"}, ParseOutcome::ExitOk, OutputFormat::Svg, "--depth N"},
    {{"--version"}, ParseOutcome::ExitOk, OutputFormat::Svg, "halvane "},
};

TEST(ParseHostOptions, FormatsOutcomesAndMessages) {
  for (const OptionsCase& c : CASES) {
    std::vector<const char*> argv{"halvane"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Fresh for each row, so no value carries over from the row before.
    HostOptions options;
    std::ostringstream out, err;
    ParseOutcome got =
        parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, out, err);
    // The joined arguments only label failures, to show which row went wrong.
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    // A wrong outcome ends the whole test here, since the checks below choose their stream and
    // expectations by `got`.
    ASSERT_EQ(got, c.outcome) << line << err.str();
    if (got == ParseOutcome::Run) {
      EXPECT_EQ(options.output.format, c.format) << line;
      EXPECT_EQ(err.str(), "") << line;
    }
    // Usage errors are written to `err`, help and version to `out`; the text is looked for in the
    // matching stream.
    std::string said = got == ParseOutcome::ExitUsage ? err.str() : out.str();
    EXPECT_NE(said.find(c.said), std::string::npos) << line << ": " << said;
    if (got == ParseOutcome::ExitUsage) {
      // With position 0, rfind can match only at the very start, so this is a prefix test.
      EXPECT_EQ(said.rfind("halvane: ", 0), 0u) << said;
    }
  }
}

// Every usage error is one line in one wording, the option first, then the
// hint; CLI11's own conversions, ranges and leftovers included.
TEST(ParseHostOptions, UsageErrorsAreOneLineInOneWording) {
  const struct {
    std::vector<const char*> args;
    // The message without the "halvane: " prefix and the hint, which the loop adds. Short options
    // are expected under their long names: -j 0 is reported as --jobs, -s 5 as --size.
    const char* line;
  } cases[] = {
      {{"--max-depth", "-1"}, "--max-depth: -1 is not a whole number of 0 or more"},
      {{"--max-depth", "2.5"}, "--max-depth: 2.5 is not a whole number of 0 or more"},
      {{"--max-depth", "99999999999"},
       "--max-depth: 99999999999 is not a whole number from 0 to 4294967295"},
      {{"--jobs", "abc"}, "--jobs: abc is not a whole number from 1 to 1024"},
      {{"-j", "0"}, "--jobs: 0 is not a whole number from 1 to 1024"},
      {{"--tree", "0"}, "--tree: 0 is not a whole number of 1 or more"},
      {{"--ring-width", "0"}, "--ring-width: 0 is not a number above 0 up to 1000000"},
      {{"--group-below", "x"}, "--group-below: x is not a number from 0 to 360"},
      {{"-s", "5"}, "--size: 5 is not a number from 16 to 100000"},
      {{"--sort", "colour"}, "--sort: colour is not one of size, name, input, change"},
      {{"-T", "gif"}, "--format: gif is not one of svg, json, tsv, csv, html, png, pdf"},
      {{"--theme", "blue"}, "--theme: blue is not one of light, dark"},
      {{"--path-sep", ""},
       "--path-sep: \"\" is not a separator: give the text between a path's components"},
      {{"--delimiter", "ab"},
       "--delimiter: ab is not one character other than a quote or a line break, or 'tab'"},
      {{"--max-depth"}, "--max-depth: no value"},
      {{"--bogus"}, "unexpected argument: --bogus"},
      {{"b.json", "c.json"}, "unexpected arguments: b.json c.json"},
      {{"-o", "out.txt"},
       "cannot tell the output format from the name out.txt; give one with -T "
       "svg|json|tsv|csv|html|png|pdf"},
      {{"--fields", "colour"}, ""},  // its own line, checked for the shape only
  };
  for (const auto& c : cases) {
    // in.json already takes the place of the input, so in the row with b.json and c.json both are
    // left over and both are named.
    std::vector<const char*> argv{"halvane", "in.json"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    HostOptions options;
    std::ostringstream out, err;
    ASSERT_EQ(parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, out, err),
              ParseOutcome::ExitUsage)
        << c.args[0];
    // The leading newline is the one that ends the error line, so the hint holds both newlines of
    // a well-formed message.
    const std::string hint = "\nRun with --help for more information.\n";
    const std::string said = err.str();
    if (*c.line) {
      EXPECT_EQ(said, "halvane: " + std::string(c.line) + hint);
    } else {
      // Must come before the subtraction below: the sizes are unsigned, so a shorter text would
      // wrap to a huge position and substr would throw.
      ASSERT_GT(said.size(), hint.size()) << said;
      EXPECT_EQ(said.substr(said.size() - hint.size()), hint) << said;
      // The first newline has to be the hint's own, which proves the error ahead of it is a single
      // line.
      EXPECT_EQ(said.find('\n'), said.size() - hint.size()) << said;
    }
  }
}

TEST(ParseHostOptions, ValuesReachTheirFields) {
  const char* argv[] = {"halvane",
                        "-",
                        "--weight",
                        "bytes",
                        "--sort",
                        "Size",
                        "--max-depth",
                        "3",
                        "--group-below",
                        "0.5",
                        "--ring-width",
                        "4",
                        "--equal-width",
                        "-x",
                        "--apparent-size",
                        "--jobs",
                        "3",
                        "--si",
                        "-q",
                        "--tree",
                        "2",
                        "-I",
                        "nwk",
                        "--depth",
                        "6"};
  HostOptions options;
  std::ostringstream out, err;
  // The count comes from the array's size, which works only while `argv` is a true array and not a
  // pointer.
  ASSERT_EQ(parseHostOptions(sizeof argv / sizeof *argv, argv, options, out, err),
            ParseOutcome::Run)
      << err.str();
  EXPECT_EQ(options.input.path, "-");
  EXPECT_EQ(options.input.read.weightKey, "bytes");
  EXPECT_TRUE(options.input.read.weightKeyGiven);
  EXPECT_EQ(options.shaping.order, ChildOrder::Size);
  EXPECT_TRUE(options.shaping.order.has_value());
  // One --max-depth has to reach two places, the shaping options here and the reader's options on
  // the next line.
  EXPECT_EQ(options.shaping.given.maxDepth, 3u);
  EXPECT_EQ(options.input.read.maxDepth, 3u);
  EXPECT_DOUBLE_EQ(options.shaping.given.groupBelowDegrees, 0.5);
  EXPECT_EQ(options.layout.ringWidth, 4);
  // --ring-width was given but --ring-gap was not, so setting one must leave the other unset.
  EXPECT_FALSE(options.layout.ringGap.has_value());
  EXPECT_TRUE(options.layout.equalWidth && options.input.read.oneFileSystem &&
              options.input.read.apparentSize && options.picture.si && options.quiet);
  EXPECT_EQ(options.input.treeIndex, 2u);
  EXPECT_EQ(options.input.format, InputFormat::Newick);
  EXPECT_EQ(options.input.read.jobs, 3u);
  EXPECT_EQ(options.picture.pageDepth, 6u);
  EXPECT_TRUE(options.depthGiven);

  // A new object, so that nothing from the long command line shows up as a default.
  HostOptions defaults;
  const char* bare[] = {"halvane", "tree.csv"};
  ASSERT_EQ(parseHostOptions(2, bare, defaults, out, err), ParseOutcome::Run);
  // The flag separates a key the user typed from the default key "value"; `depthGiven` does the
  // same for the page depth.
  EXPECT_FALSE(defaults.input.read.weightKeyGiven);
  EXPECT_EQ(defaults.input.read.weightKey, "value");
  EXPECT_FALSE(defaults.shaping.order.has_value());
  EXPECT_EQ(defaults.output.path, "-");
  // Zero cannot be confused with a typed value, because -j 0 is rejected as a usage error in the
  // tables above.
  EXPECT_EQ(defaults.input.read.jobs, 0u);  // one per core
  EXPECT_EQ(defaults.picture.pageDepth, DEFAULT_PAGE_DEPTH);
  EXPECT_FALSE(defaults.depthGiven);
}

}  // namespace
}  // namespace hv
