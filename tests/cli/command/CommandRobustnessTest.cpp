// The command against hostile names, bad usage, too little memory and long
// messages: it never dies silently, never damages what it replaces, and every
// output it writes is well-formed.

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>

#include "fixtures/RunHalvane.h"
#include "fixtures/Sanitized.h"

namespace hv::test {
namespace {

class CommandRobustness : public TempFolderTest {};

/// Whether `text` is well-formed UTF-8 holding only characters XML 1.0
/// allows (no C0 control but tab, line feed and carriage return; no
/// surrogate; not U+FFFE or U+FFFF), and no other noncharacter.
bool onlyXmlCharacters(const std::string& text, std::string& where) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80             ? 1
                         : (c & 0xE0) == 0xC0 ? 2
                         : (c & 0xF0) == 0xE0 ? 3
                         : (c & 0xF8) == 0xF0 ? 4
                                              : 0;
    if (length == 0 || i + length > text.size()) {
      where = "a stray byte at " + std::to_string(i);
      return false;
    }
    std::uint32_t cp = length == 1 ? c : c & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        where = "a broken sequence at " + std::to_string(i);
        return false;
      }
      cp = cp << 6 | (b & 0x3Fu);
    }
    const bool bad = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') ||
                     (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
                     (cp & 0xFFFE) == 0xFFFE || cp > 0x10FFFF;
    if (bad) {
      where = "U+" + std::to_string(cp) + " (decimal) at " + std::to_string(i);
      return false;
    }
    i += length;
  }
  return true;
}

/// Names that break a picture unless made into text: one row each.
const std::pair<const char*, std::string> HOSTILE_NAMES[] = {
    {"U+FFFE", "a\xEF\xBF\xBE"},
    {"U+FFFF",
     "\xEF\xBF\xBF"
     "b"},
    {"U+FDD0", "\xEF\xB7\x90"},
    {"U+FDEF", "\xEF\xB7\xAF"},
    {"U+1FFFE", "\xF0\x9F\xBF\xBE"},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
    {"C0 controls", std::string("x\x01\x08\x0B\x0C\x1By", 7)},
    {"a C1 control", "c\xC2\x85"},
    {"a lone surrogate", "s\xED\xA0\x80"},
    {"Latin-1", "caf\xE9"},
    {"markup", "<b>&amp;\"'</b>"},
    {"a CDATA end", "]]>"},
    {"a script end", "</script><svg onload=alert(1)>"},
    {"a comment start", "<!--"},
};

TEST_F(CommandRobustness, HostileNamesGiveWellFormedOutputInEveryFormat) {
  std::string csv = "id,parent,name,value\n0,,root,\n";
  int id = 1;
  for (const auto& [what, name] : HOSTILE_NAMES) {
    csv += std::to_string(id++) + ",0," + name + ",1\n";
  }
  const std::string input = file("names.csv", csv);
  const std::size_t nodes = static_cast<std::size_t>(id);
  std::vector<std::string> formats = {"svg", "json", "tsv"};
  formats.insert(formats.end(), {"html", "png", "pdf"});
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    const std::string output = dir + "/out." + format;
    RunResult r = runHalvane({input, "-o", output, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string text = readFile(output);
    ASSERT_FALSE(text.empty());
    std::string where;
    if (format == "svg") {
      EXPECT_EQ(std::system(("xmllint --noout '" + output + "'").c_str()), 0)
          << "the SVG is not well-formed XML";
      EXPECT_TRUE(onlyXmlCharacters(text, where)) << where;
      EXPECT_EQ(text.find("<svg onload"), std::string::npos) << "a name became markup";
    } else if (format == "html") {
      // Every character of the page is one that markup may hold.
      EXPECT_TRUE(onlyXmlCharacters(text, where)) << where;
      // No name ends the page's scripts early or opens a comment.
      auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
          ++n;
        return n;
      };
      EXPECT_EQ(count("</script>"), count("<script"));
      EXPECT_EQ(count("<!--"), 0u);
      EXPECT_EQ(count("<svg onload"), 0u);
    } else if (format == "json") {
      simdjson::dom::parser parser;
      simdjson::dom::element doc;
      ASSERT_EQ(parser.parse(text).get(doc), simdjson::SUCCESS);
      EXPECT_EQ(doc["nodes"].get_array().size(), nodes);
    } else if (format == "tsv") {
      EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), nodes + 1);
    }
  }
}

/// A usage error: found before the input is read (the input here is broken,
/// so a check made after reading would report the reader's error instead).
struct UsageCase {
  const char* what;
  std::vector<std::string> args;  // IN: a broken file of the name below, DIR: a folder
  const char* inputName;
  const char* message;  // a regular expression the message must match
};

const UsageCase USAGE_CASES[] = {
    {"an empty output name", {"IN", "-T", "svg", "-o", ""}, "in.json", "-o needs a file name"},
    {"an empty output name, no format", {"IN", "-o", ""}, "in.json", "-o needs a file name"},
    {"PNG beyond its largest size",
     {"IN", "-o", "OUT.png", "-s", "40000"},
     "in.json",
     "-s 40000 is larger than png output can draw \\(at most 32000 px\\)"},
    {"PDF beyond its largest size",
     {"IN", "-o", "OUT.pdf", "-s", "32001"},
     "in.json",
     "larger than pdf"},
    {"HTML beyond its largest size",
     {"IN", "-T", "html", "-s", "99999"},
     "in.json",
     "larger than html"},
    {"SVG beyond its largest size", {"IN", "-s", "100001"}, "in.json", "size"},
    {"--tree on a CSV file", {"IN", "--tree", "2"}, "in.csv", "--tree .* not Newick"},
    {"--tree on JSON", {"IN", "--tree", "1"}, "in.json", "--tree .* not Newick"},
    {"--tree on a folder", {"DIR", "--tree", "1"}, "", "--tree .* not Newick"},
    {"--weight length on a folder", {"DIR", "--weight", "length"}, "", "--weight length"},
    {"-x on a file", {"IN", "-x"}, "in.csv", "-x/--one-file-system applies to folders only"},
    {"--apparent-size on a file",
     {"IN", "--apparent-size"},
     "in.nwk",
     "--apparent-size applies to folders only"},
    {"-x on a file read as Newick", {"IN", "-I", "newick", "-x"}, "in.txt", "folders only"},
    {"-x on standard input", {"-", "-x"}, "", "-x/--one-file-system .* standard input"},
    {"--depth on a picture", {"IN", "--depth", "3"}, "in.json", "--depth .* svg output draws"},
    {"--depth on PNG", {"IN", "-o", "OUT.png", "--depth", "3"}, "in.json", "png output draws"},
};

TEST_F(CommandRobustness, BadUsageIsExitTwoBeforeAnyReading) {
  ::mkdir((dir + "/folder").c_str(), 0755);
  file("folder/a.txt", "aaaa");
  for (const UsageCase& c : USAGE_CASES) {
    SCOPED_TRACE(c.what);
    std::string input = *c.inputName ? file(c.inputName, "{[(broken\n") : "";
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      args.push_back(a == "IN"        ? input
                     : a == "DIR"     ? dir + "/folder"
                     : a == "OUT.png" ? dir + "/o.png"
                     : a == "OUT.pdf" ? dir + "/o.pdf"
                                      : a);
    }
    RunResult r = runHalvane(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << r.err;
    EXPECT_EQ(r.out, "");
    if (!input.empty()) ::unlink(input.c_str());
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"folder"}) << "something was written";
}

TEST_F(CommandRobustness, OptionsThatApplyAreStillAccepted) {
  const std::string nwk = file("t.nwk", "(a,b);((c,d),e);\n");
  RunResult tree = runHalvane({nwk, "--tree", "2", "-T", "json"});
  EXPECT_EQ(tree.status, 0) << tree.err;
  ::mkdir((dir + "/folder").c_str(), 0755);
  file("folder/a.txt", "aaaa");
  RunResult folder = runHalvane({dir + "/folder", "-x", "--apparent-size", "-T", "json"});
  EXPECT_EQ(folder.status, 0) << folder.err;
  RunResult csvLength =
      runHalvane({"-", "--weight", "length", "-T", "json"}, "id,parent,length\n1,,\n2,1,3\n");
  EXPECT_EQ(csvLength.status, 0) << csvLength.err;
}

/// Every line of `err`: each starts with "halvane: " (or is the usage hint),
/// is at most 409 bytes and holds no raw control or invalid byte.
void expectTidyMessages(const std::string& err) {
  std::istringstream lines(err);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    if (line == "Run with --help for more information.") continue;
    EXPECT_EQ(line.rfind("halvane: ", 0), 0u) << line;
    EXPECT_LE(line.size(), 9u + 400u) << line.substr(0, 100);
    std::string where;
    EXPECT_TRUE(onlyXmlCharacters(line, where)) << where;
    EXPECT_EQ(line.find('\x1B'), std::string::npos);
  }
  EXPECT_GE(count, 1);
}

TEST_F(CommandRobustness, MessagesAreOneBoundedLineWithInvalidBytesEscaped) {
  const std::string longName = std::string(2000, 'n');
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* shows;  // what the message must show
  } cases[] = {
      {"a missing input with raw bytes in its name",
       {"/nonexistent/\xFF\xFE\x1B[2J.json"},
       "\\xFF\\xFE\\x1B[2J"},
      {"a missing input with a line break in its name",
       {"/nonexistent/two\nlines.json"},
       "two\\x0Alines"},
      {"a missing input with a very long name", {"/nonexistent/" + longName + ".json"}, "..."},
      {"an output name that tells no format", {"-", "-o", "out.\xFF"}, "out.\\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = runHalvane(c.args, "{\"name\":\"r\"}");
    EXPECT_NE(r.status, 0);
    expectTidyMessages(r.err);
    EXPECT_NE(r.err.find(c.shows), std::string::npos) << r.err.substr(0, 200);
  }
}

/// Runs the command with the resource `resource` (RLIMIT_AS, RLIMIT_FSIZE)
/// limited to `limitBytes` and no core dump; standard error is returned,
/// standard output dropped.
RunResult runWithLimit(const std::vector<std::string>& args, decltype(RLIMIT_AS) resource,
                       rlim_t limitBytes, const std::string& errPath) {
  RunResult result;
  pid_t child = ::fork();
  if (child == 0) {
    struct rlimit limit = {limitBytes, limitBytes};
    ::setrlimit(resource, &limit);
    struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    execHalvane(args);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.err = readFile(errPath);
  ::unlink(errPath.c_str());
  return result;
}

/// A Newick star: a root with `leaves` leaves, two bytes each.
[[maybe_unused]] std::string newickStar(std::size_t leaves) {
  std::string text = "(";
  text.reserve(2 * leaves + 4);
  for (std::size_t i = 0; i < leaves; ++i) text += i == 0 ? "a" : ",a";
  return text + ")r;\n";
}

TEST_F(CommandRobustness, RunningOutOfMemoryIsOneLineAndLeavesNothingBehind) {
#ifdef HALVANE_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#else
  constexpr rlim_t LIMIT = 300u << 20;
  struct Case {
    const char* what;
    std::size_t leaves;
    const char* message;
    const char* groupBelow = nullptr;  // --group-below, when given
  } cases[] = {
      // Known to need more than the limit once the nodes are counted.
      {"refused before the layout", 1000000,
       "^halvane: .*star.nwk: not enough memory to lay out 1000001 nodes: the run needs about "
       "[0-9.]+ [MG]iB, more than the [0-9.]+ MiB of the address-space limit\n$"},
      // The data's drawing alone fits; with the text that the writer threads
      // hold at once (and the threads themselves, when there are several)
      // it would not.
      {"refused with the writers' text counted", 400000,
       "^halvane: .*star.nwk: not enough memory to lay out 400001 nodes: the run needs about "
       "[0-9]{3} MiB, more than the [0-9.]+ MiB of the address-space limit\n$"},
      // Larger than the memory left: not even read.
      {"a file too large to read", 0,
       "^halvane: .*star.nwk: not enough memory to read it: the file holds 1\\.0 GiB, more than "
       "the [0-9.]+ MiB of the address-space limit\n$"},
      // Runs out while still reading.
      {"out of memory while reading", 4000000,
       "^halvane: out of memory while (reading the input \\([0-9.]+ MiB\\)|[a-z ]+: [0-9]+ "
       "nodes, the run needs about [0-9.]+ [MG]iB)\n$"},
      // The same million leaves grouped into a few sectors fit: no false refusal.
      {"grouped small enough to fit", 1000000, "", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = file("star.nwk", c.leaves > 0 ? newickStar(c.leaves) : "");
    if (c.leaves == 0) {  // sparse: it takes no disk
      ASSERT_EQ(::truncate(input.c_str(), 1l << 30), 0);
    }
    const std::string output = file("out.json", "precious");
    std::vector<std::string> args = {input, "-o", output, "-q"};
    if (c.groupBelow) args.insert(args.end(), {"--group-below", c.groupBelow});
    RunResult r = runWithLimit(args, RLIMIT_AS, LIMIT,
                               "/tmp/halvane-robust-err-" + std::to_string(::getpid()));
    if (c.groupBelow) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_NE(readFile(output), "precious");
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(std::regex_search(r.err, std::regex(c.message))) << r.err;
      EXPECT_EQ(readFile(output), "precious");
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"out.json", "star.nwk"}))
        << "a temporary file was left behind";
  }
#endif
}

// The page lays itself out in the browser, so the command lays out only what
// its first view shows: a tree whose whole layout would not fit still gets
// its page.
TEST_F(CommandRobustness, ThePageOfATreeTooLargeToLayOutWholeIsWritten) {
#ifdef HALVANE_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#else
  constexpr rlim_t LIMIT = 300u << 20;
  // 250,000 nodes, each below one met before it, most of them near the
  // root; weights over six orders of magnitude.
  std::string csv = "id,parent,name,value\n0,,root,\n";
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 1; i < 250000; ++i) {
    const double u = unit(random) * unit(random) * unit(random);
    csv += std::to_string(i) + "," + std::to_string(static_cast<int>(u * i)) + ",entry-" +
           std::to_string(i) + "," +
           std::to_string(static_cast<int>(std::pow(unit(random), 5) * 1e6)) + "\n";
  }
  const std::string input = file("tree.csv", csv);
  const std::string err = "/tmp/halvane-robust-err-" + std::to_string(::getpid());
  RunResult data = runWithLimit({input, "-o", file("out.json", "")}, RLIMIT_AS, LIMIT, err);
  EXPECT_EQ(data.status, 1) << "the limit lets the whole layout through";
  EXPECT_TRUE(std::regex_search(data.err, std::regex("not enough memory to lay out"))) << data.err;
  const std::string page = file("out.html", "");
  RunResult r = runWithLimit({input, "-o", page, "-q"}, RLIMIT_AS, LIMIT, err);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(readFile(page).find("entry-249999"), std::string::npos);
#endif
}

TEST_F(CommandRobustness, AFileSizeLimitKillsTheRunButLeavesNoTemporaryFile) {
  // The picture outgrows the limit: the write raises SIGXFSZ, which ends the process.
  std::string csv = "id,parent,name,value\n0,,root,\n";
  for (int i = 1; i <= 2000; ++i)
    csv += std::to_string(i) + ",0,leaf " + std::to_string(i) + ",1\n";
  const std::string input = file("tree.csv", csv);
  const std::string output = file("out.svg", "precious");
  RunResult r = runWithLimit({input, "-o", output}, RLIMIT_FSIZE, 16 << 10,
                             "/tmp/halvane-robust-err-" + std::to_string(::getpid()));
  EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
  EXPECT_EQ(readFile(output), "precious");
  EXPECT_EQ(entries(), (std::vector<std::string>{"out.svg", "tree.csv"}))
      << "a temporary file was left behind";
}

/// 3000 leaves of weight 1 under the root; with `big`, one more that weighs
/// a million.
std::string manyTinyLeaves(bool big) {
  std::string csv = "id,parent,value\n0,,\n";
  if (big) csv += "big,0,1000000\n";
  for (int i = 1; i <= 3000; ++i) csv += std::to_string(i) + ",0,1\n";
  return csv;
}

TEST_F(CommandRobustness, EveryPictureNotesWhatItLeftOut) {
  const std::string allTiny = file("tiny.csv", manyTinyLeaves(false));
  const std::string oneBig = file("big.csv", manyTinyLeaves(true));
  std::vector<std::string> formats = {"svg"};
  formats.insert(formats.end(), {"html", "png", "pdf"});
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    const std::string output = dir + "/out." + format;
    // The page holds every sector and draws the small ones when zoomed in.
    const std::string outcome =
        format == "html" ? "in the page's first view and show when zoomed in" : "and were left out";
    RunResult tiny = runHalvane({allTiny, "-o", output, "-s", "100"});
    ASSERT_EQ(tiny.status, 0) << tiny.err;
    EXPECT_TRUE(std::regex_search(
        tiny.err,
        std::regex("^halvane: note: 3000 of 3001 sectors are too small to see at 100 px " +
                   outcome + ", .*--group-below")))
        << tiny.err;
    RunResult big = runHalvane({oneBig, "-o", output, "-s", "100"});
    ASSERT_EQ(big.status, 0) << big.err;
    EXPECT_TRUE(std::regex_search(
        big.err, std::regex("^halvane: note: 3000 of 3002 sectors are too small to see at 100 px " +
                            outcome + "\n$")))
        << big.err;
    RunResult quiet = runHalvane({allTiny, "-o", output, "-s", "100", "-q"});
    EXPECT_EQ(quiet.err, "");
  }
  RunResult data = runHalvane({allTiny, "-T", "json", "-s", "100"});
  EXPECT_EQ(data.err, "") << "data formats leave nothing out";
}

}  // namespace
}  // namespace hv::test
