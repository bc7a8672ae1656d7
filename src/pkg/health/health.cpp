/*
 * Answers two probes with small JSON bodies: one unconditionally, the other after pinging the
 * database.
 */
#include "pkg/health/health.hpp"

#include <chrono>
#include <string_view>

#include "json/answer.hpp"

namespace velbrook::health {

namespace {

constexpr std::chrono::seconds kPingLimit{2};

}  // namespace

void Healthz(web::Context& ctx) {
  json::respond(ctx, 200,
                [](json::Writer& w) { w.beginObject().member("status", "ok").endObject(); });
}

void Readyz(db::Database& database, web::Context& ctx) {
  // One ping result decides the status code and both JSON members, so they cannot contradict each
  // other within an answer.
  bool ready = database.ping(kPingLimit);
  std::string_view state = ready ? "ok" : "unavailable";
  json::respond(ctx, ready ? 200 : 503, [&](json::Writer& w) {
    w.beginObject().member("database", state).member("status", state).endObject();
  });
}

}  // namespace velbrook::health
