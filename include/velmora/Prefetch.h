#ifndef VELMORA_PREFETCH_H
#define VELMORA_PREFETCH_H

namespace vlm {
namespace detail {

/// Asks the processor to bring the cache line at p in, for a read or write
/// soon after; changes nothing. Written as an instruction of its own because
/// GCC 12 drops some __builtin_prefetch calls (one of an address read through
/// a std::deque under a condition, for one).
inline void prefetchLine(const void* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __asm__ volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

}  // namespace detail
}  // namespace vlm

#endif  // VELMORA_PREFETCH_H
