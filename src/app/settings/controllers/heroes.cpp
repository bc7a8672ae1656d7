#include "app/common/resource.hpp"
#include "app/settings/controllers/path_id.hpp"
#include "app/settings/controllers/requests.hpp"
#include "app/settings/controllers/settings.hpp"

namespace velbrook::app::settings {

namespace {

const Resource<Hero, UpsertHeroRequest> kHeroes{
    .readID = parseID,
    .notFound = {404, "hero not found"},
    .list = {500, "failed to fetch heroes"},
    .create = {500, "failed to create hero"},
    .fetch = {500, "failed to fetch hero"},
    .update = {500, "failed to update hero"},
    .refetch = Answer{500, "failed to fetch updated hero"},
    .remove = {500, "failed to delete hero"},
    .deleted = "hero deleted",
};

}  // namespace

void ListHeroes(web::Context& ctx) {
  listRecords(ctx, kHeroes);
}
void CreateHero(web::Context& ctx) {
  createRecord(ctx, kHeroes);
}
void UpdateHero(web::Context& ctx) {
  updateRecord(ctx, kHeroes);
}
void DeleteHero(web::Context& ctx) {
  deleteRecord(ctx, kHeroes);
}

}  // namespace velbrook::app::settings
