#include "Host.h"

int main(int argc, char** argv) {
  return hv::runHost(argc, argv);
}
