// Serving raw request bytes without a socket: pipelined requests in order, and where it stops.

#include <gtest/gtest.h>

#include <string>

#include "web/engine.hpp"
#include "web/raw_exchange.hpp"

namespace velbrook::web {
namespace {

// Holds an engine whose two routes reveal what was parsed: one gives back a path parameter and the
// client address, the other the size of the body.
class RawExchange : public ::testing::Test {
 protected:
  RawExchange() {
    engine_.GET("/echo/:word", [](Context& ctx) {
      ctx.respond(200, "text/plain", ctx.param("word") + "|" + ctx.clientIP());
    });
    engine_.POST("/length", [](Context& ctx) {
      ctx.respond(201, "text/plain", std::to_string(ctx.body().size()));
    });
    (void)engine_.setTrustedProxies({"127.0.0.1"});
  }

  // The peer address passed here is the one the constructor trusts as a proxy, so an
  // X-Forwarded-For header decides what clientIP() returns.
  std::string serve(std::string_view bytes) const { return serveRaw(engine_, bytes, "127.0.0.1"); }

  Engine engine_;
};

TEST_F(RawExchange, AnswersPipelinedRequestsInOrder) {
  std::string answers = serve(
      "GET /echo/one HTTP/1.1\r\nX-Forwarded-For: 203.0.113.7\r\n\r\n"
      "POST /length HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"
      "GET /nothing HTTP/1.1\r\n\r\n");
  // The three answers have different status lines, so their offsets show the order in which they
  // were written.
  std::size_t first = answers.find("HTTP/1.1 200 OK\r\n");
  std::size_t second = answers.find("HTTP/1.1 201 Created\r\n");
  std::size_t third = answers.find("HTTP/1.1 404 Not Found\r\n");
  ASSERT_NE(first, std::string::npos) << answers;
  EXPECT_LT(first, second) << answers;
  EXPECT_LT(second, third) << answers;
  EXPECT_NE(answers.find("\r\n\r\none|203.0.113.7"), std::string::npos) << answers;
  // The chunks of 3 and 2 bytes reach the handler as one body without the chunk framing, hence
  // "5".
  EXPECT_NE(answers.find("Content-Length: 1\r\n\r\n5"), std::string::npos) << answers;
  EXPECT_TRUE(answers.ends_with("404 page not found")) << answers;
}

TEST_F(RawExchange, StopsAtMalformedOrIncompleteRequestsAndAfterClose) {
  const std::string one = "GET /echo/a HTTP/1.1\r\n\r\n";
  struct Case {
    std::string bytes;
    std::size_t answers;
  };
  // In the first case the good request and the 400 make two answers, and the request after the
  // malformed one is not reached. A body cut off at 5 of its 10 bytes gets no answer at all.
  // HTTP/1.0 closes unless asked otherwise, so it ends the run just as "Connection: close" does.
  for (const Case& c : {
           Case{one + "GET /echo/b HTTP/1.1\r\nBad Header\r\n\r\n" + one, 2},
           Case{one + "POST /length HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort", 1},
           Case{"GET /echo/a HTTP/1.1\r\nConnection: close\r\n\r\n" + one, 1},
           Case{"GET /echo/a HTTP/1.0\r\n\r\n" + one, 1},
           Case{one + one + one, 3},
       }) {
    std::string answers = serve(c.bytes);
    std::size_t count = 0;
    // Counts status lines; the prefix leaves out the minor version so that 1.0 and 1.1 answers
    // both count.
    for (std::size_t at = answers.find("HTTP/1."); at != std::string::npos;
         at = answers.find("HTTP/1.", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.answers) << c.bytes;
  }
  // A request the parser refuses gets the server's own rejection, as the last answer.
  std::string refused = serve(one + "GET /echo/b HTTP/1.1\r\nBad Header\r\n\r\n" + one);
  EXPECT_TRUE(refused.ends_with("Connection: close\r\n\r\n400 Bad Request")) << refused;
  // The declared length alone brings the refusal, as no byte of the body is sent.
  std::string tooLong = serve("POST /length HTTP/1.1\r\nContent-Length: 9999999999\r\n\r\n");
  EXPECT_TRUE(tooLong.starts_with("HTTP/1.1 413 Request Entity Too Large\r\n")) << tooLong;
}

}  // namespace
}  // namespace velbrook::web
