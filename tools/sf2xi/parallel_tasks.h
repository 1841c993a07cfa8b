// Runs independent tasks on several threads: the programs of a set are built side by side.
#pragma once

#include <cstddef>
#include <functional>

// One job per processor (at least one).
int processorCount();

// Calls task(index, worker) once for every index below count, on up to `jobs` threads
// (worker is the thread's number, below jobs, for state a thread keeps of its own). Tasks are
// handed out in index order as threads come free. Returns when all are done; where tasks threw,
// the exception of the lowest index is thrown again, so that a failure is the same for any
// number of jobs.
void runTasks(std::size_t count, int jobs, const std::function<void(std::size_t, int)>& task);
