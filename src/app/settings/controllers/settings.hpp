#pragma once

#include "web/context.hpp"

namespace velbrook::app::settings {

// The global site setting: the live row with the highest id.
void GetSetting(web::Context& ctx);
void UpsertSetting(web::Context& ctx);

void ListHeroes(web::Context& ctx);
void CreateHero(web::Context& ctx);
void UpdateHero(web::Context& ctx);
void DeleteHero(web::Context& ctx);

// The request policy's tables: read on every request, so a change here governs the next one.
void ListCorsWhitelists(web::Context& ctx);
void CreateCorsWhitelist(web::Context& ctx);
void UpdateCorsWhitelist(web::Context& ctx);
void DeleteCorsWhitelist(web::Context& ctx);

void ListCorsBlacklists(web::Context& ctx);
void CreateCorsBlacklist(web::Context& ctx);
void UpdateCorsBlacklist(web::Context& ctx);
void DeleteCorsBlacklist(web::Context& ctx);

void ListRateLimits(web::Context& ctx);
void CreateRateLimit(web::Context& ctx);
void UpdateRateLimit(web::Context& ctx);
void DeleteRateLimit(web::Context& ctx);

}  // namespace velbrook::app::settings
