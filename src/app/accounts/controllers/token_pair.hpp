#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app/accounts/models/accounts.hpp"
#include "json/form.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// The answer of every sign-in.
struct TokenPair {
  std::string AccessToken;
  std::string_view Provider;  // the social sign-in's provider; empty for a password sign-in
  std::string RefreshToken;
  std::string_view TokenType = "Bearer";

  static constexpr auto form() {
    using T = TokenPair;
    return json::Form{"TokenPair", std::tuple{json::key("access_token", &T::AccessToken),
                                              json::omitEmptyKey("provider", &T::Provider),
                                              json::key("refresh_token", &T::RefreshToken),
                                              json::key("token_type", &T::TokenType)}};
  }
};

// Answers 200 with a new access and refresh token for the user's stored id, address and name:
// access_token, provider (for a social sign-in), refresh_token, token_type "Bearer". Both are
// dated no earlier than the user's token cutoff.
void respondTokenPair(web::Context& ctx, const User& user,
                      std::optional<std::string_view> provider = std::nullopt);

}  // namespace velbrook::app::accounts
