/*
 * Runs posted jobs one at a time on a single thread, holding the mutex to touch the queue and
 * flags but not while a job works.
 */
#include "core/background_queue.hpp"

#include <exception>
#include <string>
#include <utility>

#include "core/log.hpp"

namespace velbrook::core {

// The thread may start at once; thread_ is declared last, so the members run() uses already exist.
BackgroundQueue::BackgroundQueue() : thread_([this] { run(); }) {}

BackgroundQueue::~BackgroundQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundQueue::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

// A job must not call this: running_ stays true until that job returns.
void BackgroundQueue::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void BackgroundQueue::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Set before unlocking, so drain cannot mistake an emptied queue for finished work.
    running_ = true;
    lock.unlock();
    try {
      job();
    } catch (const std::exception& error) {
      logLine(std::string("background job failed: ") + error.what());
    }
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace velbrook::core
