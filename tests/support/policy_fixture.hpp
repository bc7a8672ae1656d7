#pragma once

// Shared pieces of the request-policy tests: a suite database whose policy tables start empty
// for every test, an in-process engine wired like the service's, and readers of its answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/policy/counting/counters.hpp"
#include "app/policy/counting/refusals.hpp"
#include "db/value.hpp"
#include "support/migrated_database.hpp"
#include "web/engine.hpp"

namespace velbrook::app::policy {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request to send; the peer is an address nobody trusts unless a test says otherwise.
struct Call {
  std::string method = "GET";
  std::string target;
  web::Headers headers = {};
  std::string peer = "192.0.2.10";
};

// The service's global policy steps in their order, 127.0.0.1 trusted to forward, and test
// routes whose handler answers "whitelisted" or "not whitelisted" from the CORS step's flag.
// The debug flags and where the counts live are read when it is built, and every engine counts
// in buckets of its own.
class PolicyEngine {
 public:
  explicit PolicyEngine(db::Database& database);
  web::Context send(Call call) const;

 private:
  std::shared_ptr<RateLimitCounters> counters_ = rateLimitCountersFromEnv();
  Refusals refusals_;
  web::Engine engine_;
};

// The response headers that the CORS step writes, in order.
HeaderList corsHeaders(const web::Context& ctx);
// The five headers, in order, that a non-blocked origin gets.
HeaderList expectedCorsHeaders(const std::string& origin);
// The X-RateLimit-* and Retry-After response headers, in order.
HeaderList rateLimitHeaders(const web::Context& ctx);

// A suite database with the schema; the three policy tables are emptied before each test.
class PolicyDatabase : public startup::MigratedDatabase {
 protected:
  void SetUp() override;

  // Runs a statement that must succeed.
  static void exec(const std::string& sql, const db::Params& params = {});
  // The rows of a query as text, one column per row.
  static std::vector<std::string> column(const std::string& sql, const db::Params& params = {});

  static void addAllowed(const std::string& origin, bool active = true);
  static void addBlocked(const std::string& origin, bool active = true);
  static void addRule(const std::string& name, std::int64_t maxRequests,
                      std::int64_t windowSeconds = 60, bool active = true);
};

}  // namespace velbrook::app::policy
