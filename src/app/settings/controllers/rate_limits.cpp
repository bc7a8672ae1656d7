/*
 * Answers the list, create, update and delete requests for stored rate-limit rules. The handlers
 * pass the context and one shared constant to the record functions, so a status or message is
 * changed in one place.
 */
#include "app/common/resource.hpp"
#include "app/settings/controllers/path_id.hpp"
#include "app/settings/controllers/requests.hpp"
#include "app/settings/controllers/settings.hpp"

// Rule names are stored exactly as sent: the limiter compares them with route patterns.

namespace velbrook::app::settings {

namespace {

// A failed create or update is paired with 409, a failed read or delete with 500, the same split
// as for the CORS lists.
const Resource<RateLimitSetting, UpsertRateLimitRequest> kRateLimits{
    .readID = parseID,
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

void ListRateLimits(web::Context& ctx) {
  listRecords(ctx, kRateLimits);
}
void CreateRateLimit(web::Context& ctx) {
  createRecord(ctx, kRateLimits);
}
void UpdateRateLimit(web::Context& ctx) {
  updateRecord(ctx, kRateLimits);
}
void DeleteRateLimit(web::Context& ctx) {
  deleteRecord(ctx, kRateLimits);
}

}  // namespace velbrook::app::settings
