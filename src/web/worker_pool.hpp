#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velbrook::web {

// A fixed set of threads running posted tasks in order of arrival. Request handlers run here
// so that blocking work (the database) never holds up network I/O. The queue of waiting tasks
// is bounded, so stuck workers cannot make it grow without end.
//
// A task goes straight to the worker that became idle last: under light load the same few
// threads do all the work, with their caches warm and their memory in few allocator arenas
// (sixteen workers taking turns each kept a product list's worth of freed memory).
class WorkerPool {
 public:
  WorkerPool(std::size_t threads, std::size_t queueLimit);
  // Stops: running tasks finish, tasks not yet started are dropped.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Hands the task to an idle worker or queues it; false, and the task is dropped, when no
  // worker is idle and `queueLimit` tasks already wait.
  [[nodiscard]] bool post(std::function<void()> task);

  // Tasks waiting for a worker now, and tasks refused because the queue was full so far.
  struct Stats {
    std::size_t queued = 0;
    std::uint64_t refused = 0;
  };
  Stats stats();

 private:
  // Where a worker waits for work. Owned by the pool, so a poster may wake the worker after
  // letting go of the lock: the woken worker then does not find the lock still held.
  struct Idle {
    std::condition_variable wake;
    std::function<void()> task;
  };

  void work(Idle& self);

  std::size_t queueLimit_;
  std::atomic<std::uint64_t> refused_{0};
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::unique_ptr<Idle>> slots_;  // one per worker
  std::vector<Idle*> idle_;                   // the worker that became idle last is at the back
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velbrook::web
