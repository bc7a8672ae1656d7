#pragma once

#include "app/accounts/models/accounts.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/session.hpp"
#include "pkg/jwt/claims.hpp"

namespace velbrook::app::accounts {

// Tokens carry whole seconds. Revoking moves the user's cutoff to a whole second after both
// `now` and the previous cutoff, so every token issued so far falls before it; tokens issued
// afterwards are dated no earlier than the cutoff, so they stand.

// Sets `user`'s cutoff in `user` and in its row.
core::Result<void> revokeRefreshTokens(db::Session& session, User& user,
                                       core::Time now = core::nowMillis());

// The time a new token for `user` is dated: `now`, or the cutoff while that is still ahead.
core::Time issueTime(const User& user, core::Time now = core::nowMillis());

// Whether a refresh token with these claims was issued before `user`'s cutoff.
bool revokedFor(const jwt::Claims& claims, const User& user);

}  // namespace velbrook::app::accounts
