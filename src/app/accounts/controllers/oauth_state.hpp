#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// 24 bytes from the secure random source as 48 lower-case hex characters.
core::Result<std::string> generateOAuthStateToken();

// The state cookie of the login leg: HttpOnly, SameSite=Lax, for 600 seconds on the whole site.
void setStateCookie(web::Context& ctx, std::string_view name, std::string_view state);

// Expires the state cookie at once, so a state serves one successful callback.
void clearStateCookie(web::Context& ctx, std::string_view name);

// The value of the first request cookie of that name (without surrounding double quotes);
// "" when there is none.
std::string requestCookie(const web::Context& ctx, std::string_view name);

}  // namespace velbrook::app::accounts
