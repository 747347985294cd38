// The pipeline that writes lists in order while other threads format their
// blocks ahead: the text is the lists' text whatever the blocks, the rooms
// and the threads, and a failure on either side ends the work everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "base/Threads.h"
#include "write/OutputBuffer.h"

namespace hv {
namespace writers {
namespace {

// Item k of list `list`: text of a length that varies from item to item.
std::string itemText(std::size_t list, std::uint32_t k) {
  return std::to_string(list) + ":" + std::string(k % 5, char('a' + k % 26)) + std::to_string(k) +
         ";";
}

struct Lists {
  std::vector<std::uint32_t> counts;
  std::vector<std::string> between;  // before each list, and one after the last
};

std::string expectedText(const Lists& lists) {
  std::string text;
  for (std::size_t l = 0; l < lists.counts.size(); ++l) {
    text += lists.between[l];
    for (std::uint32_t k = 0; k < lists.counts[l]; ++k) text += itemText(l, k);
  }
  return text + lists.between.back();
}

// Writes `lists` through a pipeline on `formatters` threads beside the
// writer, every list added before the first is written.
std::string pipedText(const Lists& lists, std::uint32_t perBlock, std::size_t rooms,
                      unsigned formatters, bool& written) {
  std::ostringstream out;
  BlockPipeline pipeline(out, rooms);
  std::vector<std::size_t> numbers;
  for (std::size_t l = 0; l < lists.counts.size(); ++l) {
    numbers.push_back(pipeline.add(lists.counts[l], perBlock,
                                   [l](TextBuffer& text, std::uint32_t from, std::uint32_t to) {
                                     for (std::uint32_t k = from; k < to; ++k)
                                       text.append(itemText(l, k));
                                   }));
  }
  written = false;
  onThreads(1 + formatters, [&](unsigned t) {
    if (t > 0) return pipeline.formatAhead();
    bool good = true;
    for (std::size_t l = 0; l < numbers.size() && good; ++l)
      good = pipeline.write(lists.between[l]) && pipeline.write(numbers[l]);
    written = good && pipeline.write(lists.between.back());
    pipeline.close();
  });
  return out.str();
}

TEST(BlockPipeline, TheTextIsTheListsWhateverTheBlocksRoomsAndThreads) {
  const Lists lists{{3000, 0, 1, 777}, {"[", "|", "|", "|", "]"}};
  const std::string expected = expectedText(lists);
  struct Case {
    std::uint32_t perBlock;
    std::size_t rooms;
    unsigned formatters;
  };
  const Case cases[] = {
      {1, 1, 0},   {1, 1, 3},    {1, 4, 8},    {7, 2, 1},       {7, 16, 4},
      {100, 3, 2}, {3000, 1, 2}, {3000, 8, 8}, {1 << 20, 2, 3},
  };
  for (const Case& c : cases) {
    bool written = false;
    EXPECT_EQ(pipedText(lists, c.perBlock, c.rooms, c.formatters, written), expected)
        << c.perBlock << " items a block, " << c.rooms << " rooms, " << c.formatters
        << " formatters";
    EXPECT_TRUE(written);
  }
}

// Lists added while the writer writes are written after the others, the
// formatters waiting for them in between.
TEST(BlockPipeline, ListsAddedAsTheWriterGoesFollowInOrder) {
  std::ostringstream out;
  BlockPipeline pipeline(out, 3);
  std::string expected;
  onThreads(4, [&](unsigned t) {
    if (t > 0) return pipeline.formatAhead();
    for (std::size_t l = 0; l < 20; ++l) {
      const std::uint32_t count = static_cast<std::uint32_t>(l * 37 % 101);
      const std::size_t number =
          pipeline.add(count, 5, [l](TextBuffer& text, std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t k = from; k < to; ++k) text.append(itemText(l, k));
          });
      for (std::uint32_t k = 0; k < count; ++k) expected += itemText(l, k);
      EXPECT_TRUE(pipeline.write(number));
    }
    pipeline.close();
  });
  EXPECT_EQ(out.str(), expected);
}

// Takes `room` characters, then fails every write.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::size_t room) : room_(room) {}
  std::string text;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (static_cast<std::size_t>(n) > room_) return 0;
    room_ -= static_cast<std::size_t>(n);
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type) override { return traits_type::eof(); }

 private:
  std::size_t room_;
};

TEST(BlockPipeline, AFailedStreamEndsTheWritingAndTheFormatters) {
  const Lists lists{{5000, 5000}, {"", "", ""}};
  for (unsigned formatters : {0u, 1u, 4u}) {
    FailingBuffer buffer(10000);
    std::ostream out(&buffer);
    BlockPipeline pipeline(out, 2);
    const std::size_t first =
        pipeline.add(5000, 10, [](TextBuffer& text, std::uint32_t from, std::uint32_t to) {
          for (std::uint32_t k = from; k < to; ++k) text.append(itemText(0, k));
        });
    bool written = true;
    onThreads(1 + formatters, [&](unsigned t) {
      if (t > 0) return pipeline.formatAhead();
      written = pipeline.write(first);
      pipeline.close();
    });
    EXPECT_FALSE(written) << formatters;
    // What was written is the start of the list, block by block.
    EXPECT_EQ(expectedText(lists).compare(0, buffer.text.size(), buffer.text), 0) << formatters;
    EXPECT_LE(buffer.text.size(), 10000u);
  }
}

// What a block's format throws, on a formatter or on the writer, reaches
// the caller of the threads, and neither side waits for the other forever.
TEST(BlockPipeline, WhatAFormatThrowsReachesTheCaller) {
  for (unsigned formatters : {0u, 1u, 4u}) {
    for (std::uint32_t failing : {0u, 1u, 37u}) {
      std::ostringstream out;
      BlockPipeline pipeline(out, 3);
      const std::size_t list =
          pipeline.add(50, 1, [failing](TextBuffer& text, std::uint32_t from, std::uint32_t) {
            if (from == failing) throw std::runtime_error("block " + std::to_string(from));
            text.append(itemText(0, from));
          });
      bool written = false;
      try {
        onThreads(1 + formatters, [&](unsigned t) {
          if (t > 0) return pipeline.formatAhead();
          struct Closing {
            BlockPipeline& pipeline;
            ~Closing() { pipeline.close(); }
          } closing{pipeline};
          written = pipeline.write(list);
        });
        ADD_FAILURE() << "nothing thrown, " << formatters << " formatters";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "block " + std::to_string(failing));
      }
      EXPECT_FALSE(written) << formatters << " formatters, block " << failing;
    }
  }
}

}  // namespace
}  // namespace writers
}  // namespace hv
