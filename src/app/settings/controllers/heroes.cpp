/*
 * Answers the hero list, create, update and delete requests by naming one constant as the template
 * argument of the shared record functions and passing the context and database on.
 */
#include "app/common/resource.hpp"
#include "app/settings/controllers/requests.hpp"
#include "app/settings/controllers/settings.hpp"

namespace velbrook::app::settings {

namespace {

// Has to stay constexpr, as the handlers use it as a template argument. Failed writes answer 500
// here, not the 409 of the CORS lists.
constexpr Resource<Hero, UpsertHeroRequest> kHeroes{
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

void ListHeroes(db::Database& database, web::Context& ctx) {
  listRecords<kHeroes>(ctx, database);
}
void CreateHero(db::Database& database, web::Context& ctx) {
  createRecord<kHeroes>(ctx, database);
}
void UpdateHero(db::Database& database, web::Context& ctx) {
  updateRecord<kHeroes>(ctx, database);
}
void DeleteHero(db::Database& database, web::Context& ctx) {
  deleteRecord<kHeroes>(ctx, database);
}

}  // namespace velbrook::app::settings
