#pragma once

#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// POST /api/v1/me/password: a new password for the signed-in user, earlier refresh tokens
// revoked, and a fresh token pair.
void ChangePassword(db::Database& database, web::Context& ctx);

}  // namespace velbrook::app::accounts
