#include "Host.h"
#include "HostAllocator.h"

int main(int argc, char** argv) {
  // A million-node tree takes gigabytes; large pages make that memory cheap to get.
  vlm::host::useLargePages();
  return hv::runHost(argc, argv);
}
