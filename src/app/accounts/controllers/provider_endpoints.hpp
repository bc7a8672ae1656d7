#pragma once

#include <string>

namespace velbrook::app::accounts {

// Where a provider's OAuth and profile services live. These are fixed properties of the
// providers; a configuration carries a copy so that tests can point it at a local server.
struct ProviderEndpoints {
  std::string authURL;   // the authorization page the browser is sent to
  std::string tokenURL;  // the code-for-token exchange
  std::string apiURL;    // Google: the user-information endpoint; GitHub: the REST API base
};

inline const ProviderEndpoints kGoogleEndpoints{
    .authURL = "https://accounts.google.com/o/oauth2/v2/auth",
    .tokenURL = "https://oauth2.googleapis.com/token",
    .apiURL = "https://www.googleapis.com/oauth2/v3/userinfo",
};

inline const ProviderEndpoints kGitHubEndpoints{
    .authURL = "https://github.com/login/oauth/authorize",
    .tokenURL = "https://github.com/login/oauth/access_token",
    .apiURL = "https://api.github.com",
};

}  // namespace velbrook::app::accounts
