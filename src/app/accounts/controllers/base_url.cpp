#include "app/accounts/controllers/base_url.hpp"

#include "core/env.hpp"

namespace velbrook::app::accounts {

std::string appBaseURL() {
  std::string base = core::getEnv("APP_BASE_URL");
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  return base.empty() ? std::string(kDefaultBaseURL) : base;
}

}  // namespace velbrook::app::accounts
