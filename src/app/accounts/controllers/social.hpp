#pragma once

#include <string>
#include <tuple>

#include "db/database.hpp"
#include "json/form.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// The answer of a sign-in start: where to send the browser.
struct AuthURL {
  std::string URL;

  static constexpr auto form() {
    return json::Form{"AuthURL", std::tuple{json::key("auth_url", &AuthURL::URL)}};
  }
};

// GET /api/v1/auth/google/login and /github/login: the provider's authorization address, and a
// state cookie that the callback checks.
void GoogleLogin(web::Context& ctx);
void GitHubLogin(web::Context& ctx);

// GET /api/v1/auth/google/callback and /github/callback?state=…&code=…: the provider's answer,
// turned into the service's own token pair. Answers JSON, never redirects.
void GoogleCallback(db::Database& database, web::Context& ctx);
void GitHubCallback(db::Database& database, web::Context& ctx);

}  // namespace velbrook::app::accounts
