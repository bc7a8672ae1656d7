#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velbrook::web {

// A fixed set of threads running posted tasks in order of arrival. Request handlers run here
// so that blocking work (the database) never holds up network I/O. The queue of waiting tasks
// is bounded, so stuck workers cannot make it grow without end.
class WorkerPool {
 public:
  WorkerPool(std::size_t threads, std::size_t queueLimit);
  // Stops: running tasks finish, tasks still queued are dropped.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the task; false, and the task is dropped, when `queueLimit` tasks already wait.
  [[nodiscard]] bool post(std::function<void()> task);

 private:
  void work();

  std::size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velbrook::web
