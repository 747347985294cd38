#include "HostAllocator.h"

#include <new>

#if defined(VELMORA_WITH_MIMALLOC)
#include <mimalloc.h>
#else
#include <malloc.h>
#endif

namespace vlm {
namespace host {

namespace {

// Called by operator new, of the C++ library or of mimalloc, when an
// allocation fails; a handler that returns would be asked again.
[[noreturn]] void memoryRanOut() {
  throw std::bad_alloc();
}

}  // namespace

void throwWhenMemoryRunsOut() {
  std::set_new_handler(memoryRanOut);
}

#if defined(VELMORA_WITH_MIMALLOC)

bool useLargePages() {
  // Where no huge pages are reserved, mimalloc asks the system to back its
  // segments with transparent ones.
  mi_option_enable(mi_option_large_os_pages);
  return true;
}

void releaseFreeMemory() {
  mi_collect(true);
}

void releaseThreadMemory() {
  mi_collect(false);
}

std::string allocatorName() {
  const int v = mi_version();
  return "mimalloc " + std::to_string(v / 100) + "." + std::to_string(v / 10 % 10) + "." +
         std::to_string(v % 10);
}

#else

bool useLargePages() {
  return false;
}

void releaseFreeMemory() {
  malloc_trim(0);
}

void releaseThreadMemory() {
  // The C library's arenas serve the next thread as they are.
}

std::string allocatorName() {
  return "C library";
}

#endif

}  // namespace host
}  // namespace vlm

#if defined(VELMORA_WITH_MIMALLOC)

// The throwing forms of operator new, in the program itself so that they take
// the place of mimalloc's: when memory runs out, mimalloc's own forms may miss
// the program's new handler and call abort(). These ask mimalloc for the
// memory, call the new handler while there is one, and throw std::bad_alloc
// when there is none; mimalloc's operator delete frees what they return.
namespace {

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  for (;;) {
    void* p = alignment == 0 ? mi_malloc(size) : mi_malloc_aligned(size, alignment);
    if (p != nullptr) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return allocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
  return allocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}

#endif
