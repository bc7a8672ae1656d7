#pragma once

#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::app::settings {

// The global site setting: the live row with the highest id.
void GetSetting(db::Database& database, web::Context& ctx);
void UpsertSetting(db::Database& database, web::Context& ctx);

void ListHeroes(db::Database& database, web::Context& ctx);
void CreateHero(db::Database& database, web::Context& ctx);
void UpdateHero(db::Database& database, web::Context& ctx);
void DeleteHero(db::Database& database, web::Context& ctx);

}  // namespace velbrook::app::settings
