#include "platform/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void preferLargeHeapPages(std::size_t bytes) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  // Blocks up to `bytes` come from the heap (not from mappings of their own), and a free keeps
  // twice that at the heap's top. (malloc takes at most 32 MiB as its mapping threshold.)
  if (bytes > (31u << 20)) bytes = 31u << 20;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes + 4096));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
  auto start = reinterpret_cast<uintptr_t>(sbrk(0));
  void* volatile block = std::malloc(bytes);  // volatile: the pair must not be optimised away
  std::free(block);
  auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
}

// A block below the mapping threshold comes from the thread's own arena; freed, it stays its
// top, ready for later blocks. Even where a free gives pages back, malloc keeps them writable
// (unless memory overcommit is turned off), so only growth past this mark takes the lock again.
void growThreadHeap(std::size_t bytes) {
  void* volatile block = std::malloc(bytes);  // volatile: the pair must not be optimised away
  std::free(block);
}
