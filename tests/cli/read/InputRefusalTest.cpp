// Inputs the readers refuse, and how they say so: one line of bounded length
// that names the place, shows no raw bytes and says what would be read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "read/ReaderSupport.h"
#include "read/Readers.h"

namespace {

using hv::InputFormat;
using hv::TreeData;

// Creates a new file under /tmp holding exactly `bytes` and returns its path; the caller unlinks
// it. The name has no suffix, so it gives no hint of the format. The checks are EXPECT because
// gtest's ASSERT macros return without a value, which a function returning a string cannot do.
std::string temporaryFile(const std::string& bytes) {
  // A writable array, since mkstemp replaces the X's in place.
  char path[] = "/tmp/readers-refusal-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // A short write fails here too. The cast makes both sides signed, as write returns -1 on
  // failure.
  EXPECT_EQ(ssize_t(bytes.size()), write(fd, bytes.data(), bytes.size()));
  close(fd);
  return path;
}

/// No byte of `message` is a control byte or outside valid UTF-8.
bool showsNoRawBytes(const std::string& message) {
  for (std::size_t i = 0; i < message.size();) {
    const auto c = static_cast<unsigned char>(message[i]);
    // Control bytes are valid one-byte UTF-8, so the sequence test below would let them pass. A
    // newline counts as one, which also holds the message to a single line.
    if (c < 0x20 || c == 0x7f) return false;
    // A length of 0 marks bytes that begin no valid sequence; otherwise the loop steps over the
    // whole character, so its continuation bytes are not judged on their own.
    const std::size_t length = hv::detail::utf8Length(message, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Every JSON fault names its line and column, also those the grammar allows
// but the parser cannot hold.
struct JsonFaultCase {
  const char* label;
  std::string text;
  const char* message;  // a part of the expected message, after "data:"
};

// gtest finds this overload by the argument's type and prints the label for a failed case, where
// it would otherwise dump the struct's bytes.
void PrintTo(const JsonFaultCase& c, std::ostream* os) {
  *os << c.label;
}

class JsonFault : public testing::TestWithParam<JsonFaultCase> {};

// The input is named "data", so the error must hold "data:" directly followed by the line and
// column. Only a part of the message is compared, which lets a case stop before wording it does
// not care about.
TEST_P(JsonFault, NamesLineAndColumn) {
  const JsonFaultCase& c = GetParam();
  TreeData tree;
  std::string error;
  EXPECT_FALSE(hv::readTree(c.text, "data", InputFormat::Json, {}, tree, error));
  EXPECT_NE(std::string::npos, error.find(std::string("data:") + c.message)) << error;
  EXPECT_TRUE(showsNoRawBytes(error)) << error;
}

// Lines and columns count from 1 and point at the offending token, or at the backslash or byte
// inside a string. In the first case the second line is a space, "value" in columns 2 to 8, a
// colon, a space, and then the number in column 11. The integers are one past what 64 bits hold:
// 2^64 and -2^63 - 1. The bytes ed a0 80 would encode U+D800, which UTF-8 forbids.
INSTANTIATE_TEST_SUITE_P(
    Faults, JsonFault,
    testing::Values(JsonFaultCase{"too large", "{\"name\":\"r\",\n \"value\": 1e309}",
                                  "2:11: not valid JSON: the number \"1e309\" is too large"},
                    JsonFaultCase{"lone high surrogate", "{\"name\":\"\\ud800\"}",
                                  "1:10: not valid JSON: a \\u escape of a lone high surrogate"},
                    JsonFaultCase{"high surrogate before a letter", "{\"name\":\"\\ud800\\u0041\"}",
                                  "1:10: not valid JSON: a \\u escape of a lone high surrogate"},
                    JsonFaultCase{"lone low surrogate", "[{\"id\":\"\\udc00\"}]",
                                  "1:9: not valid JSON: a \\u escape of a lone low surrogate"},
                    JsonFaultCase{"invalid UTF-8", "{\"name\":\n\"ok\xc3(\"}",
                                  "2:4: not valid JSON: invalid UTF-8 (the byte \"\\xc3\")"},
                    JsonFaultCase{"an encoded surrogate", "{\"name\":\"\xed\xa0\x80\"}",
                                  "1:10: not valid JSON: invalid UTF-8"},
                    JsonFaultCase{
                        "beyond 64 bits", "[{\"id\":18446744073709551616}]",
                        "1:8: not valid JSON: the integer \"18446744073709551616\" does not fit"},
                    JsonFaultCase{"negative beyond 64 bits", "[{\"id\":-9223372036854775809}]",
                                  "1:8: not valid JSON: the integer"}),
    [](const testing::TestParamInfo<JsonFaultCase>& info) {
      // gtest allows only letters, digits and underscores in a test name, so "beyond 64 bits"
      // becomes "beyond_64_bits". Labels in one suite must still differ after this replacement.
      // The cast matters because isalnum is undefined for negative values.
      std::string name;
      for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The accepted side of the two range cases above: 2^64 - 1 and -2^63 are the last integers that
// fit, unsigned and signed.
TEST(JsonFault, TheLargestIntegersAreRead) {
  TreeData tree;
  std::string error;
  // ASSERT, because the lines below index the second node, which a failed reading need not have.
  ASSERT_TRUE(hv::readTree(
      R"([{"id":18446744073709551615},{"id":-9223372036854775808,"parent":18446744073709551615}])",
      "data", InputFormat::Json, {}, tree, error))
      << error;
  // Ids are kept as decimal text, so no digit may be lost on the way, as would happen through a
  // double.
  EXPECT_EQ("-9223372036854775808", tree.ids[1]);
  // `parent` holds a node's index, not its id: the first record's large id resolves to 0.
  EXPECT_EQ(0u, tree.parent[1]);
}

// ---------------------------------------------------------------------------
// JSON that parses but is no shape the reader knows is an error that lists
// the shapes read, never a chart of one empty node.
struct ShapeRefusalCase {
  const char* text;
  const char* message;
};

class UnknownJsonShape : public testing::TestWithParam<ShapeRefusalCase> {};

// Each refusal must hold the case's own part and also "parallel lists", which stands for the list
// of shapes that can be read.
TEST_P(UnknownJsonShape, IsRefusedWithTheShapesRead) {
  TreeData tree;
  std::string error;
  EXPECT_FALSE(hv::readTree(GetParam().text, "data", InputFormat::Json, {}, tree, error));
  EXPECT_NE(std::string::npos, error.find(GetParam().message)) << error;
  EXPECT_NE(std::string::npos, error.find("parallel lists")) << error;
  // The tree must stay empty, so that a caller has no half-made node to draw.
  EXPECT_EQ(0u, tree.size());
}

// The cases cover an object with an unknown key, one with no keys, and a document that is no
// object. With seven keys the list breaks off after the fifth, "e", and an ellipsis stands for "f"
// and "g".
INSTANTIATE_TEST_SUITE_P(Shapes, UnknownJsonShape,
                         testing::Values(ShapeRefusalCase{R"({"root": {"a": {"b": 1}}})",
                                                          "data: the JSON object (keys: \"root\")"},
                                         ShapeRefusalCase{"{}", "(keys: none)"},
                                         ShapeRefusalCase{
                                             R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7})",
                                             "\"e\", ...)"},
                                         ShapeRefusalCase{"\"just text\"", "must be an object"}));

// ---------------------------------------------------------------------------
// A nested path a million levels deep is shortened in the message.
TEST(JsonFault, ADeepPathIsShortened) {
  constexpr int DEPTH = 1000000;
  std::string text;
  // A level takes 13 bytes to open and 2 to close, and the leaf takes 12, so 16 per level leaves
  // room for the whole text.
  text.reserve(DEPTH * 16);
  for (int i = 0; i < DEPTH; ++i) text += "{\"children\":[";
  // The only fault sits in the innermost node, so the reader has to get through all the levels to
  // find it. One that called itself for each level would need a million stack frames.
  text += "{\"value\":-1}";
  for (int i = 0; i < DEPTH; ++i) text += "]}";
  TreeData tree;
  std::string error;
  ASSERT_FALSE(hv::readTree(text, "deep", InputFormat::Json, {}, tree, error));
  // On failure only the start is printed, as an unshortened path would run to megabytes.
  EXPECT_LT(error.size(), 300u) << error.substr(0, 300);
  // Of the 1,000,000 steps down through "children", six are spelled out and the other 999,994 are
  // given as a number.
  EXPECT_NE(std::string::npos, error.find("(999994 more levels)")) << error;
  EXPECT_NE(std::string::npos, error.find("weight -1 is negative")) << error;
}

// ---------------------------------------------------------------------------
// Binary inputs are refused after their first block, without raw bytes.
struct BinaryCase {
  const char* label;
  std::string bytes;
  const char* message;  // "" when the input is text
};

void PrintTo(const BinaryCase& c, std::ostream* os) {
  *os << c.label;
}

class BinaryInput : public testing::TestWithParam<BinaryCase> {};

// Goes through readInput with a real file, since the check for binary content belongs to reading a
// file with the format left open. A case with an empty message asks only that the input is not
// called binary; whether it then reads as a tree is left open.
TEST_P(BinaryInput, IsRefusedBeforeReading) {
  const BinaryCase& c = GetParam();
  const std::string path = temporaryFile(c.bytes);
  TreeData tree;
  std::string error;
  const bool read = hv::readInput(path, InputFormat::Auto, {}, tree, error);
  // Removed before the checks, so that no outcome leaves the file behind.
  unlink(path.c_str());
  if (*c.message == '\0') {
    EXPECT_EQ(std::string::npos, error.find("not a text input")) << error;
    return;
  }
  EXPECT_FALSE(read);
  // Searching backwards from position 0 can match only at the start, so this tests that the error
  // begins with the path and the reason.
  EXPECT_EQ(0u, error.rfind(path + ": not a text input (", 0)) << error;
  EXPECT_NE(std::string::npos, error.find(c.message)) << error;
  EXPECT_TRUE(showsNoRawBytes(error)) << error;
}

// Seven bytes, then nine NULs at offsets 7 to 15, then text. The readable end must not rescue the
// input.
std::string elfLike() {
  // The literal is split because a hex escape takes every hex digit that follows: "\x7fE" would be
  // read as one escape.
  std::string bytes =
      "\x7f"
      "ELF\x02\x01\x01";
  bytes += std::string(9, '\0');
  bytes += "id,parent\n";
  return bytes;
}

std::string latin1Table() {
  // A table in an 8-bit encoding: names with a few bytes that are not UTF-8.
  return "id,parent,name\n1,,caf\xe9\n2,1,na\xefve\n3,1,se\xf1or\n";
}

// One NUL is enough to refuse an input, and its offset is reported. Other bytes that are not text
// are weighed by their share: 64 of 74 and 40 of 41 are refused, while the 3 in the 43 bytes of
// the legacy table and the single escape byte in the last case are let through.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BinaryInput,
    testing::Values(BinaryCase{"elf", elfLike(), "a NUL byte at offset 7"},
                    BinaryCase{"zeros", std::string(200000, '\0'), "a NUL byte at offset 0"},
                    BinaryCase{"control bytes", std::string(64, '\x01') + "id,parent\n",
                               "64 of its first 74 bytes are not text, the first at offset 0"},
                    BinaryCase{"not UTF-8", std::string(40, '\xff') + "\n",
                               "40 of its first 41 bytes are not text"},
                    BinaryCase{"legacy encoding", latin1Table(), ""},
                    BinaryCase{"utf-8 and escape", "id,parent\n\xc3\xa9,\n\x1b[0m,\xc3\xa9\n", ""}),
    [](const testing::TestParamInfo<BinaryCase>& info) {
      std::string name;
      for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// ---------------------------------------------------------------------------
// Inputs that are plainly something else than they were read as: the
// refusal says what they look like and how to read them, and an input read
// in part says what was left out.
struct OtherKindCase {
  const char* label;
  const char* suffix;  // the file's name ends so
  // May hold NULs, so cases with such bytes pass an explicit length; built from the bare literal,
  // the string would end at the first NUL.
  std::string bytes;
  InputFormat format;
  unsigned int tree;  // ReadOptions::treeIndex
  const char* said;   // in the error, or in the notes when it is read; PATH stands for the file
  // The expected result, which also decides where `said` is looked for: in the error if false, in
  // the tree's notes if true.
  bool read;
};

void PrintTo(const OtherKindCase& c, std::ostream* os) {
  *os << c.label;
}

class OtherKind : public testing::TestWithParam<OtherKindCase> {};

// Writes the case to a file with its suffix, reads it and compares the outcome first. A refusal is
// then checked by its error, a successful reading by its notes.
TEST_P(OtherKind, SaysWhatItLooksLike) {
  const OtherKindCase& c = GetParam();
  std::string path = std::string("/tmp/readers-other-XXXXXX") + c.suffix;
  // mkstemps needs the suffix's length to find the X's in front of it and leave the suffix as it
  // is.
  const int fd = mkstemps(path.data(), static_cast<int>(std::string(c.suffix).size()));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ssize_t(c.bytes.size()), write(fd, c.bytes.data(), c.bytes.size()));
  close(fd);
  hv::ReadOptions options;
  options.treeIndex = c.tree;
  TreeData tree;
  std::string error;
  const bool read = hv::readInput(path, c.format, options, tree, error);
  // Must come before the ASSERT below, which would leave the test early and the file in place.
  unlink(path.c_str());
  std::string said = c.said;
  // Loops because a message can name the file twice, as the gzip one does: once as the place and
  // once in the suggested command.
  for (std::size_t at; (at = said.find("PATH")) != std::string::npos;) said.replace(at, 4, path);
  ASSERT_EQ(c.read, read) << error;
  if (!read) {
    EXPECT_NE(std::string::npos, error.find(said)) << error;
    EXPECT_TRUE(showsNoRawBytes(error)) << error;
    return;
  }
  std::string notes;
  for (const std::string& note : tree.notes) notes += note + "\n";
  // An empty `said` demands that there are no notes at all. Searching for it would prove nothing,
  // as an empty string is found in any text.
  if (said.empty()) {
    EXPECT_EQ("", notes);
  } else {
    EXPECT_NE(std::string::npos, notes.find(said)) << notes;
  }
}

// The opening of a gdu export, left unclosed: each case appends the root folder's list and the
// final bracket.
const std::string GDU_HEAD = R"([1,2,{"progname":"gdu"},)";

// Compression is told by content, whatever the suffix or the format asked for, and "BZh9" alone is
// not enough for bzip2, since a table may begin so. In the three-tree Newick case the semicolons
// in the quotes and the comment do not count, and the last tree counts without one. The note on
// sizes depends on how many folders lack "dsize": both, one of two, or none, which gives no note.
INSTANTIATE_TEST_SUITE_P(
    Inputs, OtherKind,
    testing::Values(
        OtherKindCase{
            "gzip", ".json.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "xyz",
            InputFormat::Auto, 1,
            "PATH: compressed with gzip; decompress it first: zcat PATH | halvane -", false},
        OtherKindCase{"gzip read as JSON", ".json",
                      std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10),
                      InputFormat::Json, 1, "zcat PATH | halvane -", false},
        OtherKindCase{"xz", ".xz",
                      std::string("\xfd"
                                  "7zXZ\x00\x00\x04",
                                  8),
                      InputFormat::Auto, 1, "compressed with xz; decompress it first: xzcat PATH",
                      false},
        OtherKindCase{"zstd", ".zst", std::string("\x28\xb5\x2f\xfd\x24\x00", 6), InputFormat::Auto,
                      1, "compressed with zstd; decompress it first: zstdcat", false},
        OtherKindCase{"bzip2", ".bz2", std::string("BZh91AY&SY\x00\x01", 12), InputFormat::Auto, 1,
                      "compressed with bzip2; decompress it first: bzcat", false},
        OtherKindCase{"a table that begins like bzip2", ".csv", "BZh9,parent\n1,\n",
                      InputFormat::Auto, 1, "no column \"id\"", false},
        OtherKindCase{"Krona named .tsv", ".tsv",
                      "# reads\n12\tBacteria\tFirmicutes\n3\tBacteria\n", InputFormat::Auto, 1,
                      "the rows look like Krona's text form (a count, then the levels): read it "
                      "with -I krona",
                      false},
        OtherKindCase{"a level table without --levels", ".csv",
                      "region,country,city,population\nEurope,France,Paris,2100000\n",
                      InputFormat::Auto, 1,
                      "no column \"id\" (columns: \"region\", \"country\", \"city\", "
                      "\"population\", split at ','); if each row is a path through its columns, "
                      "read it with --levels region,country,city --weight population",
                      false},
        OtherKindCase{"a table of numbers", ".csv", "a,b\n1,2\n", InputFormat::Auto, 1,
                      "no column \"id\" (columns: \"a\", \"b\", split at ',')", false},
        OtherKindCase{"two Newick trees", ".nwk", "(a,b);((c,d),e);\n", InputFormat::Auto, 1,
                      "read tree 1 of 2 (--tree N reads another)", true},
        OtherKindCase{"the second of three, a ';' quoted and in a comment", ".nwk",
                      "(a,b);('x;y',e)[c;];\n(f,g)\n", InputFormat::Auto, 2,
                      "read tree 2 of 3 (--tree N reads another)", true},
        OtherKindCase{"one Newick tree", ".nwk", "(a,b);\n\n", InputFormat::Auto, 1, "", true},
        OtherKindCase{"a gdu export", ".json",
                      GDU_HEAD + R"([{"name":"/p"},[{"name":"d"},{"name":"f","dsize":4096}],)"
                                 R"({"name":"g","dsize":8192}]])",
                      InputFormat::Auto, 1,
                      "its folders carry no \"dsize\" of their own: the total leaves out the "
                      "space those folders take themselves",
                      true},
        OtherKindCase{"an export with some folders sized", ".json",
                      GDU_HEAD + R"([{"name":"/p","dsize":4096},[{"name":"d"},)"
                                 R"({"name":"f","dsize":4096}]]])",
                      InputFormat::Auto, 1, "1 of its 2 folders carry no \"dsize\"", true},
        OtherKindCase{"an export with every folder sized", ".json",
                      GDU_HEAD + R"([{"name":"/p","dsize":4096},[{"name":"d","dsize":4096},)"
                                 R"({"name":"f","dsize":4096}]]])",
                      InputFormat::Auto, 1, "", true}),
    [](const testing::TestParamInfo<OtherKindCase>& info) {
      std::string name;
      for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// /dev/zero has no end, so this returns only if the refusal comes from the first bytes; a reader
// that gathered the whole input first would hang or run out of memory.
TEST(BinaryInput, AnEndlessInputIsNotReadToItsEnd) {
  TreeData tree;
  std::string error;
  EXPECT_FALSE(hv::readInput("/dev/zero", InputFormat::Auto, {}, tree, error));
  EXPECT_EQ(
      "/dev/zero: not a text input (a NUL byte at offset 0); halvane reads JSON, CSV, TSV, "
      "Newick or path lists",
      error);
}

// ---------------------------------------------------------------------------
TEST(Messages, InvalidBytesAreShownEscaped) {
  // A lone e9 is escaped, while the same letter as c3 a9 stays as it is. 7f is escaped although it
  // is valid UTF-8, and an encoded surrogate is escaped byte by byte.
  EXPECT_EQ("\"caf\\xe9 \xc3\xa9 \\x7f \\xed\\xa0\\x80\"",
            hv::detail::inQuotes("caf\xe9 \xc3\xa9 \x7f \xed\xa0\x80"));
  TreeData tree;
  std::string error;
  // The same escaping has to reach a real message, here one that quotes a column name from the
  // header.
  EXPECT_FALSE(hv::readTree("n\xe4me,x\nq,\n", "data", InputFormat::Csv, {}, tree, error));
  EXPECT_NE(std::string::npos, error.find("\"n\\xe4me\"")) << error;
  EXPECT_TRUE(showsNoRawBytes(error)) << error;
}

// Messages stay one short line whatever the input's size.
TEST(Messages, AreBoundedForHugeHeadersAndRecords) {
  // 100,000 columns of 40 letters, about 4 MB in one line.
  std::string header;
  for (int k = 0; k < 100000; ++k) header += (k ? "," : "") + std::string(40, 'c');
  TreeData tree;
  std::string error;
  EXPECT_FALSE(hv::readTree(header + "\n1\n", "data", InputFormat::Csv, {}, tree, error));
  EXPECT_LT(error.size(), 1500u);
  // Twelve names are listed and the other 99,988 counted.
  EXPECT_NE(std::string::npos, error.find("and 99988 more")) << error.substr(0, 300);

  const std::string line(1000000, 'x');
  EXPECT_FALSE(
      hv::readTree("4\t" + line + "\n" + line + "\n", "data", InputFormat::Paths, {}, tree, error));
  EXPECT_LT(error.size(), 300u);
  EXPECT_NE(std::string::npos, error.find("data:2: expected SIZE, a tab and a path")) << error;

  const std::string keys = "{\"" + line + "\":1}";
  EXPECT_FALSE(hv::readTree(keys, "data", InputFormat::Json, {}, tree, error));
  // The limit is wider than for the path list because this refusal also lists the shapes that can
  // be read.
  EXPECT_LT(error.size(), 700u);
}

// Neither the file's name nor its words tell a format, so the error has to point to the option
// that sets one.
TEST(Messages, AnUnknownFormatNamesTheInputFormatOption) {
  const std::string path = temporaryFile("just some words\n");
  TreeData tree;
  std::string error;
  EXPECT_FALSE(hv::readInput(path, InputFormat::Auto, {}, tree, error));
  unlink(path.c_str());
  EXPECT_NE(std::string::npos, error.find("use -I/--input-format")) << error;
  // "--input-format" does not contain "--format", so this fails only if the message names that
  // other option.
  EXPECT_EQ(std::string::npos, error.find("--format")) << error;
}

}  // namespace
