/*
 * Wires the CORS and rate-limit steps into an in-process engine and prepares the database rows
 * they work with. A test can add rows through PolicyDatabase, build a PolicyEngine on the same
 * database, pass a Call to send() and filter the returned context with corsHeaders() or
 * rateLimitHeaders(). Both steps share the one Refusals object of their engine.
 */
#include "support/policy_fixture.hpp"

#include "app/policy/controllers/cors.hpp"
#include "app/policy/controllers/rate_limit.hpp"
#include "core/text.hpp"

namespace velbrook::app::policy {

namespace {

void echoTrust(web::Context& ctx) {
  ctx.respond(200, "text/plain",
              ctx.getBool("origin_whitelisted") ? "whitelisted" : "not whitelisted");
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // The size is checked first because substr() shortens silently: "Vary" has 4 characters and
  // can't start with the 15 of "Access-Control-".
  return text.size() >= prefix.size() &&
         core::equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

template <class Keep>
HeaderList headersWhere(const web::Context& ctx, Keep keep) {
  HeaderList kept;
  for (const web::Header& header : ctx.responseHeaders()) {
    if (keep(header.name)) kept.emplace_back(header.name, header.value);
  }
  return kept;
}

std::string insertOrigin(const std::string& table) {
  // A placeholder can't stand for a table name, so that is joined in; the origin and the flag are
  // bound in this order.
  return "INSERT INTO " + table +
         " (origin, is_active, created_at, updated_at) VALUES (?, ?, NOW(3), NOW(3))";
}

}  // namespace

PolicyEngine::PolicyEngine(db::Database& database) {
  // These two calls fix the order of the steps, so keep it in line with the service's.
  engine_.use(DynamicCORS(database, refusals_));
  engine_.use(DynamicRateLimit(database, *counters_, refusals_));
  // ASSERT_* can't be used in a constructor, so an error here is recorded as a non-fatal failure
  // and the building goes on.
  if (auto trusted = engine_.setTrustedProxies({"127.0.0.1"}); !trusted) {
    ADD_FAILURE() << trusted.error().message;
  }
  for (const char* path :
       {"/api/v1/ping", "/api/v1/other", "/api/v1/items/:id", "/swagger/*any", "/openapi.json"}) {
    engine_.GET(path, echoTrust);
  }
}

web::Context PolicyEngine::send(Call call) const {
  return engine_.serve(web::Request{.method = std::move(call.method),
                                    .target = std::move(call.target),
                                    .headers = std::move(call.headers),
                                    .body = {},
                                    .peer = std::move(call.peer)});
}

HeaderList corsHeaders(const web::Context& ctx) {
  return headersWhere(ctx, [](std::string_view name) {
    return startsWithIgnoreCase(name, "Access-Control-") || core::equalsIgnoreCase(name, "Vary");
  });
}

HeaderList expectedCorsHeaders(const std::string& origin) {
  // The order counts: these are vectors, so a comparison with corsHeaders() also fails when the
  // same headers come in another sequence.
  return {
      {"Access-Control-Allow-Origin", origin},
      {"Vary", "Origin"},
      {"Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS"},
      {"Access-Control-Allow-Headers", "Authorization, Content-Type, Accept"},
      {"Access-Control-Allow-Credentials", "true"},
  };
}

HeaderList rateLimitHeaders(const web::Context& ctx) {
  return headersWhere(ctx, [](std::string_view name) {
    return startsWithIgnoreCase(name, "X-RateLimit-") ||
           core::equalsIgnoreCase(name, "Retry-After");
  });
}

void PolicyDatabase::SetUp() {
  MigratedDatabase::SetUp();
  // A fatal failure in the base SetUp() returns only from that function. Without this check,
  // exec() would dereference a null handle when the database never opened.
  if (HasFatalFailure()) return;
  for (const char* table : {"cors_whitelists", "cors_blacklists", "rate_limit_settings"}) {
    exec(std::string("DELETE FROM ") + table);
  }
}

void PolicyDatabase::exec(const std::string& sql, const db::Params& params) {
  auto done = db().exec(sql, params);
  // A failure leaves only exec(); the calling helper or test runs on unless it checks
  // HasFatalFailure().
  ASSERT_TRUE(done) << sql << ": " << done.error().message;
}

std::vector<std::string> PolicyDatabase::column(const std::string& sql, const db::Params& params) {
  std::vector<std::string> values;
  auto rows = db().query(sql, params);
  // ASSERT_* needs a void function, hence EXPECT_TRUE and an explicit return. A failed query
  // therefore gives an empty list plus a test failure.
  EXPECT_TRUE(rows) << sql << ": " << rows.error().message;
  if (!rows) return values;
  for (const db::Row& row : *rows)
    values.push_back(db::asText(row.at(0)));
  return values;
}

void PolicyDatabase::addAllowed(const std::string& origin, bool active) {
  exec(insertOrigin("cors_whitelists"), {origin, active});
}

void PolicyDatabase::addBlocked(const std::string& origin, bool active) {
  exec(insertOrigin("cors_blacklists"), {origin, active});
}

void PolicyDatabase::addRule(const std::string& name, std::int64_t maxRequests,
                             std::int64_t windowSeconds, bool active) {
  exec(
      "INSERT INTO rate_limit_settings (name, max_requests, window_seconds, is_active, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, NOW(3), NOW(3))",
      {name, maxRequests, windowSeconds, active});
}

}  // namespace velbrook::app::policy
