/*
 * Starts an Engine on a loopback port and checks what clients see on real connections, and what
 * the server logs and reports meanwhile. The fixture's global chain is the request logger, then
 * recovery, then a step that answers some paths by itself. SetUp() registers it all before
 * start(), the tests open their own connections to the port it returned, and TearDown() stops the
 * engine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/captured_stdout.hpp"
#include "support/http_client.hpp"
#include "web/engine.hpp"
#include "web/recovery.hpp"
#include "web/request_log.hpp"

namespace velbrook::web {
namespace {

using test::HttpClient;
using test::HttpRequest;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The logger prints statuses that later steps set, so it has to wrap them. Recovery comes next
    // and turns a handler's exception into a 500.
    engine.use(requestLogger());
    engine.use(recovery());
    // /teapot has no route, and the answer written here is kept in place of the usual 404.
    // /stopped does have one, so it needs abort() to keep its handler from running.
    engine.use([](Context& ctx) {
      if (ctx.path() == "/teapot") ctx.respond(418, "text/plain", "short and stout");
      if (ctx.path() == "/stopped") {
        ctx.respond(403, "text/plain", "stopped");
        ctx.abort();
      }
    });
    engine.GET("/hello",
               [](Context& ctx) { ctx.respond(200, "text/plain", "hello " + ctx.query("n")); });
    engine.POST("/echo", [](Context& ctx) {
      ctx.respond(200, "application/octet-stream", std::string(ctx.body()));
    });
    engine.GET("/boom", [](Context&) -> void { throw std::runtime_error("handler fault"); });
    engine.GET("/stopped", [](Context& ctx) { ctx.respond(200, "text/plain", "handler ran"); });
    // Port 0 lets the system pick a free port, and start() returns the one it got. If it fails,
    // the assertion ends SetUp() and GoogleTest skips the test body.
    auto bound = engine.start("127.0.0.1:0");
    ASSERT_TRUE(bound.has_value()) << bound.error().message;
    port = *bound;
  }

  void TearDown() override { engine.stop(); }

  Engine engine;
  std::uint16_t port = 0;
};

TEST_F(ServerTest, ServesSeveralRequestsOnOneKeepAliveConnection) {
  HttpClient client(port);
  for (int i = 0; i < 3; ++i) {
    auto reply = client.get("/hello?n=" + std::to_string(i));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "hello " + std::to_string(i));
    EXPECT_EQ(reply.header("Content-Type"), "text/plain");
    EXPECT_TRUE(reply.hasHeader("Date"));
    EXPECT_FALSE(client.serverClosing());
  }
  auto echoed = client.send(HttpRequest{"POST", "/echo", {}, std::string(100'000, 'x')});
  EXPECT_EQ(echoed.body.size(), 100'000u);

  // The request to close takes effect after the answer, which still arrives.
  auto last = client.send(HttpRequest{"GET", "/hello", {{"Connection", "close"}}, {}});
  EXPECT_EQ(last.status, 200);
  EXPECT_TRUE(client.serverClosing());
}

// Larger than a socket's send buffer: the worker writes what fits, the strand writes the rest.
TEST_F(ServerTest, AnswersLargerThanTheSocketBufferArriveWholeAndTheConnectionGoesOn) {
  HttpClient client(port);
  std::string large(6 * 1024 * 1024, 'y');
  // Makes the end differ from the filler, so a tail that is lost or out of place shows up.
  large.replace(large.size() - 3, 3, "end");
  for (int i = 0; i < 2; ++i) {
    auto echoed = client.send(HttpRequest{"POST", "/echo", {}, large});
    EXPECT_EQ(echoed.status, 200);
    // Compared with == inside EXPECT_TRUE so that a failure prints the size and not two bodies of
    // 6 MiB.
    EXPECT_TRUE(echoed.body == large) << "got " << echoed.body.size() << " bytes";
  }
  EXPECT_EQ(client.get("/hello?n=after").body, "hello after");
}

TEST_F(ServerTest, KeepsAThousandConnectionsOpenAndServed) {
  testing::internal::CaptureStdout();  // 2,000 request log lines nobody needs to read
  std::vector<std::unique_ptr<HttpClient>> clients;
  for (int i = 0; i < 1000; ++i)
    clients.push_back(std::make_unique<HttpClient>(port));
  // Two rounds: every connection is answered while all the others stay open.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < clients.size(); ++i) {
      // The index comes back in the body, so an answer sent to the wrong connection would be
      // noticed.
      auto reply = clients[i]->get("/hello?n=" + std::to_string(i));
      EXPECT_EQ(reply.body, "hello " + std::to_string(i)) << "round " << round;
    }
  }
  // Ends the capture; GoogleTest allows only one at a time for stdout, so it must not be left open
  // for the next test.
  test::capturedStdout();
}

TEST_F(ServerTest, HandlerFaultAnswers500AndTheNextRequestIsServed) {
  HttpClient client(port);
  // The report is read as soon as the answer is in, so the test relies on recovery writing it
  // before the answer is sent.
  testing::internal::CaptureStderr();
  // The secrets sit in the query, in Authorization and in Cookie. All of them contain "sekrit", so
  // one search at the end covers the three places, while the harmless n=1 has to stay readable.
  auto fault = client.send(HttpRequest{
      "GET",
      "/boom?state=sekrit-state&n=1",
      {{"Authorization", "Bearer sekrit"}, {"Cookie", "google_oauth_state=sekrit-cookie"}},
      {}});
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fault.status, 500);
  EXPECT_EQ(fault.body, "");
  EXPECT_NE(report.find("[Recovery]"), std::string::npos) << report;
  EXPECT_NE(report.find("handler fault"), std::string::npos) << report;
  EXPECT_NE(report.find("GET /boom?state=REDACTED&n=1 HTTP/1.1"), std::string::npos) << report;
  EXPECT_NE(report.find("Authorization: *"), std::string::npos) << report;
  EXPECT_NE(report.find("Cookie: *"), std::string::npos) << report;
  EXPECT_EQ(report.find("sekrit"), std::string::npos) << report;

  // Sent on the same client, which shows that the fault did not cost it the connection.
  auto next = client.get("/hello?n=again");
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, "hello again");
}

TEST_F(ServerTest, AnswersRawExchangesAndClosesWhenItShould) {
  struct Case {
    std::string sent;
    std::string answerStart;
  };
  // The 413 is given on the declared 9,000,000 bytes before any body is sent; the 6 MiB body above
  // is still accepted, so the limit lies between the two. An HTTP/1.0 request is answered in its
  // own version. With Expect, the interim 100 goes out ahead of the real answer.
  const Case cases[] = {
      {"NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET /hello HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 9000000\r\n\r\n",
       "HTTP/1.1 413 Request Entity Too Large\r\n"},
      {"GET /hello HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(10'000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
      {"GET /hello?n=old HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n"},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n"
       "Connection: close\r\n\r\nhi",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent.substr(0, 60));
    test::RawReply reply = test::sendRaw(port, c.sent);
    EXPECT_TRUE(reply.bytes.starts_with(c.answerStart)) << reply.bytes.substr(0, 200);
    // The connection ends in each case: after a refusal, after HTTP/1.0 without keep-alive, and
    // after "Connection: close".
    EXPECT_TRUE(reply.closed);
  }
  // A new connection is still served after the refused ones.
  EXPECT_EQ(test::httpRequest(port, HttpRequest{"GET", "/hello?n=still", {}, {}}).body,
            "hello still");
}

TEST_F(ServerTest, GlobalMiddlewareAnswersUnmatchedPathsAndEveryRequestIsLogged) {
  // Has to start before the first request, or its log line would be missed.
  testing::internal::CaptureStdout();
  HttpClient client(port);
  auto teapot = client.get("/teapot");
  auto stopped = client.get("/stopped");
  auto missing = client.get("/nowhere?x=1");
  auto secret = client.get("/hello?n=1&token=sekrit-token&code=sekrit-code&state=sekrit-state");
  std::string log = test::capturedStdout();

  EXPECT_EQ(teapot.status, 418);
  EXPECT_EQ(teapot.body, "short and stout");
  EXPECT_EQ(stopped.status, 403);
  EXPECT_EQ(stopped.body, "stopped");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found");
  for (const char* expected : {"| 418 |", "\"/teapot\"", "| 403 |", "\"/stopped\"", "| 404 |",
                               "\"/nowhere?x=1\"", "|       127.0.0.1 | GET     ",
                               "\"/hello?n=1&token=REDACTED&code=REDACTED&state=REDACTED\""}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  }
  EXPECT_EQ(secret.body, "hello 1");
  EXPECT_EQ(log.find("sekrit"), std::string::npos) << log;
}

}  // namespace
}  // namespace velbrook::web
