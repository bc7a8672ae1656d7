#include "app/common/resource.hpp"
#include "app/settings/controllers/requests.hpp"
#include "app/settings/controllers/settings.hpp"

namespace velbrook::app::settings {

namespace {

const Resource<Setting, UpsertSettingRequest> kSetting{
    .notFound = {404, "setting not found"},
    .get = {500, "failed to fetch setting"},
    .create = {500, "failed to create setting"},
    .fetch = {500, "failed to fetch setting"},
    .update = {500, "failed to update setting"},
    .refetch = Answer{500, "failed to fetch updated setting"},
};

}  // namespace

void GetSetting(web::Context& ctx) {
  db::Database* database = config::DB();
  if (!database) return respondFailure(ctx, config::notConnected(), kSetting.get);
  auto setting = db::findLatest<Setting>(*database);
  if (!setting) return respondFailure(ctx, setting.error(), kSetting.get, kSetting.notFound);
  respondRecord(ctx, 200, *setting);
}

// Inserts the first setting, or replaces every column of the current one.
void UpsertSetting(web::Context& ctx) {
  auto request = json::bindBody<UpsertSettingRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  db::Database* database = config::DB();
  if (!database) return respondFailure(ctx, config::notConnected(), kSetting.fetch);
  auto current = db::findLatest<Setting>(*database);
  if (current) return updateFrom(ctx, kSetting, *database, std::move(*current), *request);
  if (current.error().kind != core::ErrorKind::NotFound) {
    return respondFailure(ctx, current.error(), kSetting.fetch);
  }
  createFrom(ctx, kSetting, *database, *request);
}

}  // namespace velbrook::app::settings
