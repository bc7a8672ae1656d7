#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velbrook::core {

// Work done after a request has been answered (mail, for one): one thread runs posted jobs in
// the order they came. Destruction runs what is still queued, then joins.
class BackgroundQueue {
 public:
  BackgroundQueue();
  ~BackgroundQueue();
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  void post(std::function<void()> job);

  // Returns once every job posted before the call has run.
  void drain();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job taken from the queue is still running
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velbrook::core
