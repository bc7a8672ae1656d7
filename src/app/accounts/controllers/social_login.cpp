#include "app/accounts/controllers/social_login.hpp"

#include "app/accounts/controllers/token_pair.hpp"
#include "app/accounts/models/accounts.hpp"
#include "app/common/failure.hpp"
#include "core/clock.hpp"
#include "db/operations.hpp"
#include "json/answer.hpp"

namespace velbrook::app::accounts {

namespace {

constexpr struct {
  Answer incomplete{401, "provider profile is missing required fields"};
  Answer unverified{403, "provider email is not verified"};
  Answer failed{500, "failed to process social login"};
} kSocialLogin;

core::Result<User> newVerifiedUser(db::Session& tx, const socialUserProfile& profile) {
  User user;
  user.UserName = profile.Name;
  user.Email = profile.Email;
  user.EmailVerified = true;
  user.EmailVerifiedAt = core::nowMillis();
  if (auto created = db::create(tx, user); !created) return std::unexpected(created.error());
  return user;
}

// The live user holding the profile's address, or a new verified one.
core::Result<User> userForAddress(db::Session& tx, const socialUserProfile& profile) {
  auto user = db::findFirst<User>(tx, db::where(&User::Email, profile.Email));
  if (user || user.error().kind != core::ErrorKind::NotFound) return user;
  return newVerifiedUser(tx, profile);
}

core::Result<void> linkIdentity(db::Session& tx, std::string_view provider, const User& user,
                                const socialUserProfile& profile) {
  SocialAccount link;
  link.UserID = user.ID;
  link.Provider = provider;
  link.ProviderID = profile.ProviderID;
  link.Email = profile.Email;
  link.Name = profile.Name;
  link.AvatarURL = profile.AvatarURL;
  return db::create(tx, link);
}

// Whoever set the password of an unverified account never proved they own the address. Once
// the provider has vouched for it, that password must not keep working, or someone who
// registered the address first would hold a key to the real owner's account.
core::Result<void> markVerified(db::Session& tx, User& user) {
  if (user.IsEmailVerified()) return {};
  user.EmailVerified = true;
  user.EmailVerifiedAt = core::nowMillis();
  user.EmailVerifyToken.clear();
  user.Password.clear();
  // Matching no row means the user was deleted meanwhile: the sign-in must not go on.
  return db::counted(db::updateColumns(tx, user,
                                       db::columns(&User::EmailVerified, &User::EmailVerifiedAt,
                                                   &User::EmailVerifyToken, &User::Password)));
}

// The signed-in user. A known identity keeps its user and gets the profile's address, name and
// picture; a first-seen one is linked to the user holding its address, or to a new one.
core::Result<User> signIn(db::Session& tx, std::string_view provider,
                          const socialUserProfile& profile) {
  auto account = db::findFirst<SocialAccount>(
      tx, db::where(&SocialAccount::Provider, provider) &&
              db::where(&SocialAccount::ProviderID, profile.ProviderID));
  if (!account && account.error().kind != core::ErrorKind::NotFound) {
    return std::unexpected(account.error());
  }
  auto user = account ? db::findByID<User>(tx, account->UserID) : userForAddress(tx, profile);
  if (!user) return user;
  if (!account) {
    if (auto linked = linkIdentity(tx, provider, *user, profile); !linked) {
      return std::unexpected(linked.error());
    }
  }
  if (auto verified = markVerified(tx, *user); !verified) return std::unexpected(verified.error());
  if (account) {
    account->Email = profile.Email;
    account->Name = profile.Name;
    account->AvatarURL = profile.AvatarURL;
    auto refreshed = db::counted(db::updateColumns(
        tx, *account,
        db::columns(&SocialAccount::Email, &SocialAccount::Name, &SocialAccount::AvatarURL)));
    if (!refreshed) return std::unexpected(refreshed.error());
  }
  return user;
}

}  // namespace

void completeSocialLogin(web::Context& ctx, db::Database& database, std::string_view provider,
                         const socialUserProfile& profile) {
  if (profile.ProviderID.empty() || profile.Email.empty()) {
    return respondAnswer(ctx, kSocialLogin.incomplete);
  }
  if (!profile.EmailVerified) return respondAnswer(ctx, kSocialLogin.unverified);
  User user;
  auto done = database.transaction([&](db::Session& tx) -> core::Result<void> {
    auto signedIn = signIn(tx, provider, profile);
    if (!signedIn) return std::unexpected(signedIn.error());
    user = std::move(*signedIn);
    return {};
  });
  if (!done) return respondAnswer(ctx, kSocialLogin.failed);
  respondTokenPair(ctx, user, provider);
}

}  // namespace velbrook::app::accounts
