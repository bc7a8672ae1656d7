#include "web/worker_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <vector>

namespace velbrook::web {
namespace {

// Tasks posted one after another, each once the one before has run, go to the worker that
// became idle last: mostly the one that ran the task before, and only a worker held up on its
// way back (by the scheduler, on a busy machine) lets the next one in the idle stack take a
// turn. Taking turns among all eight would give any three of them three eighths.
TEST(WorkerPool, SequentialTasksStayOnTheMostRecentlyIdleWorkers) {
  WorkerPool pool(8, 16);
  // First every worker is up and has been busy once, so none joins the idle ones later on.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started = 0;
  for (int i = 0; i < 8; ++i) {
    // Each task holds the shared state itself: a worker slow to return from wait() may still
    // touch it after this test body has ended.
    ASSERT_TRUE(pool.post([&started, released] {
      ++started;
      released.wait();
    }));
  }
  while (started < 8)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  release.set_value();

  constexpr int kTasks = 200;
  std::map<std::thread::id, int> tasksOf;
  for (int i = 0; i < kTasks; ++i) {
    std::promise<std::thread::id> ran;
    ASSERT_TRUE(pool.post([&ran] { ran.set_value(std::this_thread::get_id()); }));
    ++tasksOf[ran.get_future().get()];
  }
  std::vector<int> counts;
  for (const auto& [thread, count] : tasksOf)
    counts.push_back(count);
  std::sort(counts.rbegin(), counts.rend());
  counts.resize(3);
  EXPECT_GE(counts[0] + counts[1] + counts[2], kTasks * 3 / 4)
      << tasksOf.size() << " workers took turns";
}

// With every worker busy, tasks queue up to the limit and the next is refused; once the
// workers are free, every accepted task runs.
TEST(WorkerPool, QueuesUpToTheLimitBehindBusyWorkers) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started = 0;
  std::atomic<int> ran = 0;
  {
    WorkerPool pool(2, 3);
    auto blocker = [&] {
      ++started;
      released.wait();
      ++ran;
    };
    ASSERT_TRUE(pool.post(blocker));
    ASSERT_TRUE(pool.post(blocker));
    while (started < 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(pool.post([&] { ++ran; })) << "queued task " << i;
    EXPECT_FALSE(pool.post([&] { ++ran; }));
    release.set_value();
    while (ran < 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ran, 5);
}

}  // namespace
}  // namespace velbrook::web
