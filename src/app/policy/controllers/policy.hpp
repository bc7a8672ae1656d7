#pragma once

// The administrators' handlers of the request policy's tables.

#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::app::policy {

// The request policy's tables: read on every request, so a change here governs the next one.
void ListCorsWhitelists(db::Database& database, web::Context& ctx);
void CreateCorsWhitelist(db::Database& database, web::Context& ctx);
void UpdateCorsWhitelist(db::Database& database, web::Context& ctx);
void DeleteCorsWhitelist(db::Database& database, web::Context& ctx);

void ListCorsBlacklists(db::Database& database, web::Context& ctx);
void CreateCorsBlacklist(db::Database& database, web::Context& ctx);
void UpdateCorsBlacklist(db::Database& database, web::Context& ctx);
void DeleteCorsBlacklist(db::Database& database, web::Context& ctx);

void ListRateLimits(db::Database& database, web::Context& ctx);
void CreateRateLimit(db::Database& database, web::Context& ctx);
void UpdateRateLimit(db::Database& database, web::Context& ctx);
void DeleteRateLimit(db::Database& database, web::Context& ctx);

}  // namespace velbrook::app::policy
