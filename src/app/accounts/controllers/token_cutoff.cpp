/*
 * Ends a user's refresh tokens through one stored cutoff time instead of a list of tokens, and
 * dates new ones so that they pass it.
 */
#include "app/accounts/controllers/token_cutoff.hpp"

#include <algorithm>
#include <chrono>

#include "db/operations.hpp"

namespace velbrook::app::accounts {

core::Result<void> revokeRefreshTokens(db::Session& session, User& user, core::Time now) {
  using std::chrono::seconds;
  // At 10.4 s the cutoff becomes 11 s; a second call at 10.6 s moves it to 12 s.
  core::Time cutoff = std::chrono::floor<seconds>(now) + seconds(1);
  if (user.TokensValidAfter) cutoff = std::max(cutoff, *user.TokensValidAfter + seconds(1));
  user.TokensValidAfter = cutoff;
  return db::counted(db::updateColumns(session, user, db::columns(&User::TokensValidAfter)));
}

core::Time issueTime(const User& user, core::Time now) {
  return user.TokensValidAfter ? std::max(now, *user.TokensValidAfter) : now;
}

bool revokedFor(const jwt::Claims& claims, const User& user) {
  if (!user.TokensValidAfter) return false;
  // A token without an issue time cannot be placed, so it counts as revoked.
  return !claims.IssuedAt || *claims.IssuedAt < *user.TokensValidAfter;
}

}  // namespace velbrook::app::accounts
