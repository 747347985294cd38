#ifndef HALVANE_CLI_BASE_PAGES_H
#define HALVANE_CLI_BASE_PAGES_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace hv {

namespace detail {

/// The whole pages of 4 KiB inside [begin, begin + bytes): where they start
/// and how many bytes they cover (0 when none).
inline std::size_t wholePages(void* begin, std::size_t bytes, char*& first) {
  constexpr std::size_t PAGE = 4096;
  first = static_cast<char*>(begin);
  const std::size_t skip = (PAGE - reinterpret_cast<std::uintptr_t>(first) % PAGE) % PAGE;
  if (bytes <= skip) return 0;
  first += skip;
  return (bytes - skip) & ~(PAGE - 1);
}

}  // namespace detail

/// Asks for the memory of a large buffer not yet written in pages of 2 MiB,
/// where the system has them: filling it a small page at a time spends
/// more time in the kernel than the filling takes. Buffers under 4 MiB are
/// left as they are.
inline void askForHugePages(void* buffer, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  char* first = nullptr;
  const std::size_t length =
      bytes < (std::size_t{4} << 20) ? 0 : detail::wholePages(buffer, bytes, first);
  if (length > 0) static_cast<void>(::madvise(first, length, MADV_HUGEPAGE));
#else
  static_cast<void>(buffer);
  static_cast<void>(bytes);
#endif
}

/// Has the whole pages in [begin, begin + bytes), memory that holds nothing
/// yet, made at once, as writing to them would make them: a thread that
/// does so takes the kernel's zeroing of them off the thread that will
/// fill them. Where the system cannot, nothing is done.
inline void preparePages(void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  char* first = nullptr;
  const std::size_t length = detail::wholePages(begin, bytes, first);
  if (length > 0) static_cast<void>(::madvise(first, length, MADV_POPULATE_WRITE));
#else
  static_cast<void>(begin);
  static_cast<void>(bytes);
#endif
}

/// A vector's allocator that leaves its new elements' values unset (a
/// value given is set), so that the pages a big vector grows into are
/// first touched, and zeroed by the kernel, on the threads that write them.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  explicit UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

}  // namespace hv

#endif  // HALVANE_CLI_BASE_PAGES_H
