/*
 * Drives an in-process engine with hand-built requests and checks the text the registry yields
 * when scraped. The first test sends traffic through the recorder and reads the totals back over
 * /metrics, the second feeds a histogram directly and reads registry.scrape(), and the third
 * varies token, peer and header against the scrape handler alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "metrics/registry.hpp"
#include "metrics/request_metrics.hpp"
#include "metrics/scrape.hpp"
#include "web/engine.hpp"

namespace velbrook::metrics {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The default peer is not a loopback address, so a caller that needs the scrape handler's loopback
// rule must pass its own peer.
web::Context call(const web::Engine& engine, std::string method, std::string target,
                  std::string peer = "192.0.2.1", web::Headers headers = {}) {
  return engine.serve(
      web::Request{std::move(method), std::move(target), std::move(headers), {}, peer, 11});
}

// Labels name the route's pattern as the API document writes it, a probe's path, or "unmatched"
// with one of the usual methods (else "OTHER"): never a raw path or a client's method text.
TEST(RequestMetrics, CountByRoutePatternMethodAndStatusClass) {
  Registry registry;
  RequestMetrics requests(registry);
  web::Engine engine;
  engine.use(requests.recorder());
  engine.probe("/healthz", [](web::Context& ctx) { ctx.respond(200, "text/plain", "ok"); });
  engine.probe("/metrics", scrape(registry, {}));
  engine.GET("/items/:id", [](web::Context& ctx) {
    // An id of 0 gives a 404 from a route that did match, which must count under the route's
    // pattern and not as "unmatched".
    ctx.respond(ctx.param("id") == "0" ? 404 : 200, "text/plain", "");
  });
  requests.addRoutes(engine);

  // Items 1 and 2 give the 2xx total of 2 and item 0 the 4xx total of 1; the duration count has no
  // status label, so it takes all 3.
  for (const char* target : {"/items/1", "/items/2", "/items/0", "/healthz", "/nowhere"})
    call(engine, "GET", target);
  call(engine, "BREW", "/nowhere");
  web::Context scraped = call(engine, "GET", "/metrics", "127.0.0.1");
  ASSERT_EQ(scraped.status(), 200);
  const std::string& text = scraped.responseBody();
  // The 5xx line is expected at 0 although no request ended that way: a status class is listed
  // before its first count.
  const char* expected[] = {
      R"(velbrook_http_requests_total{method="GET",route="/items/{id}",status_class="2xx"} 2)",
      R"(velbrook_http_requests_total{method="GET",route="/items/{id}",status_class="4xx"} 1)",
      R"(velbrook_http_requests_total{method="GET",route="/items/{id}",status_class="5xx"} 0)",
      R"(velbrook_http_requests_total{method="GET",route="/healthz",status_class="2xx"} 1)",
      R"(velbrook_http_requests_total{method="GET",route="unmatched",status_class="4xx"} 1)",
      R"(velbrook_http_requests_total{method="OTHER",route="unmatched",status_class="4xx"} 1)",
      R"(velbrook_http_request_duration_seconds_count{method="GET",route="/items/{id}"} 3)",
  };
  // The line feed pins the end of the value; without it a total of 2 would also match 20.
  for (const char* line : expected)
    EXPECT_THAT(text, HasSubstr(std::string(line) + "\n"));
  EXPECT_THAT(text, Not(HasSubstr("/items/1")));
  EXPECT_THAT(text, Not(HasSubstr("BREW")));
}

// A bucket counts the observations up to and including its bound, and every bucket below it.
TEST(RequestMetrics, HistogramBucketsAreCumulativeAndIncludeTheirBound) {
  Registry registry;
  Histogram& latency = registry.histogram("t_seconds", "test", {{"k", "v"}}, kLatencyBounds);
  // 0.0005 lies on a bound and counts there; 0.003 is above 0.0025, so the count reaches 2 only at
  // 0.005; 20 is above the 10 bound and shows only in +Inf, which makes 3.
  for (double seconds : {0.0005, 0.003, 20.0})
    latency.observe(seconds);
  std::string text = registry.scrape();
  for (const char* line :
       {R"(t_seconds_bucket{k="v",le="0.0005"} 1)", R"(t_seconds_bucket{k="v",le="0.0025"} 1)",
        R"(t_seconds_bucket{k="v",le="0.005"} 2)", R"(t_seconds_bucket{k="v",le="10"} 2)",
        R"(t_seconds_bucket{k="v",le="+Inf"} 3)", R"(t_seconds_count{k="v"} 3)",
        R"(t_seconds_sum{k="v"} 20.0035)"}) {
    EXPECT_THAT(text, HasSubstr(std::string(line) + "\n"));
  }
}

// Without a token only loopback peers read the figures; with one, only requests bearing it,
// from wherever. Everyone else gets the answer of a path nothing serves.
TEST(Scrape, OnlyLoopbackPeersOrTheTokensBearers) {
  // With a token set, loopback alone no longer suffices. "s3cre" and "s3cret2" are one character
  // short and one long, so a prefix match in either direction would fail the test, and the bare
  // token lacks the Bearer scheme.
  const struct {
    std::string token;
    std::string peer;
    std::string authorization;
    int status;
  } cases[] = {
      {"", "127.0.0.1", "", 200},
      {"", "::1", "", 200},
      {"", "192.0.2.1", "", 404},
      {"", "192.0.2.1", "Bearer anything", 404},
      {"s3cret", "192.0.2.1", "Bearer s3cret", 200},
      {"s3cret", "127.0.0.1", "", 404},
      {"s3cret", "127.0.0.1", "Bearer s3cre", 404},
      {"s3cret", "127.0.0.1", "Bearer s3cret2", 404},
      {"s3cret", "127.0.0.1", "s3cret", 404},
  };
  Registry registry;
  for (const auto& c : cases) {
    web::Engine engine;
    engine.probe("/metrics", scrape(registry, {c.token}));
    web::Headers headers;
    // An empty entry means that the header is not sent at all, rather than sent with an empty
    // value.
    if (!c.authorization.empty()) headers.push_back({"Authorization", c.authorization});
    web::Context ctx = call(engine, "GET", "/metrics", c.peer, headers);
    SCOPED_TRACE(c.token + " " + c.peer + " " + c.authorization);
    EXPECT_EQ(ctx.status(), c.status);
    if (c.status == 200) {
      EXPECT_EQ(ctx.responseHeader("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    } else {
      EXPECT_EQ(ctx.responseBody(), "404 page not found");
    }
  }
}

}  // namespace
}  // namespace velbrook::metrics
