/*
 * Under mutex_, a task takes one of two ways to a worker: post() puts it in the slot of a parked
 * worker, or appends it to tasks_ when none is parked. A worker parks only once tasks_ is empty,
 * so parked workers and queued tasks never exist together.
 */
#include "web/worker_pool.hpp"

namespace velbrook::web {

WorkerPool::WorkerPool(std::size_t threads, std::size_t queueLimit) : queueLimit_(queueLimit) {
  slots_.reserve(threads);
  idle_.reserve(threads);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    Idle& slot = *slots_.emplace_back(std::make_unique<Idle>());
    threads_.emplace_back([this, &slot] { work(slot); });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Only parked workers need waking; a busy one sees stopping_ when its task returns.
    for (Idle* idle : idle_)
      idle->wake.notify_one();
  }
  for (std::thread& thread : threads_)
    thread.join();
}

bool WorkerPool::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  if (!idle_.empty()) {
    Idle* idle = idle_.back();
    // Taken off the list under the lock, so no second post() can overwrite this slot's task.
    idle_.pop_back();
    idle->task = std::move(task);
    lock.unlock();
    idle->wake.notify_one();
    return true;
  }
  if (tasks_.size() >= queueLimit_) {
    refused_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  tasks_.push_back(std::move(task));
  return true;
}

WorkerPool::Stats WorkerPool::stats() {
  std::lock_guard lock(mutex_);
  return {tasks_.size(), refused_.load(std::memory_order_relaxed)};
}

void WorkerPool::work(Idle& self) {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    std::function<void()> task;
    if (!tasks_.empty()) {
      task = std::move(tasks_.front());
      tasks_.pop_front();
    } else {
      idle_.push_back(&self);
      // The predicate ignores spurious wakes and catches a task stored before the wait resumes.
      self.wake.wait(lock, [&] { return self.task || stopping_; });
      if (stopping_) return;
      task = std::move(self.task);
      self.task = nullptr;
    }
    // Tasks run unlocked, so others can post and work meanwhile.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace velbrook::web
