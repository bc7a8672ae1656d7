/*
 * Serves requests through an Engine without a socket and checks that a probe runs just the global
 * middleware registered before it. The handlers copy the trace value into the body, so the body
 * shows which steps ran.
 */
#include <gtest/gtest.h>

#include <string>

#include "unit/web/engine_calls.hpp"
#include "web/engine.hpp"

namespace velbrook::web {
namespace {

using test::request;
using test::step;

TEST(ProbeTest, RunsOnlyTheGlobalMiddlewareAddedBeforeIt) {
  Engine engine;
  engine.use(step("log"));
  engine.probe("/healthz", [](Context& ctx) {
    ctx.respond(200, "text/plain", ctx.getString("trace") + "probe " + ctx.fullPath());
  });
  // Registered after the probe, so "cors;" appears in the body of /api but not in that of
  // /healthz.
  engine.use(step("cors"));
  engine.GET("/api", [](Context& ctx) { ctx.respond(200, "text/plain", ctx.getString("trace")); });

  // HEAD is answered like GET on the probe path, body included, and a query does not disturb the
  // match.
  const struct {
    const char* method;
    const char* target;
    int status;
    const char* body;
  } cases[] = {
      {"GET", "/healthz", 200, "log;probe /healthz"},
      {"GET", "/healthz?full=1", 200, "log;probe /healthz"},
      {"HEAD", "/healthz", 200, "log;probe /healthz"},
      {"GET", "/api", 200, "log;cors;"},
      // Not a probe: the full chain, then the usual 404.
      {"POST", "/healthz", 404, "404 page not found"},
      {"GET", "/healthz/", 404, "404 page not found"},
  };
  for (const auto& c : cases) {
    Context ctx = engine.serve(request(c.method, c.target));
    EXPECT_EQ(ctx.status(), c.status) << c.method << " " << c.target;
    EXPECT_EQ(ctx.responseBody(), c.body) << c.method << " " << c.target;
  }
}

}  // namespace
}  // namespace velbrook::web
