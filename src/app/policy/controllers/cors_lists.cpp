/*
 * Serves the stored lists of allowed and blocked origins through the common resource operations.
 * Each constant fixes a list's record type, request type and answers, and each handler passes it
 * on as a template argument. Neither declares a get answer, so reading a single record would not
 * compile.
 */
#include "app/common/resource.hpp"
#include "app/policy/controllers/policy.hpp"
#include "app/policy/controllers/requests.hpp"

// Origins are stored exactly as sent: the policy compares them with what browsers send.

namespace velbrook::app::policy {

namespace {

// With no listing declared, sort takes only id, created_at and updated_at, and there are no
// filters. Since refetch is set, an update can answer 500 after its write succeeded.
constexpr Resource<CorsWhitelist, UpsertCorsWhitelistRequest> kWhitelist{
    .notFound = {404, "cors whitelist not found"},
    .list = {500, "failed to fetch cors whitelists"},
    .create = {409, "failed to create cors whitelist"},
    .fetch = {500, "failed to fetch cors whitelist"},
    .update = {409, "failed to update cors whitelist"},
    .refetch = Answer{500, "failed to fetch updated cors whitelist"},
    .remove = {500, "failed to delete cors whitelist"},
    .deleted = "cors whitelist deleted",
};

constexpr Resource<CorsBlacklist, UpsertCorsBlacklistRequest> kBlacklist{
    .notFound = {404, "cors blacklist not found"},
    .list = {500, "failed to fetch cors blacklists"},
    .create = {409, "failed to create cors blacklist"},
    .fetch = {500, "failed to fetch cors blacklist"},
    .update = {409, "failed to update cors blacklist"},
    .refetch = Answer{500, "failed to fetch updated cors blacklist"},
    .remove = {500, "failed to delete cors blacklist"},
    .deleted = "cors blacklist deleted",
};

}  // namespace

// For example, limit=101 exceeds the maximum page size of 100 and answers 400.
void ListCorsWhitelists(db::Database& database, web::Context& ctx) {
  listRecords<kWhitelist>(ctx, database);
}
void CreateCorsWhitelist(db::Database& database, web::Context& ctx) {
  createRecord<kWhitelist>(ctx, database);
}
// The body is checked before the record is read, so an invalid body answers 400 even for an
// unknown id.
void UpdateCorsWhitelist(db::Database& database, web::Context& ctx) {
  updateRecord<kWhitelist>(ctx, database);
}
void DeleteCorsWhitelist(db::Database& database, web::Context& ctx) {
  deleteRecord<kWhitelist>(ctx, database);
}

void ListCorsBlacklists(db::Database& database, web::Context& ctx) {
  listRecords<kBlacklist>(ctx, database);
}
void CreateCorsBlacklist(db::Database& database, web::Context& ctx) {
  createRecord<kBlacklist>(ctx, database);
}
void UpdateCorsBlacklist(db::Database& database, web::Context& ctx) {
  updateRecord<kBlacklist>(ctx, database);
}
// Deleting the same id twice answers 404 the second time, as no live row is left.
void DeleteCorsBlacklist(db::Database& database, web::Context& ctx) {
  deleteRecord<kBlacklist>(ctx, database);
}

}  // namespace velbrook::app::policy
