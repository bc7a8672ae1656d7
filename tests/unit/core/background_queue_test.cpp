#include "core/background_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velbrook::core {
namespace {

// Jobs run in the order posted, off the posting thread, and drain() returns only once the last
// of them, still running when it was called, has finished; a job that throws stops nothing.
TEST(BackgroundQueue, RunsJobsInOrderAndDrainWaitsForTheRunningOne) {
  BackgroundQueue queue;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<int> ran;
  std::atomic<bool> started = false;
  const std::thread::id poster = std::this_thread::get_id();
  std::thread::id runner;
  queue.post([&] {
    runner = std::this_thread::get_id();
    started = true;
    released.wait();
    ran.push_back(1);
  });
  queue.post([] { throw std::runtime_error("refused"); });
  queue.post([&] { ran.push_back(2); });
  while (!started)
    std::this_thread::yield();

  auto drained = std::async(std::launch::async, [&] { queue.drain(); });
  EXPECT_EQ(drained.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  drained.get();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_NE(runner, poster);
}

TEST(BackgroundQueue, DestructionRunsWhatIsStillQueued) {
  std::atomic<int> ran = 0;
  {
    BackgroundQueue queue;
    for (int i = 0; i < 100; ++i)
      queue.post([&] { ++ran; });
  }
  EXPECT_EQ(ran, 100);
}

}  // namespace
}  // namespace velbrook::core
