/*
 * Serves the administration of the rate-limit rules by handing each request to the shared resource
 * templates. One constant ties the stored record to its request body and holds the answer for each
 * outcome.
 */
#include "app/common/resource.hpp"
#include "app/policy/controllers/policy.hpp"
#include "app/policy/controllers/requests.hpp"

// Rule names are stored exactly as sent: the limiter compares them with route patterns.

namespace velbrook::app::policy {

namespace {

// It is passed as a template argument, so it must stay constexpr. Create and update failures map
// to 409, since a name already taken breaks the unique index on the name column.
constexpr Resource<RateLimitSetting, UpsertRateLimitRequest> kRateLimits{
    .notFound = {404, "rate limit not found"},
    .list = {500, "failed to fetch rate limits"},
    .create = {409, "failed to create rate limit"},
    .fetch = {500, "failed to fetch rate limit"},
    .update = {409, "failed to update rate limit"},
    .refetch = Answer{500, "failed to fetch updated rate limit"},
    .remove = {500, "failed to delete rate limit"},
    .deleted = "rate limit deleted",
};

}  // namespace

void ListRateLimits(db::Database& database, web::Context& ctx) {
  listRecords<kRateLimits>(ctx, database);
}
void CreateRateLimit(db::Database& database, web::Context& ctx) {
  createRecord<kRateLimits>(ctx, database);
}
void UpdateRateLimit(db::Database& database, web::Context& ctx) {
  updateRecord<kRateLimits>(ctx, database);
}
void DeleteRateLimit(db::Database& database, web::Context& ctx) {
  deleteRecord<kRateLimits>(ctx, database);
}

}  // namespace velbrook::app::policy
