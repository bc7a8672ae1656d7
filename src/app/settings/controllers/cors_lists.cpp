/*
 * Answers the list, create, update and delete requests for the CORS allow and block lists. The
 * handlers hold no logic: they pass the request context and one of two constants to the shared
 * record functions. The constant supplies what is particular to a list, namely how the id is read,
 * the status and message for a failing step, and the deletion text.
 */
#include "app/common/resource.hpp"
#include "app/settings/controllers/path_id.hpp"
#include "app/settings/controllers/requests.hpp"
#include "app/settings/controllers/settings.hpp"

// Origins are stored exactly as sent: the policy compares them with what browsers send.

namespace velbrook::app::settings {

namespace {

// A failed create or update is paired with 409, a failed read or delete with 500; a client that
// tells the two apart depends on this split.
const Resource<CorsWhitelist, UpsertCorsWhitelistRequest> kWhitelist{
    .readID = parseID,
    .notFound = {404, "cors whitelist not found"},
    .list = {500, "failed to fetch cors whitelists"},
    .create = {409, "failed to create cors whitelist"},
    .fetch = {500, "failed to fetch cors whitelist"},
    .update = {409, "failed to update cors whitelist"},
    .refetch = Answer{500, "failed to fetch updated cors whitelist"},
    .remove = {500, "failed to delete cors whitelist"},
    .deleted = "cors whitelist deleted",
};

// Mirrors kWhitelist status for status; change both together if the two lists are to keep
// answering alike.
const Resource<CorsBlacklist, UpsertCorsBlacklistRequest> kBlacklist{
    .readID = parseID,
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

void ListCorsWhitelists(web::Context& ctx) {
  listRecords(ctx, kWhitelist);
}
void CreateCorsWhitelist(web::Context& ctx) {
  createRecord(ctx, kWhitelist);
}
void UpdateCorsWhitelist(web::Context& ctx) {
  updateRecord(ctx, kWhitelist);
}
void DeleteCorsWhitelist(web::Context& ctx) {
  deleteRecord(ctx, kWhitelist);
}

void ListCorsBlacklists(web::Context& ctx) {
  listRecords(ctx, kBlacklist);
}
void CreateCorsBlacklist(web::Context& ctx) {
  createRecord(ctx, kBlacklist);
}
void UpdateCorsBlacklist(web::Context& ctx) {
  updateRecord(ctx, kBlacklist);
}
void DeleteCorsBlacklist(web::Context& ctx) {
  deleteRecord(ctx, kBlacklist);
}

}  // namespace velbrook::app::settings
