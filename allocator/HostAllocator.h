#ifndef VELMORA_HOSTALLOCATOR_H
#define VELMORA_HOSTALLOCATOR_H

#include <string>

/// How a host process (the command, the benchmarks) gets its memory.
///
/// A layout of a million nodes allocates about 1.5 GB in small pieces. With
/// the C library's allocator the system hands that out in 4 KiB pages, one
/// fault each, and on some machines (virtual ones above all) a fault costs
/// microseconds: more than the layout itself. Hosts built with mimalloc take
/// their memory in 2 MiB pages instead, where the system allows it. A library
/// never makes this choice; the program that links this one does.
namespace vlm {
namespace host {

/// Asks for memory in large pages from here on. True when the host's
/// allocator does so; false (and nothing changes) with the C library's.
/// Call it first thing in main().
bool useLargePages();

/// Makes every failed `new` throw std::bad_alloc, whatever allocator the
/// process has: mimalloc's own operator new, which the program takes in place
/// of the C++ library's, would otherwise end the process with abort() when
/// memory runs out. Call it first thing in main().
void throwWhenMemoryRunsOut();

/// Gives memory that is free again back to the system, so that what comes
/// next starts from fresh memory as a new process would.
void releaseFreeMemory();

/// Gives back what the allocator holds for the calling thread that is free
/// again, freed there or on other threads, as happens when a thread ends:
/// for a thread kept waiting for more work.
void releaseThreadMemory();

/// The allocator in use, for reports: "mimalloc 2.0.9" or "C library".
std::string allocatorName();

}  // namespace host
}  // namespace vlm

#endif  // VELMORA_HOSTALLOCATOR_H
