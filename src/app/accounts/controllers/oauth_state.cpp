/*
 * Makes the random state of an OAuth login, carries it in a short-lived cookie and reads that
 * cookie back from a later request.
 */
#include "app/accounts/controllers/oauth_state.hpp"

#include <fmt/format.h>

#include "core/text.hpp"
#include "pkg/crypto/hex_digest.hpp"

namespace velbrook::app::accounts {

namespace {

constexpr int kStateLifetimeSeconds = 600;

}  // namespace

core::Result<std::string> generateOAuthStateToken() {
  return crypto::randomHex(24);
}

void setStateCookie(web::Context& ctx, std::string_view name, std::string_view state) {
  // Lax still lets the cookie travel on the top-level GET that brings the browser back from the
  // provider's site; Strict would hold it back.
  ctx.addHeader("Set-Cookie", fmt::format("{}={}; Path=/; Max-Age={}; HttpOnly; SameSite=Lax", name,
                                          state, kStateLifetimeSeconds));
}

void clearStateCookie(web::Context& ctx, std::string_view name) {
  // Browsers replace a cookie only when name and path match, so Path=/ must stay the same as in
  // setStateCookie.
  ctx.addHeader("Set-Cookie", fmt::format("{}=; Path=/; Max-Age=0; HttpOnly", name));
}

std::string requestCookie(const web::Context& ctx, std::string_view name) {
  for (const web::Header& header : ctx.headers()) {
    if (!core::equalsIgnoreCase(header.name, "Cookie")) continue;
    for (std::string_view pair : core::split(header.value, ';')) {
      pair = core::trimSpace(pair);
      // Splits at the first "=", so "s=a=b" gives the value "a=b"; a pair without "=" is skipped.
      std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos || pair.substr(0, equals) != name) continue;
      std::string_view value = pair.substr(equals + 1);
      // The size check keeps a lone quote from counting as both ends.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
  }
  return {};
}

}  // namespace velbrook::app::accounts
