/*
 * Tests of signing in through Google and GitHub, run against a real database with the provider
 * side faked. A test sets the profile the fake will return, runs the login and callback legs with
 * `signIn`, and passes the answer to `signedInAs`, which checks its form and returns the access
 * token's claims. The rows for users and linked identities are then read back to see what was
 * created, linked or left alone. The last two tests run callbacks on other threads to check that
 * competing first sign-ins leave a single user and identity.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "integration/app/accounts/controllers/social_fixture.hpp"
#include "pkg/jwt/jwt.hpp"

namespace velbrook::routes {
namespace {

using accounts::googleUserInfo;
using accounts::socialUserProfile;

class SocialAccounts : public SocialTest {
 protected:
  // The claims of the access token in a sign-in answer, after checking the answer's form.
  jwt::Claims signedInAs(const web::Context& reply, std::string_view provider) {
    EXPECT_EQ(reply.status(), 200) << reply.responseBody();
    EXPECT_EQ(reply.responseHeader("Set-Cookie"), clearedCookie(provider));
    boost::json::object body = parsed(reply).as_object();
    // Compares the full list of keys, so an extra field in the answer fails as surely as a missing
    // one.
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"access_token", "provider", "refresh_token",
                                                      "token_type"}));
    EXPECT_EQ(body["provider"].as_string(), provider);
    EXPECT_EQ(body["token_type"].as_string(), "Bearer");
    // Each token is checked with its own secret, so swapping the two in the answer would fail
    // here.
    auto refresh =
        jwt::ValidateToken(std::string(body["refresh_token"].as_string()), kRefreshSecret);
    auto access = jwt::ValidateToken(std::string(body["access_token"].as_string()), kAccessSecret);
    EXPECT_TRUE(refresh && access);
    // EXPECT does not stop the function, so this return keeps the lines below from reading a token
    // that failed validation.
    if (!refresh || !access) return {};
    EXPECT_EQ(refresh->UserID, access->UserID);
    return *access;
  }

  web::Context login(std::string_view email, std::string_view password) {
    return call("POST", "/api/v1/auth/login", loginBody(email, password));
  }

  struct Identity {
    std::string email;
    std::string name;
    std::string avatar;
  };
  // Looks an identity up by provider and provider ID together, among rows not soft-deleted.
  // Anything but exactly one row is reported as a failure and gives empty fields.
  static Identity identity(std::string_view provider, std::string_view providerID) {
    auto rows = db().query(
        "SELECT `email`, `name`, `avatar_url`, `user_id` FROM `social_accounts` WHERE `provider` = "
        "? AND `provider_id` = ? AND `deleted_at` IS NULL",
        {provider, providerID});
    EXPECT_TRUE(rows && rows->size() == 1);
    if (!rows || rows->size() != 1) return {};
    const db::Row& row = rows->front();
    return {db::asText(row[0]), db::asText(row[1]), db::asText(row[2])};
  }
};

TEST_F(SocialAccounts, FirstSignInCreatesAVerifiedUserWithoutPassword) {
  // Only the given name is set, and it has to end up as the name of both the user and the linked
  // identity.
  google = googleUserInfo{.Sub = "g-100",
                          .Email = "new@example.com",
                          .EmailVerified = true,
                          .Picture = "https://img.example/n.png",
                          .GivenName = "Nova"};
  web::Context reply = signIn("google");
  jwt::Claims claims = signedInAs(reply, "google");
  EXPECT_EQ(claims.Email, "new@example.com");
  EXPECT_EQ(claims.UserName, "Nova");

  app::accounts::User user = userRow(claims.UserID);
  EXPECT_EQ(user.Email, "new@example.com");
  EXPECT_EQ(user.UserName, "Nova");
  EXPECT_EQ(user.EmailVerified, std::optional<bool>(true));
  EXPECT_TRUE(user.EmailVerifiedAt);
  EXPECT_EQ(user.Password, "");
  EXPECT_EQ(user.EmailVerifyToken, "");
  EXPECT_EQ(user.IsAdmin, std::optional<bool>(false));
  Identity linked = identity("google", "g-100");
  EXPECT_EQ(linked.email, "new@example.com");
  EXPECT_EQ(linked.name, "Nova");
  EXPECT_EQ(linked.avatar, "https://img.example/n.png");

  // No password was ever set, so none opens the account.
  web::Context password = login("new@example.com", "any password at all");
  EXPECT_EQ(password.status(), 401);
  EXPECT_EQ(password.responseBody(), error("invalid email or password"));

  // The browser dropped the cleared cookie: the same state cannot be used twice.
  web::Context again = callback("google", "state=" + std::string(48, 'c') + "&code=c");
  EXPECT_EQ(again.status(), 400);
  EXPECT_EQ(again.responseBody(), error("invalid oauth state"));
}

TEST_F(SocialAccounts, LinkingToAnUnverifiedPasswordAccountRevokesItsPassword) {
  // Registers the address without opening the mailed link, so nobody has yet proved that it
  // belongs to them.
  Registered squatter = registerAccount("squatter", "victim@example.com", "attacker pass");
  ASSERT_NE(squatter.id, 0u);
  github = socialUserProfile{"4242", "victim@example.com", "victim", "", true};
  jwt::Claims claims = signedInAs(signIn("github"), "github");
  // The sign-in joins the existing row instead of adding a second user. Password and verification
  // token must go with it, or whoever registered first could still get into an account now used by
  // the owner of the address.
  EXPECT_EQ(claims.UserID, squatter.id);
  EXPECT_EQ(claims.UserName, "squatter") << "an existing user keeps its name";

  app::accounts::User user = userRow(squatter.id);
  EXPECT_EQ(user.EmailVerified, std::optional<bool>(true));
  EXPECT_TRUE(user.EmailVerifiedAt);
  EXPECT_EQ(user.EmailVerifyToken, "");
  EXPECT_EQ(user.Password, "");
  EXPECT_EQ(count("users", "`email` = ?", {"victim@example.com"}), 1u);

  web::Context password = login("victim@example.com", "attacker pass");
  EXPECT_EQ(password.status(), 401);
  EXPECT_EQ(password.responseBody(), error("invalid email or password"));
  // The link mailed at registration must be dead too, as the token it carries was removed from the
  // row.
  web::Context link = call("GET", "/api/v1/auth/verify-email?token=" + squatter.token);
  EXPECT_EQ(link.status(), 400);
  EXPECT_EQ(link.responseBody(), error("invalid or expired verification token"));
}

TEST_F(SocialAccounts, LinkingToAVerifiedPasswordAccountKeepsItsPassword) {
  std::uint64_t id = verifiedAccount("owner", "owner@example.com", "owner password");
  // The provider's name differs from the user's on purpose: "Owner at Google" may appear on the
  // identity only, while the user stays "owner".
  google = googleUserInfo{.Sub = "g-200",
                          .Email = "owner@example.com",
                          .EmailVerified = true,
                          .Name = "Owner at Google"};
  jwt::Claims claims = signedInAs(signIn("google"), "google");
  EXPECT_EQ(claims.UserID, id);
  EXPECT_EQ(claims.UserName, "owner");
  EXPECT_EQ(login("owner@example.com", "owner password").status(), 200);
  EXPECT_EQ(identity("google", "g-200").name, "Owner at Google");
}

TEST_F(SocialAccounts, LaterSignInRefreshesTheIdentityButNotTheUser) {
  github = socialUserProfile{"31", "first@example.com", "First", "https://a.example/1", true};
  jwt::Claims first = signedInAs(signIn("github"), "github");
  // Same provider ID, everything else changed. The identity is found by its ID, so a new address
  // neither creates a user nor moves to another one.
  github = socialUserProfile{"31", "moved@example.com", "Renamed", "https://a.example/2", true};
  jwt::Claims second = signedInAs(signIn("github"), "github");

  EXPECT_EQ(second.UserID, first.UserID);
  // The claims come from the stored user, not from the profile just fetched.
  EXPECT_EQ(second.Email, "first@example.com");
  EXPECT_EQ(second.UserName, "First");
  app::accounts::User user = userRow(first.UserID);
  EXPECT_EQ(user.Email, "first@example.com");
  EXPECT_EQ(user.UserName, "First");
  Identity linked = identity("github", "31");
  EXPECT_EQ(linked.email, "moved@example.com");
  EXPECT_EQ(linked.name, "Renamed");
  EXPECT_EQ(linked.avatar, "https://a.example/2");
  EXPECT_EQ(count("users", "`email` = ?", {"moved@example.com"}), 0u);
  // Has to run before the Google sign-in below, which adds a second row with the same provider ID.
  EXPECT_EQ(count("social_accounts", "`provider_id` = ?", {"31"}), 1u);

  // The same number at the other provider is another identity.
  google = googleUserInfo{.Sub = "31", .Email = "first@example.com", .EmailVerified = true};
  // No Google identity "31" exists yet, so the user is found by the address. That gives a second
  // identity for the same user, hence the count of two.
  EXPECT_EQ(signedInAs(signIn("google"), "google").UserID, first.UserID);
  EXPECT_EQ(count("social_accounts", "`user_id` = ?", {first.UserID}), 2u);
}

TEST_F(SocialAccounts, AddressOfASoftDeletedUserFailsWithoutWritingAnything) {
  std::uint64_t gone = insertUser("gone", "gone@example.com", true);
  sql("UPDATE `users` SET `deleted_at` = NOW(3) WHERE `id` = ?", {gone});
  google = googleUserInfo{.Sub = "g-300", .Email = "gone@example.com", .EmailVerified = true};
  web::Context reply = signIn("google");
  EXPECT_EQ(reply.status(), 500);
  EXPECT_EQ(reply.responseBody(), error("failed to process social login"));
  // The count does not filter on `deleted_at`, so the one row is the deleted user itself. The
  // sign-in neither revived it under a new row nor left an identity behind.
  EXPECT_EQ(count("users", "`email` = ?", {"gone@example.com"}), 1u);
  EXPECT_EQ(count("social_accounts", "`provider_id` = ?", {"g-300"}), 0u);
}

TEST_F(SocialAccounts, IdentityWhoseUserWasDeletedFails) {
  github = socialUserProfile{"55", "was@example.com", "was", "", true};
  jwt::Claims claims = signedInAs(signIn("github"), "github");
  // Deletes the user but keeps the identity, so the next sign-in finds a link that leads to no
  // live account.
  sql("UPDATE `users` SET `deleted_at` = NOW(3) WHERE `id` = ?", {claims.UserID});
  web::Context reply = signIn("github");
  EXPECT_EQ(reply.status(), 500);
  EXPECT_EQ(reply.responseBody(), error("failed to process social login"));
}

// A competing first sign-in of the same identity holds its rows uncommitted while this one
// runs: this one waits on the unique indexes, then fails whole once the other commits.
TEST_F(SocialAccounts, ConcurrentFirstSignInOneCommitsTheOtherFails) {
  github = socialUserProfile{"808", "race@example.com", "race", "", true};
  web::Context login = call("GET", "/api/v1/auth/github/login");
  std::string state = stateFromCookie(login, "github");
  // Declared outside the transaction on purpose. A future from std::async waits in its destructor,
  // so inside the lambda it would wait for a callback that is itself waiting for this transaction
  // to end.
  std::future<web::Context> loser;

  auto competitor = db().transaction([&](db::Session& tx) -> core::Result<void> {
    app::accounts::User user;
    user.UserName = "race";
    user.Email = "race@example.com";
    user.EmailVerified = true;
    if (auto created = db::create(tx, user); !created) return created;
    app::accounts::SocialAccount link;
    // Needs the ID that the insert above put into `user`, so the user has to be created first.
    link.UserID = user.ID;
    link.Provider = "github";
    link.ProviderID = "808";
    link.Email = user.Email;
    if (auto created = db::create(tx, link); !created) return created;

    loser = std::async(std::launch::async,
                       [&] { return callback("github", "state=" + state + "&code=c", state); });
    // Commit only once the other sign-in is stuck behind these rows.
    for (int i = 0; i < 500; ++i) {
      // The only insert into users still running is the one blocked behind this transaction.
      auto waiting = db().query(
          "SELECT 1 FROM information_schema.PROCESSLIST WHERE `INFO` LIKE 'INSERT INTO `users`%'");
      // Returning success commits and so releases the waiting insert. The competitor's own insert
      // has already finished, and this query starts with SELECT, so neither matches the pattern.
      if (waiting && !waiting->empty()) return {};
      // 500 rounds of 20 ms allow about ten seconds before the test gives up.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return core::fail("the second sign-in never waited on the first");
  });
  ASSERT_TRUE(competitor) << competitor.error().message;

  // Fetched only after the commit; waiting for it inside the transaction would block both sides.
  web::Context reply = loser.get();
  EXPECT_EQ(reply.status(), 500);
  EXPECT_EQ(reply.responseBody(), error("failed to process social login"));
  // The single rows are the competitor's, so the failed sign-in left no part of its own work.
  EXPECT_EQ(count("users", "`email` = ?", {"race@example.com"}), 1u);
  EXPECT_EQ(count("social_accounts", "`provider_id` = ?", {"808"}), 1u);
}

// Whatever the interleaving, both answers are whole and one user holds the identity.
TEST_F(SocialAccounts, ConcurrentFirstSignInsLeaveOneUser) {
  github = socialUserProfile{"909", "pair@example.com", "pair", "", true};
  std::vector<std::string> states;
  // Both login legs finish before any thread starts, so only the callbacks compete.
  for (int i = 0; i < 2; ++i)
    states.push_back(stateFromCookie(call("GET", "/api/v1/auth/github/login"), "github"));
  std::vector<std::future<web::Context>> replies;
  for (const std::string& state : states) {
    replies.push_back(std::async(std::launch::async, [this, state] {
      return callback("github", "state=" + state + "&code=c", state);
    }));
  }
  int succeeded = 0;
  for (auto& reply : replies) {
    web::Context answer = reply.get();
    if (answer.status() == 200) {
      ++succeeded;
    } else {
      EXPECT_EQ(answer.status(), 500);
      EXPECT_EQ(answer.responseBody(), error("failed to process social login"));
    }
  }
  // Either count is right: two when one callback finds the identity that the other has committed,
  // one when they collide. Both failing is not allowed.
  EXPECT_GE(succeeded, 1);
  EXPECT_EQ(count("users", "`email` = ?", {"pair@example.com"}), 1u);
  EXPECT_EQ(count("social_accounts", "`provider_id` = ?", {"909"}), 1u);
}

}  // namespace
}  // namespace velbrook::routes
