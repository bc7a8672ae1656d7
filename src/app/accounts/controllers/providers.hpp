#pragma once

// The four calls that carry all traffic to the providers. Each is a replaceable function
// object, initialised to the real HTTPS call; the callbacks always call through it. Each takes
// the configuration built for the request and is bounded by its time limit.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/accounts/controllers/oauth_config.hpp"
#include "app/accounts/controllers/provider_records.hpp"
#include "core/error.hpp"

namespace velbrook::app::accounts {

using CodeExchange =
    std::function<core::Result<ProviderToken>(const OAuthConfig&, const std::string& code)>;
using GoogleUserInfoFetch =
    std::function<core::Result<googleUserInfo>(const OAuthConfig&, const ProviderToken&)>;
using GitHubProfileFetch =
    std::function<core::Result<socialUserProfile>(const OAuthConfig&, const ProviderToken&)>;

// The code-for-token request at the token endpoint; the client credentials in the form body.
extern CodeExchange exchangeGoogleCode;
// GET of the user-information endpoint.
extern GoogleUserInfoFetch fetchGoogleUserInfo;
// As Google's, but the credentials go first as HTTP Basic authentication and, when that
// request fails, once more in the form body.
extern CodeExchange exchangeGitHubCode;
// GET /user, then /user/emails for a verified address.
extern GitHubProfileFetch fetchGitHubProfile;

// name, else given_name, else the part of email before its first "@", else "google-user".
std::string resolveUserNameFromGoogleProfile(const googleUserInfo& info);

// The profile of a GitHub user: the public address counts as verified; the address list, when
// it could be read, supplies the first primary verified address, or, without a public address,
// the first verified one. Fails without an id or an address.
core::Result<socialUserProfile> githubProfileFrom(
    const githubUserInfo& user, const std::optional<std::vector<githubEmailInfo>>& emails);

}  // namespace velbrook::app::accounts
