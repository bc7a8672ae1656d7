#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/accounts/controllers/provider_endpoints.hpp"
#include "core/error.hpp"

namespace velbrook::app::accounts {

// One provider's client settings, built afresh for every request.
struct OAuthConfig {
  std::string clientID;
  std::string clientSecret;
  std::string redirectURL;
  std::vector<std::string> scopes;
  ProviderEndpoints endpoints;
  // The limit of one provider call, connecting and answering included.
  std::chrono::seconds timeout{30};
  // Extra trusted roots (PEM text) for a private CA; empty means the system roots only.
  // Certificate and host-name checks stay on either way.
  std::string extraRoots;
};

// An environment value with surrounding white space removed and then every leading and
// trailing ' and " character.
std::string envValue(const char* name);

// Fail with "google oauth configuration is incomplete" / "github oauth configuration is
// incomplete" when the client identifier or secret is missing.
core::Result<OAuthConfig> getGoogleOAuthConfig();
core::Result<OAuthConfig> getGitHubOAuthConfig();

// `text` form-encoded: unreserved characters kept, a space as "+", the rest as %XX.
std::string formEncode(std::string_view text);

// The address the browser is sent to, with access_type, client_id, redirect_uri,
// response_type, scope and state in that order.
std::string authCodeURL(const OAuthConfig& config, std::string_view state);

}  // namespace velbrook::app::accounts
