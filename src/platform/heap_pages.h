// The heap of a short program in large pages. A conversion touches a few megabytes of fresh
// memory (the event grid, the patterns), and on a virtual machine each first touch of a 4 KiB
// page costs microseconds; where the kernel gives transparent huge pages to memory that asks
// for them, one first touch brings 2 MiB.
#pragma once

#include <cstddef>

// Grows the heap by `bytes` of address space now, keeps it (a free never gives the top of the
// heap back below that), and asks for huge pages over it. Pages still come only as they are
// touched; where huge pages are not offered nothing changes but the heap's growth steps.
void preferLargeHeapPages(std::size_t bytes);
