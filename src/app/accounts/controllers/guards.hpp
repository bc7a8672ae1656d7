#pragma once

#include <cstdint>
#include <string>

#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// Admits a request only with "Authorization: Bearer <access token>" valid under JWT_SECRET (read
// per request), and leaves "user_id", "email" and "username" in the context. The database is
// not consulted: a token stays good until it expires.
web::Handler AuthRequired();

// Who the access token that AuthRequired admitted names; zero and empty before it ran.
struct SignedIn {
  std::uint64_t UserID = 0;
  std::string Email;
  std::string UserName;
};
SignedIn signedIn(const web::Context& ctx);

// After AuthRequired: admits only a live user whose is_admin is true.
web::Handler AdminRequired(db::Database& database);

}  // namespace velbrook::app::accounts
