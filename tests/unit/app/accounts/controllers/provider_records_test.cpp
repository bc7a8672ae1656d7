/*
 * Checks how answers from Google and GitHub are decoded from JSON and how a user's name and
 * address are chosen from them. The first tests feed raw JSON to the decoders, both answers they
 * must accept and answers they must refuse. The later ones skip the JSON and fill the records
 * directly, so that each row of a table isolates one rule of the choice. No network is involved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/accounts/controllers/provider_records.hpp"
#include "app/accounts/controllers/providers.hpp"

namespace velbrook::app::accounts {
namespace {

// Keys the records do not hold, such as "locale" or the nested "hd" object, must not make decoding
// fail, and a null text comes out as an empty string.
TEST(ProviderAnswers, DecodeWithUnknownKeysAndNulls) {
  auto google = decodeGoogleUserInfo(
      R"({"sub":"109","email":"ada@example.com","email_verified":true,"name":"Ada L",)"
      R"("picture":"https://img.example/a.png","given_name":"Ada","family_name":null,)"
      R"("locale":"en","hd":{"x":1}})");
  ASSERT_TRUE(google) << google.error().message;
  EXPECT_EQ(google->Sub, "109");
  EXPECT_EQ(google->Email, "ada@example.com");
  EXPECT_TRUE(google->EmailVerified);
  EXPECT_EQ(google->Name, "Ada L");
  EXPECT_EQ(google->Picture, "https://img.example/a.png");
  EXPECT_EQ(google->GivenName, "Ada");
  EXPECT_EQ(google->FamilyName, "");

  auto github = decodeGitHubUserInfo(
      R"({"id":9007199254740993,"login":"octo","name":null,"email":null,"avatar_url":"a","site_admin":false})");
  ASSERT_TRUE(github) << github.error().message;
  // This id is 2^53 + 1, the first whole number a double cannot hold. Parsing it through floating
  // point would yield 9007199254740992.
  EXPECT_EQ(github->ID, 9007199254740993);
  EXPECT_EQ(github->Login, "octo");
  EXPECT_EQ(github->Name, "");

  auto emails = decodeGitHubEmails(
      R"([{"email":"a@x.example","verified":true,"primary":false,"visibility":null},{}])");
  ASSERT_TRUE(emails) << emails.error().message;
  ASSERT_EQ(emails->size(), 2u);
  EXPECT_EQ((*emails)[0].Email, "a@x.example");
  EXPECT_TRUE((*emails)[0].Verified);
  // The second entry is an empty object, so its missing fields take their defaults.
  EXPECT_FALSE((*emails)[1].Primary);

  auto token =
      decodeProviderToken(R"({"access_token":"t0k","token_type":"bearer","expires_in":3599})");
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(token->AccessToken, "t0k");
  EXPECT_EQ(token->TokenType, "bearer");
}

// Values are not converted between kinds: "true" is not a boolean, 109 is not a text, "12" is not
// an id and 1 does not mean verified. An answer of the wrong outer shape, an object for a list or
// the reverse, fails too.
TEST(ProviderAnswers, WrongKindsAndMissingTokensFail) {
  EXPECT_FALSE(decodeGoogleUserInfo(R"({"sub":"1","email_verified":"true"})"));
  EXPECT_FALSE(decodeGoogleUserInfo(R"({"sub":109})"));
  EXPECT_FALSE(decodeGoogleUserInfo("[]"));
  EXPECT_FALSE(decodeGoogleUserInfo("<html>"));
  EXPECT_FALSE(decodeGitHubUserInfo(R"({"id":"12"})"));
  EXPECT_FALSE(decodeGitHubUserInfo(R"({"id":1.5})"));
  // 2^64 - 1 lies above the largest signed 64-bit number and must be refused, not wrapped around
  // to -1.
  EXPECT_FALSE(decodeGitHubUserInfo(R"({"id":18446744073709551615})"));
  EXPECT_FALSE(decodeGitHubEmails(R"({"email":"a@x.example"})"));
  EXPECT_FALSE(decodeGitHubEmails(R"([{"email":"a@x.example","verified":1}])"));
  EXPECT_FALSE(decodeGitHubEmails(R"(["a@x.example"])"));
  EXPECT_FALSE(decodeProviderToken(R"({"token_type":"bearer"})"));
  EXPECT_FALSE(decodeProviderToken(R"({"access_token":""})"));
  EXPECT_FALSE(decodeProviderToken(R"({"access_token":7})"));
  // An answer that names an error is refused even though it also carries a token. The provider's
  // error code must not show up in our own message.
  auto refused = decodeProviderToken(
      R"({"access_token":"t","error":"bad_verification_code","error_description":"secret detail"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message.find("bad_verification_code"), std::string::npos);
}

TEST(GoogleUserName, FirstNonEmptyChoice) {
  struct Case {
    googleUserInfo info;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{.Email = "ada@example.com", .Name = " Ada ", .GivenName = "A"}, " Ada "},
      {{.Email = "ada@example.com", .GivenName = "Ada"}, "Ada"},
      {{.Email = "ada.l@x@example.com"}, "ada.l"},
      {{.Email = "no-at-sign"}, "no-at-sign"},
      {{.Email = "@example.com"}, ""},
      {{}, "google-user"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveUserNameFromGoogleProfile(c.info), c.expected) << c.info.Email;
  }
}

using Emails = std::optional<std::vector<githubEmailInfo>>;

// An address list without a value means that the list could not be read, which is different from a
// list with no usable entry. A public address is enough in both cases, whereas a hidden one needs
// a verified entry.
TEST(GitHubAddress, Choice) {
  const githubUserInfo publicUser{.ID = 42,
                                  .Login = "octo",
                                  .Name = "",
                                  .Email = " pub@x.example ",
                                  .AvatarURL = " https://a.example/o.png "};
  githubUserInfo hidden = publicUser;
  hidden.Email = "";
  struct Case {
    const char* what;
    githubUserInfo user;
    Emails emails;
    std::string address;  // "" when the profile must fail
  };
  const std::vector<Case> cases = {
      {"public, list unreadable", publicUser, std::nullopt, "pub@x.example"},
      {"public, list without a primary verified entry", publicUser,
       Emails{{{"first@x.example", true, false}}}, "pub@x.example"},
      {"primary and verified wins over the public address", publicUser,
       Emails{{{"p@x.example", false, true},
               {"  ", true, true},
               {" main@x.example ", true, true},
               {"later@x.example", true, true}}},
       "main@x.example"},
      {"hidden: first verified", hidden,
       Emails{{{"u@x.example", false, false},
               {"v1@x.example", true, false},
               {"v2@x.example", true, false}}},
       "v1@x.example"},
      {"hidden: nothing verified", hidden, Emails{{{"u@x.example", false, true}}}, ""},
      {"hidden: list unreadable", hidden, std::nullopt, ""},
      {"no id", githubUserInfo{.ID = 0, .Email = "pub@x.example"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto profile = githubProfileFrom(c.user, c.emails);
    if (c.address.empty()) {
      ASSERT_FALSE(profile) << c.what;
      EXPECT_EQ(profile.error().message, "github profile is missing required fields");
      // A failed result holds no profile, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(profile) << c.what;
    EXPECT_EQ(profile->Email, c.address) << c.what;
    // Holds for each successful row, including those where the public address is used because the
    // list gave nothing better.
    EXPECT_TRUE(profile->EmailVerified) << c.what;
    EXPECT_EQ(profile->ProviderID, "42");
    EXPECT_EQ(profile->AvatarURL, "https://a.example/o.png");
  }
}

TEST(GitHubAddress, NameFallsBackToLoginThenAddress) {
  githubUserInfo user{.ID = 7, .Login = " octo ", .Name = "  Mona Lisa ", .Email = "m@x.example"};
  EXPECT_EQ(githubProfileFrom(user, std::nullopt)->Name, "Mona Lisa");
  user.Name = " ";
  EXPECT_EQ(githubProfileFrom(user, std::nullopt)->Name, "octo");
  user.Login = "";
  EXPECT_EQ(githubProfileFrom(user, std::nullopt)->Name, "m");
}

}  // namespace
}  // namespace velbrook::app::accounts
