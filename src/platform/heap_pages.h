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

// Grows the heap (arena) of the calling thread, one of several that each convert, by `bytes` in
// one step, and keeps it. Grown as a conversion asks, a thread's heap grows a few pages at a
// time, and every step takes the process's memory-map lock for writing: many threads growing at
// once spin on it and hold up each other's page faults. (No huge pages here: a thread touches
// little of its heap, and 2 MiB pages would only add memory.)
void growThreadHeap(std::size_t bytes);
