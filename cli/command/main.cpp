#include "HostAllocator.h"
#include "command/Host.h"

int main(int argc, char** argv) {
  // A million-node tree takes gigabytes; large pages make that memory cheap to get.
  vlm::host::useLargePages();
  // Running out of memory ends the run with a message, not with abort().
  vlm::host::throwWhenMemoryRunsOut();
  return hv::runHost(argc, argv);
}
