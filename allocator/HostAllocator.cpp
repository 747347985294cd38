#include "HostAllocator.h"

#if defined(VELMORA_WITH_MIMALLOC)
#include <mimalloc.h>
#else
#include <malloc.h>
#endif

namespace vlm {
namespace host {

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

std::string allocatorName() {
  return "C library";
}

#endif

}  // namespace host
}  // namespace vlm
