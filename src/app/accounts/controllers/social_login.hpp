#pragma once

#include <string_view>

#include "app/accounts/controllers/provider_records.hpp"
#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// Finishes a sign-in whose profile the provider vouched for: in one transaction, finds the user
// the identity is linked to, or links it to the live user with the same address, or creates a
// verified user for it; marks the user verified and refreshes the identity's address, name and
// picture. Answers the service's own token pair, or the failure.
void completeSocialLogin(web::Context& ctx, db::Database& database, std::string_view provider,
                         const socialUserProfile& profile);

}  // namespace velbrook::app::accounts
