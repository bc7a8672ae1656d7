/*
 * Builds the service's base address from APP_BASE_URL, read afresh on each call, through one
 * shared helper that strips the trailing slashes.
 */
#include "app/accounts/controllers/base_url.hpp"

#include <string_view>

#include "core/env.hpp"
#include "core/text.hpp"

namespace velbrook::app::accounts {

namespace {

std::string withoutTrailingSlashes(std::string_view base) {
  // A value of only slashes, such as "//", ends empty and so yields the default.
  while (!base.empty() && base.back() == '/')
    base.remove_suffix(1);
  return base.empty() ? std::string(kDefaultBaseURL) : std::string(base);
}

}  // namespace

std::string appBaseURL() {
  return withoutTrailingSlashes(core::getEnv("APP_BASE_URL"));
}

std::string fallbackRedirectURL() {
  std::string base = core::getEnv("APP_BASE_URL");
  // Trimming comes first, since a trailing space would hide the slash before it.
  return withoutTrailingSlashes(core::trimSpace(base));
}

}  // namespace velbrook::app::accounts
