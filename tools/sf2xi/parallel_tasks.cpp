/*
 * Worker threads, the calling thread among them, draw indices from one shared atomic counter until
 * it reaches count, and an exception waits in its own index's slot until every thread has joined.
 */
#include "parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

int processorCount() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

void runTasks(std::size_t count, int jobs, const std::function<void(std::size_t, int)>& task) {
  std::vector<std::exception_ptr> errors(count);
  std::atomic<std::size_t> next{0};
  auto work = [&](int worker) {
    for (std::size_t i; (i = next++) < count;) {
      try {
        task(i, worker);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  // Three tasks with jobs 8 give 3 threads; no tasks give 1, whose loop ends at once.
  auto threads = static_cast<int>(std::clamp<std::size_t>(count, 1, std::max(jobs, 1)));
  std::vector<std::thread> pool;
  for (int w = 1; w < threads; w++) pool.emplace_back(work, w);
  work(0);
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}
