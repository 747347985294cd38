// A path list sized in stretches, on several threads, gives what reading it in
// one go gives: the same nodes in the same order, names, weights, lines and
// notes and, on bad input, the same first error, whether the list is held
// whole or read from a file a piece at a time. Small stretches make small
// lists cross every kind of cut: inside a size, inside a path, between a
// carriage return and its line break, before a last line without one.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/SameTrees.h"
#include "read/ReaderSupport.h"

namespace hv {
namespace {

Reading readHeld(const std::string& text, const ReadOptions& options, detail::TableParts parts) {
  Reading r;
  r.tree.source = "in";
  r.ok = detail::readPathList(text, options, r.tree, r.error, parts);
  return r;
}

/// Read as the command reads a file: its first `firstBytes` already in
/// hand, the rest from the file.
Reading readStreamed(const std::string& text, std::size_t firstBytes, const ReadOptions& options,
                     detail::TableParts parts) {
  Reading r;
  r.tree.source = "in";
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    r.error = "no temporary file";
    return r;
  }
  const std::size_t first = std::min(firstBytes, text.size());
  std::fwrite(text.data() + first, 1, text.size() - first, file);
  std::rewind(file);
  r.ok = detail::readPathListStream(std::string_view(text).substr(0, first), file, options, r.tree,
                                    r.error, parts);
  std::fclose(file);
  return r;
}

/// Read as standard input or a pipe is read, a piece at a time as it
/// comes: its first `firstBytes` already in hand, the rest from the pipe.
Reading readPiped(const std::string& text, std::size_t firstBytes, const ReadOptions& options,
                  detail::TableParts parts) {
  Reading r;
  r.tree.source = "in";
  int ends[2];
  if (::pipe(ends) != 0) {
    r.error = "no pipe";
    return r;
  }
  const std::size_t first = std::min(firstBytes, text.size());
  std::thread writer([&] {
    for (std::size_t at = first; at < text.size();) {
      const ssize_t wrote = ::write(ends[1], text.data() + at, text.size() - at);
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    ::close(ends[1]);
  });
  std::FILE* file = ::fdopen(ends[0], "rb");
  r.ok = detail::readPathListStream(std::string_view(text).substr(0, first), file, options, r.tree,
                                    r.error, parts);
  std::fclose(file);
  writer.join();
  return r;
}

/// Read as the command reads a file: its first `firstBytes` read from the
/// file itself, the rest read on from there; `cut`, when given, shortens
/// the file to that many bytes once the first were read.
Reading readFromFile(const std::string& text, std::size_t firstBytes, const ReadOptions& options,
                     detail::TableParts parts, long cut = -1) {
  Reading r;
  r.tree.source = "in";
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    r.error = "no temporary file";
    return r;
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  std::string first(std::min(firstBytes, text.size()), '\0');
  first.resize(std::fread(&first[0], 1, first.size(), file));
  if (cut >= 0 && ::ftruncate(fileno(file), cut) != 0) r.error = "cannot cut the file";
  if (r.error.empty())
    r.ok = detail::readPathListStream(first, file, options, r.tree, r.error, parts);
  std::fclose(file);
  return r;
}

std::string namesOf(const TreeData& tree) {
  std::string joined;
  for (const std::string& name : tree.names) joined += (joined.empty() ? "" : "|") + name;
  return joined;
}

/// Every stretch size from one byte to past the text, on one thread and on
/// three, held whole and streamed with a first block of a few sizes.
void expectSameInStretches(const std::string& text, const ReadOptions& options,
                           const Reading& whole, const Reading& streamedWhole) {
  for (unsigned threads : {1u, 3u}) {
    for (std::size_t bytes = 1; bytes <= text.size() + 1; ++bytes) {
      SCOPED_TRACE("stretches of " + std::to_string(bytes) + " bytes on " +
                   std::to_string(threads) + " threads");
      const detail::TableParts parts{bytes, threads};
      expectSameReading(whole, readHeld(text, options, parts));
      for (std::size_t first : {std::size_t(0), std::size_t(5), text.size()})
        expectSameReading(streamedWhole, readStreamed(text, first, options, parts));
      // The first bytes read from the file itself, the rest read on from there.
      expectSameReading(streamedWhole, readFromFile(text, 5, options, parts));
      // A pipe, read as it comes, in fewer of the sizes.
      if (bytes % 4 == 1) expectSameReading(streamedWhole, readPiped(text, 5, options, parts));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

struct Case {
  const char* what;
  std::string text;
  bool ok;
  std::string expected;  // the error, or the names joined by '|'
  std::string streamed;  // what a file read in pieces gives where it differs, else empty
};

TEST(PathListStretches, CutsGiveTheWholeReading) {
  const Case cases[] = {
      {"du's order, each folder after what it holds",
       "10\t./a/x.dat\n20\t./a/y.dat\n40\t./a\n8\t./b/z\n12\t./b\n60\t.\n", true,
       ".|a|x.dat|y.dat|b|z", ""},
      {"lines ending in CRLF", "4\tr/a\r\n8\tr/b\r\n16\tr\r\n", true, "r|a|b", ""},
      {"a last line without its line break", "4\tr/a\n8\tr/b\n16\tr", true, "r|a|b", ""},
      {"blank lines between and after", "\n4\tr/a\n\n\r\n8\tr/b\n16\tr\n\n\n", true, "r|a|b", ""},
      {"two carriage returns: a held text loses both, a file one", "4\tr/a\r\r\n16\tr\n", true,
       "r|a", "r|a\r"},
      {"the root listed last, as du lists /, made after what it holds",
       "4\t/usr/a\n8\t/usr\n12\t/\n", true, "usr|a|/", ""},
      {"sizes that are not integers", "1.5\tr/a\n2.25\tr/b\n4\tr\n", true, "r|a|b", ""},
      {"folders before their contents, as find lists them", "0\tr\n3\tr/a\n5\tr/b\n", true, "r|a|b",
       ""},
      {"a size that is no number names its line", "4\tr/a\n8\tr/b\nx\tr/c\n16\tr\n", false,
       "in:3: size \"x\" is not a number", ""},
      {"a line without a tab names its line", "4\tr/a\n\n8 r/b\n16\tr\n", false,
       "in:3: expected SIZE, a tab and a path, not \"8 r/b\"", ""},
      {"an empty path names its line", "4\tr/a\n8\t\n16\tr\n", false, "in:2: an empty path", ""},
      {"a bad last line without its line break", "4\tr/a\n-8\tr/b", false,
       "in:2: size \"-8\" is negative", ""},
      {"the first of two bad lines", "4\tr/a\n8\t\ny\tr/c\n", false, "in:2: an empty path", ""},
  };
  ReadOptions options;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading whole = readHeld(c.text, options, detail::TableParts{0, 1});
    ASSERT_EQ(whole.ok, c.ok) << whole.error;
    EXPECT_EQ(whole.ok ? namesOf(whole.tree) : whole.error, c.expected);
    const Reading streamed = readStreamed(c.text, 0, options, detail::TableParts{0, 1});
    ASSERT_EQ(streamed.ok, c.ok) << streamed.error;
    EXPECT_EQ(streamed.ok ? namesOf(streamed.tree) : streamed.error,
              c.streamed.empty() ? c.expected : c.streamed);
    expectSameInStretches(c.text, options, whole, streamed);
  }
}

TEST(PathListStretches, NotesAndMaxDepthAreThoseOfTheWholeReading) {
  // Sizes as bytes (most not multiples of 4) and as blocks, and a depth cut
  // while reading: the notes and the folded values are the whole reading's.
  const std::string bytes = "5\td/a/x\n7\td/a\n13\td/b\n29\td\n";
  const std::string blocks = "4\td/a/x\n8\td/a\n16\td/b\n32\td\n";
  for (const std::string* text : {&bytes, &blocks}) {
    for (std::uint32_t depth : {1u, 4294967295u}) {
      SCOPED_TRACE(*text + " to depth " + std::to_string(depth));
      ReadOptions options;
      options.maxDepth = depth;
      const Reading whole = readHeld(*text, options, detail::TableParts{0, 1});
      ASSERT_TRUE(whole.ok) << whole.error;
      ASSERT_FALSE(whole.tree.notes.empty());
      expectSameInStretches(*text, options, whole,
                            readStreamed(*text, 0, options, detail::TableParts{0, 1}));
    }
  }
}

TEST(PathListStretches, RandomListingsReadAsAWhole) {
  // Random folders and files in du's order, some lines blank, some with
  // CRLF; stretches of a few sizes on four threads.
  std::mt19937 random(20270103);
  for (int round = 0; round < 20; ++round) {
    std::string text;
    std::vector<std::string> stack{"top"};
    for (int line = 0; line < 200; ++line) {
      const unsigned pick = random() % 10;
      if (pick < 3 && stack.size() < 6) {
        stack.push_back("f" + std::to_string(random() % 50));
        continue;
      }
      std::string path;
      for (const std::string& name : stack) path += (path.empty() ? "" : "/") + name;
      if (pick < 8) path += "/file" + std::to_string(random() % 30);
      if (pick >= 8 && stack.size() > 1) stack.pop_back();
      text += std::to_string(random() % 100000) + "\t" + path;
      text += random() % 7 == 0 ? "\r\n" : "\n";
      if (random() % 13 == 0) text += "\n";
    }
    if (round % 2 == 1) text.pop_back();  // the last line without its break
    ReadOptions options;
    const Reading whole = readHeld(text, options, detail::TableParts{0, 1});
    ASSERT_TRUE(whole.ok) << whole.error;
    const Reading streamed = readStreamed(text, 0, options, detail::TableParts{0, 1});
    for (std::size_t bytes : {std::size_t(7), std::size_t(64), std::size_t(1000)}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", stretches of " + std::to_string(bytes));
      expectSameReading(whole, readHeld(text, options, detail::TableParts{bytes, 4}));
      expectSameReading(streamed, readStreamed(text, 100, options, detail::TableParts{bytes, 4}));
      expectSameReading(whole, streamed);
    }
  }
}

// The tree grown a stretch at a time and joined: listings whose nodes are
// met again in later stretches, values that must add up in the order of the
// lines, and the counts that tell du's order from find's.

struct JoinCase {
  const char* what;
  std::string text;
  std::string separator;  // --path-sep
  bool noWeight;
};

/// Every stretch size up to past the text on three threads, held whole and
/// streamed (so in many rounds of stretches), against one stretch on one thread.
void expectJoinedAsOne(const JoinCase& c) {
  ReadOptions options;
  options.pathSeparator = c.separator;
  options.noWeight = c.noWeight;
  const Reading whole = readHeld(c.text, options, detail::TableParts{0, 1});
  const Reading streamed = readStreamed(c.text, 0, options, detail::TableParts{0, 1});
  expectSameInStretches(c.text, options, whole, streamed);
}

TEST(PathTreeJoin, NodesMetAgainInLaterStretches) {
  const JoinCase cases[] = {
      {"the same names in different folders",
       "1\tr/a/x\n2\tr/b/x\n3\tr/a/y/x\n4\tr/b/y/x\n5\tr/x\n6\tr/x/x\n", "/", false},
      {"a path met twice, its sizes added in the order of the lines",
       "0.1\tr/a\n0.2\tr/a\n0.3\tr/b\n0.7\tr/a\n0.3\tr/a\n1e16\tr/a\n1\tr/a\n", "/", false},
      {"a folder's line long after what it holds, as du lists it",
       "1\t./d/e/f\n2\t./d/e\n3\t./d/g\n4\t./h\n5\t./d\n6\t./h/i\n7\t.\n", "/", false},
      {"folders first, as find lists them, then one listed after its contents",
       "0\t/srv\n0\t/srv/a\n3\t/srv/a/x\n5\t/srv/b/y\n0\t/srv/b\n", "/", false},
      {"the root listed twice, before and after the rest", "1\t/\n2\t/a\n3\t/a/b\n4\t/\n", "/",
       false},
      {"the root alone", "4\t/\n\n8\t/\n", "/", false},
      {"tops without a common folder", "1\ta\n2\tb/c\n3\ta/d\n4\te\n5\tb\n", "/", false},
      {"a chain of folders above the first that branches", "1\tu/v/w/x\n2\tu/v/w/y\n3\tu/v/w\n",
       "/", false},
      {"a separator of one other byte", "1\tr:a:b\n2\tr:a\n3\tr:c\n4\t:r:c:d\n", ":", false},
      {"a separator of several bytes", "1\tr::a::b\n2\tr::a\n3\tr::a::b\n4\tr\n", "::", false},
      {"no weights", "1\tr/a\n2\tr/a\n3\tr/b/c\n4\tr/b\n", "/", true},
      {"many children of one folder, found by name and not by walking",
       [] {
         std::string text;
         for (int round = 0; round < 3; ++round)
           for (int i = 0; i < 40; ++i)
             text += std::to_string(i + round) + "\tr/k" + std::to_string((i * 7) % 40) + "\n";
         return text;
       }(),
       "/", false},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.what);
    expectJoinedAsOne(c);
  }
}

TEST(PathTreeJoin, TheFirstErrorIsTheOneLineByLineGives) {
  // Errors in a later stretch than lines that are fine, two in different
  // stretches, and bad lines after nodes met again.
  const JoinCase cases[] = {
      {"a bad size near the end", "1\tr/a\n2\tr/b\n3\tr/a\n4\tr/c\n5\tr/d\nz\tr/e\n", "/", false},
      {"an empty path after a path met again", "1\tr/a\n2\tr/b\n3\tr/a\n4\t\n5\tr\n", "/", false},
      {"an empty path with a separator of several bytes", "1\t::a\n2\t::b\n3\t\n4\tb\n",
       "::", false},
      {"a bad line, then another", "1\tr/a\n2\tr/b/c\n\n-3\tr/b\n4\tr/d\nq\n", "/", false},
      {"a line without a tab in CRLF lines", "1\tr/a\r\n2\tr/b\r\n3 r/c\r\n", "/", false},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReadOptions options;
    options.pathSeparator = c.separator;
    const Reading whole = readHeld(c.text, options, detail::TableParts{0, 1});
    ASSERT_FALSE(whole.ok);
    expectJoinedAsOne(c);
  }
}

TEST(PathTreeJoin, LargeListingsInManyRounds) {
  // A few thousand nodes, so that the joined tree's index grows while the
  // rounds go on: du's order and find's, names repeated in every folder,
  // some paths met again with sizes that are not integers.
  std::mt19937 random(31);
  for (const bool duOrder : {true, false}) {
    std::string text;
    for (int a = 0; a < 6; ++a) {
      for (int b = 0; b < 12; ++b) {
        const std::string folder = "./top/s" + std::to_string(a) + "/m" + std::to_string(b);
        if (!duOrder) text += "0\t" + folder + "\n";
        for (int f = 0; f < 30; ++f)
          text += std::to_string(random() % 1000) + "\t" + folder + "/f" + std::to_string(f) + "\n";
        if (random() % 3 == 0)
          text += std::to_string(random() % 100) + ".25\t./top/s" + std::to_string(a) + "/m0/f3\n";
        if (duOrder) text += std::to_string(random() % 5000) + "\t" + folder + "\n";
      }
      if (duOrder) text += "7\t./top/s" + std::to_string(a) + "\n";
    }
    ReadOptions options;
    const Reading whole = readHeld(text, options, detail::TableParts{0, 1});
    ASSERT_TRUE(whole.ok) << whole.error;
    const Reading streamed = readStreamed(text, 0, options, detail::TableParts{0, 1});
    expectSameReading(whole, streamed);
    for (std::size_t bytes : {std::size_t(13), std::size_t(300), std::size_t(5000)}) {
      for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(std::string(duOrder ? "du" : "find") + " order, stretches of " +
                     std::to_string(bytes) + " on " + std::to_string(threads));
        expectSameReading(whole, readHeld(text, options, detail::TableParts{bytes, threads}));
        expectSameReading(whole,
                          readStreamed(text, 1000, options, detail::TableParts{bytes, threads}));
      }
    }
  }
}

// A regular file is read with positioned reads, a large piece at a time
// (a listing of some megabytes whole) on several threads; a pipe as it
// comes. Both give what one thread reading the text in one go gives.

/// A listing in du's order of about `files` files in folders of a few
/// hundred, some lines in CRLF, and `tail` after them.
std::string duListing(int files, const std::string& tail) {
  std::mt19937 random(7);
  std::string text;
  for (int folder = 0; files > 0; ++folder) {
    const std::string name = "./top/d" + std::to_string(folder % 7) + "/m" + std::to_string(folder);
    const int here = std::min<int>(files, 100 + static_cast<int>(random() % 400));
    for (int f = 0; f < here; ++f)
      text += std::to_string(random() % 100000) + "\t" + name + "/file_" + std::to_string(f) +
              (f % 11 == 0 ? ".dat\r\n" : ".dat\n");
    text += std::to_string(random() % 10000000) + "\t" + name + "\n";
    files -= here;
  }
  return text + tail;
}

TEST(PathListStretches, AFileReadWholeOrInPiecesIsReadAsOneThreadReadsIt) {
  const struct {
    const char* what;
    std::string tail;
  } cases[] = {
      {"a listing that reads", "12\t./top\n"},
      {"an error in the last line", "12\t./top\n-4\t./top/late\n"},
      {"an empty path late in the file", "12\t./top\n4\t\n5\t./top/z\n"},
      {"a last line without its break", "12\t./top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = duListing(40000, c.tail);
    ReadOptions options;
    const Reading one = readHeld(text, options, detail::TableParts{0, 1});
    ASSERT_EQ(one.ok, c.tail.find("./top\n-") == std::string::npos &&
                          c.tail.find("\t\n") == std::string::npos)
        << one.error;
    // Read whole, the file's first block read from it as the command does.
    expectSameReading(one, readFromFile(text, 1 << 16, options, detail::TableParts{0, 4}));
    expectSameReading(one, readFromFile(text, 0, options, detail::TableParts{0, 3}));
    // In pieces of a few stretches, from a file and from a pipe.
    for (std::size_t bytes : {std::size_t(4096), std::size_t(100000)}) {
      SCOPED_TRACE("stretches of " + std::to_string(bytes));
      expectSameReading(one, readFromFile(text, 1 << 16, options, detail::TableParts{bytes, 4}));
      expectSameReading(one, readPiped(text, 1 << 16, options, detail::TableParts{bytes, 4}));
    }
  }
}

TEST(PathListStretches, AFileWithAByteOrderMarkIsReadAsTheTextWithout) {
  const std::string text = duListing(3000, "1\t./top\n");
  ReadOptions options;
  const Reading without = readHeld(text, options, detail::TableParts{0, 1});
  ASSERT_TRUE(without.ok) << without.error;
  for (std::size_t first : {std::size_t(3), std::size_t(100), std::size_t(1) << 16})
    expectSameReading(
        without, readFromFile("\xEF\xBB\xBF" + text, first, options, detail::TableParts{0, 4}));
}

TEST(PathListStretches, AFileCutShortOnceItsFirstBlockWasReadEndsThere) {
  // What the file holds when it is read counts, not the size it had: cut
  // after its first block, it ends with that block, or within a later line.
  const std::string text = duListing(2000, "1\t./top\n");
  const std::size_t first = text.find('\n', 5000) + 1;
  const std::size_t later = text.find('\n', 20000) + 1;
  ReadOptions options;
  for (const detail::TableParts parts : {detail::TableParts{0, 4}, detail::TableParts{512, 3}}) {
    SCOPED_TRACE("stretches of " + std::to_string(parts.partBytes));
    expectSameReading(readHeld(text.substr(0, first), options, detail::TableParts{0, 1}),
                      readFromFile(text, first, options, parts, 0));
    expectSameReading(readHeld(text.substr(0, later - 7), options, detail::TableParts{0, 1}),
                      readFromFile(text, first, options, parts, static_cast<long>(later - 7)));
  }
}

}  // namespace
}  // namespace hv
