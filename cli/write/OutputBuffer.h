#ifndef HALVANE_CLI_OUTPUTBUFFER_H
#define HALVANE_CLI_OUTPUTBUFFER_H

// What the data writers share: the text they build in place, the buffer that
// takes it to the stream in large pieces (a large tree formatted by several
// threads, a block of nodes each), and the pieces every row is made of.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/Cores.h"
#include "layout/Drawing.h"
#include "text/ShortestFloat.h"
#include "velmora/Prefetch.h"
#include "velmora/Vector.h"
#include "write/WorkerThreads.h"

namespace hv {
namespace writers {

/// Output text built in place: a writer asks for room for the most a piece
/// can take, writes through the pointer it gets and commits where it ended.
/// The room is neither zeroed nor checked character by character.
class TextBuffer {
 public:
  /// Room for `more` characters after the text. Amortised O(1).
  char* room(std::size_t more) {
    if (capacity_ - size_ < more) grow(more);
    return data_.get() + size_;
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(const char* text, std::size_t length) {
    std::memcpy(room(length), text, length);
    size_ += length;
  }
  void append(const std::string& text) { append(text.data(), text.size()); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

 private:
  void grow(std::size_t more) {
    std::size_t capacity = std::max(2 * capacity_, size_ + more);
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// Nodes to a thread at a time.
constexpr std::uint32_t BLOCK_NODES = 4096;

/// The most writer threads that the memory left allows, once the layout
/// stage has reckoned it (boundWriterThreads); 0 while there is no bound.
inline std::atomic<unsigned> writerThreadBound{0};

/// Lets the writers start at most `most` threads (at least 1) from now on.
inline void boundWriterThreads(unsigned most) {
  writerThreadBound.store(std::max(most, 1u), std::memory_order_relaxed);
}

/// The threads that format a tree of more than 4 · BLOCK_NODES nodes: half
/// the cores this process may use, at most 8 (measured on 15 cores, 8
/// threads write CSV, JSON and TSV about half as fast again as 4), and no
/// more than the memory left allows.
inline unsigned writerThreads() {
  const unsigned threads = std::clamp((usableCores() + 1) / 2, 1u, 8u);
  const unsigned bound = writerThreadBound.load(std::memory_order_relaxed);
  return bound > 0 ? std::min(threads, bound) : threads;
}

/// Every writer's output: the text it appends goes to the stream in pieces
/// of about a megabyte, and writeNodes formats the nodes on several threads
/// when there are many.
class OutputBuffer {
 public:
  static constexpr std::size_t CHUNK = 1 << 20;

  explicit OutputBuffer(std::ostream& out) : out_(out) { text.room(2 * CHUNK); }

  /// Hands the text to the stream once it is a chunk long.
  void maybeFlush() {
    if (text.size() >= CHUNK) flush();
  }
  bool flush() {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
    return static_cast<bool>(out_);
  }
  /// Flushes the text and the stream; false with "write error" when either
  /// fails.
  bool finish(std::string& error) {
    if (!flush() || !out_.flush()) {
      error = "write error";
      return false;
    }
    return true;
  }

  /// Writes nodes 0 to n - 1, each through a writer that `make()` returns
  /// (a callable appending node k to a TextBuffer, with any scratch state of
  /// its own). A large tree is formatted by several threads at once, a block
  /// of nodes each, while the blocks done so far go to the stream in order.
  /// `progress`, when given, learns how many nodes are written. False when
  /// the stream failed.
  template <typename MakeWriter>
  bool writeNodes(std::uint32_t n, MakeWriter make, std::atomic<std::uint64_t>* progress);

  TextBuffer text;

 private:
  std::ostream& out_;
};

template <typename MakeWriter>
bool OutputBuffer::writeNodes(std::uint32_t n, MakeWriter make,
                              std::atomic<std::uint64_t>* progress) {
  // The writer threads, and this thread as one more where a core is left
  // for it: it formats its share of the blocks between writing them.
  const unsigned workers = n > 4 * BLOCK_NODES ? writerThreads() : 0;
  const bool helps = workers > 0 && usableCores() > workers;
  const unsigned formatters = workers + (helps ? 1 : 0);
  if (formatters <= 1) {
    auto write = make();
    for (std::uint32_t k = 0; k < n; ++k) {
      write(text, k);
      maybeFlush();
      if (progress != nullptr && (k & 4095) == 0) progress->store(k, std::memory_order_relaxed);
    }
    return true;
  }
  if (!flush()) return false;
  using Writer = decltype(make());
  std::vector<Writer> writers;
  for (unsigned t = 0; t < formatters; ++t) writers.push_back(make());
  // Block b is formatted by formatter b % formatters into room b % rooms,
  // once the block that held the room before it is written; each thread
  // keeps to its blocks from start to end, so no thread is started twice.
  const std::uint32_t blocks = (n + BLOCK_NODES - 1) / BLOCK_NODES;
  const std::uint32_t rooms = 2 * formatters;
  // Each room on cache lines of its own: a formatter moves the end of its
  // text at every node, which would otherwise take the line from under the
  // thread filling the room beside it.
  struct alignas(64) Room {
    TextBuffer text;
  };
  std::vector<Room> room(rooms);
  std::vector<std::uint8_t> ready(rooms, 0);
  std::uint32_t written = 0;  // the blocks written, in order
  bool stop = false;          // the stream failed, or a thread threw
  std::mutex mutex;
  std::condition_variable changed;
  auto format = [&](unsigned t, std::uint32_t b) {
    TextBuffer& piece = room[b % rooms].text;
    piece.clear();
    const std::uint32_t from = b * BLOCK_NODES, to = std::min(n, from + BLOCK_NODES);
    for (std::uint32_t k = from; k < to; ++k) writers[t](piece, k);
  };
  // A formatter whose thread could not be started leaves its blocks to this
  // thread (WorkerThreads then runs the part here, at once).
  const std::thread::id here = std::this_thread::get_id();
  std::vector<std::uint8_t> absent(formatters, 0);
  auto work = [&](unsigned t) {
    if (std::this_thread::get_id() == here) {
      absent[t] = 1;
      return;
    }
    try {
      for (std::uint32_t b = t; b < blocks; b += formatters) {
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return stop || b < written + rooms; });
          if (stop) return;
        }
        format(t, b);
        std::lock_guard<std::mutex> lock(mutex);
        ready[b % rooms] = 1;
        changed.notify_all();
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
      }
      throw;
    }
  };
  // Declared after what its threads use, so that it waits for them before
  // those go; told to stop first, should this thread leave by an exception.
  WorkerThreads running;
  struct Stopper {
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& stop;
    ~Stopper() {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      changed.notify_all();
    }
  };
  running.reserve(workers);
  for (unsigned t = 0; t < workers; ++t) running.start([&work, t] { work(t); });
  bool good = true;
  {
    Stopper stopper{mutex, changed, stop};
    for (std::uint32_t b = 0; b < blocks && good; ++b) {
      const unsigned t = b % formatters;
      const bool mine = t == workers || absent[t];
      if (mine) {
        format(t, b);
      } else {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || ready[b % rooms] != 0; });
        if (!ready[b % rooms]) break;  // a thread threw
      }
      const TextBuffer& piece = room[b % rooms].text;
      out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      good = static_cast<bool>(out_);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ready[b % rooms] = 0;
        written = b + 1;
        changed.notify_all();
      }
      if (progress != nullptr) {
        progress->store(std::min<std::uint64_t>(n, std::uint64_t(written) * BLOCK_NODES),
                        std::memory_order_relaxed);
      }
    }
  }
  running.join();  // throws again what a thread threw
  return good;
}

/// Lists of items that one thread, the writer, writes to a stream in the
/// order they were added, while other threads format their blocks of items
/// ahead of it: block after block, each into a room that the writer frees
/// once it has written the block. A block's text comes of its items alone,
/// so the text written is the same whichever threads format which blocks,
/// and whether any do. At most `rooms` blocks stand formatted and unwritten
/// at a time.
class BlockPipeline {
 public:
  /// Appends the text of items [from, to) of a list.
  using FormatBlock = std::function<void(TextBuffer&, std::uint32_t, std::uint32_t)>;

  BlockPipeline(std::ostream& out, std::size_t rooms);

  /// The writer: adds a list of `count` items, in blocks of `perBlock`, to be
  /// written after the lists added before it. Formatters may start on it at
  /// once. Returns its number, for write().
  std::size_t add(std::uint32_t count, std::uint32_t perBlock, FormatBlock format);
  /// The writer: writes the text of list `number`, the first added and not
  /// yet written, formatting here each block that no formatter has taken, and
  /// blocks further on while it would wait.
  /// False once the stream has failed, or a formatter has.
  bool write(std::size_t number);
  /// The writer: writes `text`; false once the stream has failed.
  bool write(std::string_view text);
  /// The writer: nothing more is added; the formatters return. Also when the
  /// writer leaves by an exception.
  void close();

  /// A formatter: formats the next block not taken as soon as there is a
  /// room for it, until close(). What a block's format throws closes the
  /// pipeline and is thrown again.
  void formatAhead();

 private:
  struct List {
    FormatBlock format;
    std::uint32_t count, perBlock;
    std::uint64_t firstBlock, blocks;
  };
  // Each room on cache lines of its own: a formatter moves the end of its
  // text at every item.
  struct alignas(64) Room {
    TextBuffer text;
    bool ready = false;
  };
  /// The list of the next block not taken, which is taken. Under the lock.
  const List& take(std::uint64_t block);
  void format(const List& list, std::uint64_t block);

  std::ostream& out_;
  std::deque<List> lists_;
  std::vector<Room> rooms_;
  std::uint64_t added_ = 0;    // the blocks of the lists added
  std::uint64_t taken_ = 0;    // the blocks taken by a formatter or the writer
  std::uint64_t written_ = 0;  // the blocks written
  std::size_t takenList_ = 0;  // the list of the block taken last
  // A formatter waiting for a block to take, woken alone: waking them all
  // at every block written keeps the writer from the lock.
  struct Sleeper {
    std::condition_variable wake;
    bool called = false;
  };
  /// Wakes the formatters waiting, or the one waiting longest when `one`.
  /// Under the lock; returns the one to notify once it is let go.
  Sleeper* call(bool one);

  /// The formatters that keep ahead of the writer without its help: each
  /// formats names at about half the speed it writes them.
  static constexpr std::size_t FORMATTERS_AHEAD = 3;
  std::deque<Sleeper> sleepers_;  // one a formatter, as long as the pipeline
  std::vector<Sleeper*> asleep_;  // those waiting for a block, longest first
  bool writerWaiting_ = false;
  bool closed_ = false;
  std::mutex mutex_;
  std::condition_variable blockDone_;
};

inline BlockPipeline::BlockPipeline(std::ostream& out, std::size_t rooms)
    : out_(out), rooms_(std::max<std::size_t>(rooms, 1)) {}

inline std::size_t BlockPipeline::add(std::uint32_t count, std::uint32_t perBlock,
                                      FormatBlock format) {
  perBlock = std::max(perBlock, 1u);
  const std::uint64_t blocks = (std::uint64_t(count) + perBlock - 1) / perBlock;
  std::lock_guard<std::mutex> lock(mutex_);
  lists_.push_back(List{std::move(format), count, perBlock, added_, blocks});
  added_ += blocks;
  call(false);
  return lists_.size() - 1;
}

inline BlockPipeline::Sleeper* BlockPipeline::call(bool one) {
  if (asleep_.empty()) return nullptr;
  if (one) {
    Sleeper* first = asleep_.front();
    asleep_.erase(asleep_.begin());
    first->called = true;
    return first;
  }
  for (Sleeper* sleeper : asleep_) {
    sleeper->called = true;
    sleeper->wake.notify_all();
  }
  asleep_.clear();
  return nullptr;
}

inline const BlockPipeline::List& BlockPipeline::take(std::uint64_t block) {
  taken_ = block + 1;
  while (block >= lists_[takenList_].firstBlock + lists_[takenList_].blocks) ++takenList_;
  return lists_[takenList_];
}

inline void BlockPipeline::format(const List& list, std::uint64_t block) {
  TextBuffer& text = rooms_[block % rooms_.size()].text;
  text.clear();
  const std::uint64_t from = (block - list.firstBlock) * list.perBlock;
  const std::uint64_t to = std::min<std::uint64_t>(list.count, from + list.perBlock);
  list.format(text, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
}

inline void BlockPipeline::formatAhead() {
  std::unique_lock<std::mutex> lock(mutex_);
  sleepers_.emplace_back();
  Sleeper& me = sleepers_.back();
  try {
    for (;;) {
      while (!closed_ && !(taken_ < added_ && taken_ < written_ + rooms_.size())) {
        me.called = false;
        asleep_.push_back(&me);
        while (!me.called) me.wake.wait(lock);
      }
      if (closed_) return;
      const std::uint64_t block = taken_;
      const List& list = take(block);
      lock.unlock();
      format(list, block);
      lock.lock();
      rooms_[block % rooms_.size()].ready = true;
      if (writerWaiting_) blockDone_.notify_all();
    }
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    closed_ = true;
    call(false);
    blockDone_.notify_all();
    throw;
  }
}

inline bool BlockPipeline::write(std::size_t number) {
  const List& list = lists_[number];
  for (std::uint64_t block = list.firstBlock; block < list.firstBlock + list.blocks; ++block) {
    Room& room = rooms_[block % rooms_.size()];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!room.ready) {
        if (closed_) return false;
        // Rather than wait, this thread formats the block when no formatter
        // has come to it, else, where there are too few formatters to keep
        // ahead of it, one further on that none has taken.
        const bool few = sleepers_.size() < FORMATTERS_AHEAD;
        if (taken_ == block || (few && taken_ < added_ && taken_ < written_ + rooms_.size())) {
          const std::uint64_t next = taken_;
          const List& of = take(next);
          lock.unlock();
          format(of, next);
          lock.lock();
          rooms_[next % rooms_.size()].ready = true;
          continue;
        }
        writerWaiting_ = true;
        blockDone_.wait(lock);
        writerWaiting_ = false;
      }
    }
    out_.write(room.text.data(), static_cast<std::streamsize>(room.text.size()));
    const bool good = static_cast<bool>(out_);
    std::unique_lock<std::mutex> lock(mutex_);
    room.ready = false;
    written_ = block + 1;
    if (!good) {
      closed_ = true;
      call(false);
      return false;
    }
    // One more block may be taken now: one formatter is enough, woken once
    // the lock is let go (the sleepers last as long as the pipeline).
    if (Sleeper* next = call(true)) {
      lock.unlock();
      next->wake.notify_all();
    }
  }
  return true;
}

inline bool BlockPipeline::write(std::string_view text) {
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out_);
}

inline void BlockPipeline::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  call(false);
  blockDone_.notify_all();
}

/// Calls f(c) for every c below `count`, on several threads when there are
/// many; f must not depend on which thread runs it or when.
template <typename F>
void forEachChunk(std::size_t count, unsigned threads, F f) {
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  if (threads <= 1) {
    for (std::size_t c = 0; c < count; ++c) f(c);
    return;
  }
  std::atomic<std::size_t> next{0};
  WorkerThreads workers;
  // After a failure the chunks left are not started.
  auto work = [&] {
    for (std::size_t c;
         !workers.failed() && (c = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      f(c);
  };
  workers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) workers.start(work);
  workers.run(work);
  workers.join();
}

/// Asks for the cache lines of [begin, end).
template <typename T>
void prefetchBytes(const T* begin, const T* end) {
  const char* first = reinterpret_cast<const char*>(begin);
  const char* last = reinterpret_cast<const char*>(end);
  if (first == last) return;
  for (const char* p = first; p < last; p += 64) vlm::detail::prefetchLine(p);
  vlm::detail::prefetchLine(last - 1);
}

/// Whether the drawing has every view property and node list a writer
/// reads; false with the reason in `error` when not.
bool complete(const Drawing& d, std::string& error);

/// Copies a literal without its terminating zero.
template <std::size_t N>
char* put(char* o, const char (&text)[N]) {
  std::memcpy(o, text, N - 1);
  return o + N - 1;
}

inline char* put(char* o, std::string_view text) {
  std::memcpy(o, text.data(), text.size());
  return o + text.size();
}

/// The most characters of a number as the writers set it.
constexpr std::size_t NUMBER_CHARS = 26;

inline char* putNumber(char* o, std::uint32_t v) {
  return std::to_chars(o, o + 12, v).ptr;
}

inline char* putNumber(char* o, int v) {
  return std::to_chars(o, o + 12, v).ptr;
}

/// The shortest text of a double, "null" when it is not finite (JSON).
inline char* putShortest(char* o, double v) {
  if (!std::isfinite(v)) return put(o, "null");
  return std::to_chars(o, o + NUMBER_CHARS, v).ptr;
}

/// The shortest text of a float, "null" when it is not finite, the common
/// zero on a fast path.
inline char* putFloat(char* o, float v) {
  if (v == 0 && !std::signbit(v)) {
    *o = '0';
    return o + 1;
  }
  if (!std::isfinite(v)) return put(o, "null");
  return writeShortest(o, v);
}

}  // namespace writers
}  // namespace hv

#endif  // HALVANE_CLI_OUTPUTBUFFER_H
