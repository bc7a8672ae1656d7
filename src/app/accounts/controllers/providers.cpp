/*
 * Exchanges an authorization code for an access token at Google or GitHub and reads the user's
 * profile with it. Requests go out through sendProviderRequest and the answers through the JSON
 * decoders; a status outside the accepted range becomes an error that carries only the number, not
 * the body. GitHub needs more steps: a second way of sending the client secret, and a separate
 * address list that is merged with the profile. Callers reach the network functions through four
 * replaceable variables.
 */
#include "app/accounts/controllers/providers.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include "app/accounts/controllers/provider_http.hpp"
#include "core/text.hpp"

namespace velbrook::app::accounts {

namespace {

// Where the client identifier and secret travel: in the form, or in a Basic Authorization header.
enum class ClientAuth { Body, Basic };

std::string base64(std::string_view text) {
  // Four characters per started group of three bytes: 5 bytes give 4 * (7 / 3) = 8.
  std::string out(4 * ((text.size() + 2) / 3), '\0');
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator; the
  // returned length leaves it out.
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

core::Result<ProviderToken> requestToken(const OAuthConfig& config, const std::string& code,
                                         ClientAuth auth, const ProviderDeadline& deadline) {
  // GitHub's token endpoint answers form-encoded text unless JSON is asked for.
  ProviderRequest request{.url = config.endpoints.tokenURL,
                          .headers = {"Accept: application/json"}};
  // Each value is encoded on its own, so a "&" or "+" inside the code cannot split or change the
  // form. The non-empty form also makes this a POST.
  request.form = "grant_type=authorization_code&code=" + formEncode(code) +
                 "&redirect_uri=" + formEncode(config.redirectURL);
  if (auth == ClientAuth::Basic) {
    // Both parts are form-encoded before they are joined, as the token request's rules ask.
    request.headers.push_back("Authorization: Basic " + base64(formEncode(config.clientID) + ":" +
                                                               formEncode(config.clientSecret)));
  } else {
    request.form += "&client_id=" + formEncode(config.clientID) +
                    "&client_secret=" + formEncode(config.clientSecret);
  }
  auto reply = sendProviderRequest(request, deadline, config.extraRoots);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status < 200 || reply->status > 299) {
    return core::fail(fmt::format("token status: {}", reply->status));
  }
  return decodeProviderToken(reply->body);
}

std::string authorization(const ProviderToken& token) {
  const std::string& type = token.TokenType;
  // A missing type or any spelling of "bearer" is sent as "Bearer"; another type is passed on as
  // the provider wrote it.
  bool bearer = type.empty() || core::equalsIgnoreCase(type, "bearer");
  return "Authorization: " + (bearer ? std::string("Bearer") : type) + " " + token.AccessToken;
}

// A GET of the GitHub REST API, which wants a user agent and its own media type.
core::Result<ProviderReply> githubGet(const OAuthConfig& config, const ProviderToken& token,
                                      std::string_view path, const ProviderDeadline& deadline) {
  ProviderRequest request{
      .url = config.endpoints.apiURL + std::string(path),
      .headers = {authorization(token), "Accept: application/vnd.github+json",
                  "User-Agent: velbrook"},
  };
  return sendProviderRequest(request, deadline, config.extraRoots);
}

core::Result<ProviderToken> defaultExchangeGoogleCode(const OAuthConfig& config,
                                                      const std::string& code) {
  return requestToken(config, code, ClientAuth::Body, ProviderDeadline(config.timeout));
}

core::Result<googleUserInfo> defaultFetchGoogleUserInfo(const OAuthConfig& config,
                                                        const ProviderToken& token) {
  ProviderRequest request{.url = config.endpoints.apiURL, .headers = {authorization(token)}};
  auto reply = sendProviderRequest(request, ProviderDeadline(config.timeout), config.extraRoots);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200) return core::fail(fmt::format("userinfo status: {}", reply->status));
  return decodeGoogleUserInfo(reply->body);
}

core::Result<ProviderToken> defaultExchangeGitHubCode(const OAuthConfig& config,
                                                      const std::string& code) {
  ProviderDeadline deadline(config.timeout);
  auto token = requestToken(config, code, ClientAuth::Basic, deadline);
  if (token) return token;
  // Any failure of the Basic attempt leads here, and the caller then sees only this second error.
  // Both attempts share one deadline: if the first took 20 s of 30, this one has 10, and after a
  // timeout it fails at once.
  return requestToken(config, code, ClientAuth::Body, deadline);
}

core::Result<socialUserProfile> defaultFetchGitHubProfile(const OAuthConfig& config,
                                                          const ProviderToken& token) {
  // Covers both reads together, so a slow /user leaves less time for the address list.
  ProviderDeadline deadline(config.timeout);
  auto reply = githubGet(config, token, "/user", deadline);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200) {
    return core::fail(fmt::format("github userinfo status: {}", reply->status));
  }
  auto user = decodeGitHubUserInfo(reply->body);
  if (!user) return std::unexpected(user.error());
  // The address list is optional: without it the public address stands.
  std::optional<std::vector<githubEmailInfo>> emails;
  if (auto listed = githubGet(config, token, "/user/emails", deadline);
      listed && listed->status == 200) {
    // A list that cannot be decoded leaves `emails` unset, just like a failed request or another
    // status.
    if (auto decoded = decodeGitHubEmails(listed->body)) emails = std::move(*decoded);
  }
  return githubProfileFrom(*user, emails);
}

// The first listed address that `wanted` accepts and that is not empty once trimmed.
template <class Wanted>
std::optional<std::string> firstListed(const std::vector<githubEmailInfo>& emails, Wanted wanted) {
  for (const githubEmailInfo& entry : emails) {
    std::string_view address = core::trimSpace(entry.Email);
    if (wanted(entry) && !address.empty()) return std::string(address);
  }
  return std::nullopt;
}

}  // namespace

// Each variable starts with the real network function above. Assigning another callable changes
// what every user of the variable gets, so do it before other threads use it.
CodeExchange exchangeGoogleCode = defaultExchangeGoogleCode;
GoogleUserInfoFetch fetchGoogleUserInfo = defaultFetchGoogleUserInfo;
CodeExchange exchangeGitHubCode = defaultExchangeGitHubCode;
GitHubProfileFetch fetchGitHubProfile = defaultFetchGitHubProfile;

std::string resolveUserNameFromGoogleProfile(const googleUserInfo& info) {
  if (!info.Name.empty()) return info.Name;
  if (!info.GivenName.empty()) return info.GivenName;
  // "ann@mail" gives "ann"; without an "@" the whole text is kept, because find then returns npos.
  if (!info.Email.empty()) return info.Email.substr(0, info.Email.find('@'));
  return "google-user";
}

core::Result<socialUserProfile> githubProfileFrom(
    const githubUserInfo& user, const std::optional<std::vector<githubEmailInfo>>& emails) {
  std::string address(core::trimSpace(user.Email));
  bool verified = !address.empty();
  if (emails) {
    // A verified primary address from the list wins even over a public address in the profile.
    auto primary =
        firstListed(*emails, [](const githubEmailInfo& e) { return e.Primary && e.Verified; });
    // Another verified address is taken only when there is no public one. With no public address
    // and a list of an unverified primary A and a verified B, the result is B; with a public
    // address P and the same list, P stays.
    if (!primary && address.empty()) {
      primary = firstListed(*emails, [](const githubEmailInfo& e) { return e.Verified; });
    }
    if (primary) {
      address = std::move(*primary);
      verified = true;
    }
  }
  // An ID of 0 is what the decoder leaves for a missing id; accepting it would give different
  // users the same ProviderID "0".
  if (user.ID == 0 || address.empty()) {
    return core::fail("github profile is missing required fields");
  }
  std::string name(core::trimSpace(user.Name));
  // The display name may be blank, so the login follows, and then the part of the address before
  // "@".
  if (name.empty()) name = core::trimSpace(user.Login);
  if (name.empty()) name = address.substr(0, address.find('@'));
  return socialUserProfile{
      .ProviderID = std::to_string(user.ID),
      .Email = address,
      .Name = name,
      .AvatarURL = std::string(core::trimSpace(user.AvatarURL)),
      .EmailVerified = verified,
  };
}

}  // namespace velbrook::app::accounts
