#pragma once

// What the providers answer, and the provider-neutral profile that sign-in works from.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace velbrook::app::accounts {

struct socialUserProfile {
  std::string ProviderID{};  // the provider's stable user identifier
  std::string Email{};
  std::string Name{};  // the user name of a new account
  std::string AvatarURL{};
  bool EmailVerified = false;  // whether the provider vouches for Email
};

// The provider's access token from the code exchange; used for the profile reads, never stored.
struct ProviderToken {
  std::string AccessToken{};
  std::string TokenType{};
};

struct googleUserInfo {
  std::string Sub{};
  std::string Email{};
  bool EmailVerified = false;
  std::string Name{};
  std::string Picture{};
  std::string GivenName{};
  std::string FamilyName{};
};

struct githubUserInfo {
  std::int64_t ID = 0;
  std::string Login{};
  std::string Name{};
  std::string Email{};
  std::string AvatarURL{};
};

struct githubEmailInfo {
  std::string Email{};
  bool Verified = false;
  bool Primary = false;
};

// Decoders of the providers' JSON answers: other keys are ignored, a missing key or null leaves
// the zero value, and a value of the wrong kind fails the whole answer.

// A token answer without an access token, or one reporting an error, fails.
core::Result<ProviderToken> decodeProviderToken(std::string_view body);
core::Result<googleUserInfo> decodeGoogleUserInfo(std::string_view body);
core::Result<githubUserInfo> decodeGitHubUserInfo(std::string_view body);
core::Result<std::vector<githubEmailInfo>> decodeGitHubEmails(std::string_view body);

}  // namespace velbrook::app::accounts
