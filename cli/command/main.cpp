#include "HostAllocator.h"
#include "base/Threads.h"
#include "command/Host.h"

int main(int argc, char** argv) {
  // A million-node tree takes gigabytes; large pages make that memory cheap to get.
  vlm::host::useLargePages();
  // Running out of memory ends the run with a message, not with abort().
  vlm::host::throwWhenMemoryRunsOut();
  // The threads kept for the parallel steps hold no freed memory between them.
  hv::setKeptThreadRelease(vlm::host::releaseThreadMemory);
  return hv::runHost(argc, argv);
}
