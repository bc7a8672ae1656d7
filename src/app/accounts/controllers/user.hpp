#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/background_queue.hpp"
#include "db/database.hpp"
#include "json/form.hpp"
#include "pkg/mailer/mailer.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// The answer of a registration.
struct Registered {
  std::string_view Message;
  std::uint64_t UserID = 0;

  static constexpr auto form() {
    return json::Form{"Registered", std::tuple{json::key("message", &Registered::Message),
                                               json::key("user_id", &Registered::UserID)}};
  }
};

// The answer of a refresh: a new access token alone.
struct AccessToken {
  std::string Token;
  std::string_view TokenType = "Bearer";

  static constexpr auto form() {
    return json::Form{"AccessToken", std::tuple{json::key("access_token", &AccessToken::Token),
                                                json::key("token_type", &AccessToken::TokenType)}};
  }
};

// The answer of GET /api/v1/me.
struct CurrentUser {
  std::string Email;
  std::uint64_t UserID = 0;
  std::string UserName;

  static constexpr auto form() {
    using T = CurrentUser;
    return json::Form{"CurrentUser",
                      std::tuple{json::key("email", &T::Email), json::key("user_id", &T::UserID),
                                 json::key("username", &T::UserName)}};
  }
};

// POST /api/v1/auth/register: an unverified account and a mailed verification link.
void Register(db::Database& database, const mailer::Mailer& mailer, web::Context& ctx);
// GET /api/v1/auth/verify-email?token=…: marks the address verified.
void VerifyEmail(db::Database& database, web::Context& ctx);
// POST /api/v1/auth/login: an access and a refresh token for a verified account.
void Login(db::Database& database, web::Context& ctx);
// POST /api/v1/auth/refresh: a new access token for a refresh token.
void RefreshToken(db::Database& database, web::Context& ctx);
// GET /api/v1/me: who the access token says the caller is.
void Me(db::Database& database, web::Context& ctx);
// POST /api/v1/auth/verify-email/resend: the same answer for every address; a live unverified
// account gets a new verification link, mailed after the answer from `background`.
void ResendVerification(db::Database& database, const mailer::Mailer& mailer,
                        core::BackgroundQueue& background, web::Context& ctx);
// POST /api/v1/auth/logout: every refresh token issued to the caller so far is refused.
void Logout(db::Database& database, web::Context& ctx);

}  // namespace velbrook::app::accounts
