// The server's bounds and its orderly stop, on an engine in this process.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/http_client.hpp"
#include "support/scoped_env.hpp"
#include "web/engine.hpp"

namespace velbrook::web {
namespace {

using namespace std::chrono_literals;
using test::HttpClient;
using test::HttpRequest;
using test::HttpResponse;
using test::ScopedEnv;

// A handler that holds its worker until the test opens the gate.
class Gate {
 public:
  // The handler signals its entry before it blocks, so waitEntered returns only once a worker is
  // really held. It captures this, so the Gate must outlive the engine that runs it.
  Handler handler() {
    return [this](Context& ctx) {
      entered_.release();
      opened_.wait();
      ctx.respond(200, "text/plain", "through");
    };
  }
  // Waits until one more request is inside the handler.
  bool waitEntered() { return entered_.try_acquire_for(5s); }
  // May be called only once, because a promise throws when it is set a second time.
  void open() { promise_.set_value(); }

 private:
  std::counting_semaphore<64> entered_{0};
  std::promise<void> promise_;
  // Shared, so that several held requests can wait for the same opening; once it is open, later
  // ones pass straight through.
  std::shared_future<void> opened_ = promise_.get_future().share();
};

class LimitsTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, which is returned. Tests that change a limit create
  // their ScopedEnv before calling this.
  std::uint16_t start() {
    engine.GET("/hello", [](Context& ctx) { ctx.respond(200, "text/plain", "hello"); });
    engine.GET("/gate", gate.handler());
    auto bound = engine.start("127.0.0.1:0");
    if (!bound) throw std::runtime_error(bound.error().message);
    return *bound;
  }

  // Opens the gate if the test has not, so that no handler is still waiting on it while the engine
  // stops.
  void TearDown() override {
    if (!opened_) gate.open();
    engine.stop();
  }

  // Records the opening so that TearDown does not set the promise again. Tests must use this and
  // not gate.open().
  void openGate() {
    opened_ = true;
    gate.open();
  }

  // Declared before the engine, so it is destroyed after the engine whose handler points to it.
  Gate gate;
  bool opened_ = false;
  Engine engine;
};

TEST_F(LimitsTest, AFullQueueAnswers503AtOnce) {
  ScopedEnv workers("VELBROOK_WORKERS", "1");
  ScopedEnv queue("HTTP_QUEUE_LIMIT", "1");
  std::uint16_t port = start();

  auto first = std::async(std::launch::async, [&] {
    return test::httpRequest(port, {"GET", "/gate", {}, {}});
  });
  // Without this wait the second request could reach the worker first and be answered at once.
  ASSERT_TRUE(gate.waitEntered());
  // The one worker is held: the next request waits in the queue, the one after is refused.
  auto second = std::async(std::launch::async, [&] {
    return test::httpRequest(port, {"GET", "/hello", {}, {}});
  });
  // No answer within 300 ms shows that this request is queued; a refusal would have come back
  // immediately.
  ASSERT_EQ(second.wait_for(300ms), std::future_status::timeout);
  HttpClient third(port);
  HttpResponse busy = third.get("/hello");
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.body, R"({"error":"server is busy"})");
  EXPECT_EQ(busy.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(busy.header("Retry-After"), "1");

  openGate();
  EXPECT_EQ(first.get().body, "through");
  EXPECT_EQ(second.get().body, "hello");
  // The refused client's connection stays usable.
  EXPECT_EQ(third.get("/hello").body, "hello");
}

TEST_F(LimitsTest, AnIdleKeepAliveConnectionIsClosedAfterTheIdleLimit) {
  ScopedEnv idle("HTTP_IDLE_TIMEOUT_SECONDS", "1");
  std::uint16_t port = start();
  HttpClient client(port);
  EXPECT_EQ(client.get("/hello").body, "hello");
  // Well past the one-second limit, which leaves room for a late timer.
  std::this_thread::sleep_for(2500ms);
  EXPECT_THROW(client.get("/hello"), std::runtime_error);
  EXPECT_EQ(test::httpRequest(port, {"GET", "/hello", {}, {}}).body, "hello");
}

TEST_F(LimitsTest, ShutdownFinishesRequestsUnderWayAndClosesTheRest) {
  std::uint16_t port = start();
  HttpClient idle(port);
  EXPECT_EQ(idle.get("/hello").body, "hello");
  HttpClient busy(port);
  auto underWay = std::async(std::launch::async, [&] { return busy.get("/gate"); });
  ASSERT_TRUE(gate.waitEntered());

  // shutdown blocks until the requests are finished, so it runs on its own thread. The timeout
  // below shows that it is waiting for the held request.
  auto drained = std::async(std::launch::async, [&] { return engine.shutdown(5s); });
  EXPECT_EQ(drained.wait_for(200ms), std::future_status::timeout);
  // Meanwhile the idle connection is gone and the listener takes no new ones.
  EXPECT_THROW(idle.get("/hello"), std::runtime_error);
  EXPECT_THROW(test::httpRequest(port, {"GET", "/hello", {}, {}}), std::runtime_error);

  openGate();
  HttpResponse answer = underWay.get();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "through");
  // The answer under way is still sent in full, but its connection is then closed, and shutdown
  // reports true because all work ended within the five seconds.
  EXPECT_TRUE(busy.serverClosing());
  EXPECT_TRUE(drained.get());
}

TEST_F(LimitsTest, ShutdownGivesUpOnRequestsThatOutlastTheDrainTime) {
  std::uint16_t port = start();
  auto stuck = std::async(std::launch::async, [&] {
    return test::httpRequest(port, {"GET", "/gate", {}, {}});
  });
  ASSERT_TRUE(gate.waitEntered());
  // False means the drain time ran out with a request still running. That request is not cut off:
  // once the gate opens, its client still gets the full answer.
  EXPECT_FALSE(engine.shutdown(300ms));
  openGate();
  EXPECT_EQ(stuck.get().body, "through");
}

}  // namespace
}  // namespace velbrook::web
