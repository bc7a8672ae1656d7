#pragma once

#include <optional>
#include <string_view>

#include "app/accounts/models/accounts.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// Answers 200 with a new access and refresh token for the user's stored id, address and name:
// access_token, provider (for a social sign-in), refresh_token, token_type "Bearer". Both are
// dated no earlier than the user's token cutoff.
void respondTokenPair(web::Context& ctx, const User& user,
                      std::optional<std::string_view> provider = std::nullopt);

}  // namespace velbrook::app::accounts
