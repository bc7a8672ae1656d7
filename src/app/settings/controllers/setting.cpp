/*
 * Reads and saves the one current site setting, which is found as the latest row. A save checks
 * the body first, then looks for the current row, and the outcome of that lookup picks between
 * update and insert.
 */
#include "app/common/resource.hpp"
#include "app/settings/controllers/requests.hpp"
#include "app/settings/controllers/settings.hpp"

namespace velbrook::app::settings {

namespace {

constexpr Resource<Setting, UpsertSettingRequest> kSetting{
    .notFound = {404, "setting not found"},
    .get = {500, "failed to fetch setting"},
    .create = {500, "failed to create setting"},
    .fetch = {500, "failed to fetch setting"},
    .update = {500, "failed to update setting"},
    .refetch = Answer{500, "failed to fetch updated setting"},
};

}  // namespace

void GetSetting(db::Database& database, web::Context& ctx) {
  auto setting = db::findLatest<Setting>(database);
  if (!setting) return respondFailure(ctx, setting.error(), kSetting.get, kSetting.notFound);
  respondRecord(ctx, 200, *setting);
}

// Inserts the first setting, or replaces every column of the current one.
void UpsertSetting(db::Database& database, web::Context& ctx) {
  // Comes before any database work, so a body that fails binding answers 400 without a query.
  auto request = json::bindBody<UpsertSettingRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  auto current = db::findLatest<Setting>(database);
  if (current) return updateFrom<kSetting>(ctx, database, std::move(*current), *request);
  // Only NotFound may reach the insert: adding a row after some other failed read could put a
  // newer setting in front of the one that exists.
  if (current.error().kind != core::ErrorKind::NotFound) {
    return respondFailure(ctx, current.error(), kSetting.fetch);
  }
  createFrom<kSetting>(ctx, database, *request);
}

}  // namespace velbrook::app::settings
