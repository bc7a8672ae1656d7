/*
 * Replaces the password of the signed-in user. The cheap checks on the request come first, then
 * the user is loaded, the current password confirmed and the new one hashed. The new hash and the
 * revoking of refresh tokens share one transaction, and a fresh token pair is the answer.
 */
#include "app/accounts/controllers/password_change.hpp"

#include "app/accounts/controllers/guards.hpp"
#include "app/accounts/controllers/password.hpp"
#include "app/accounts/controllers/requests.hpp"
#include "app/accounts/controllers/token_cutoff.hpp"
#include "app/accounts/controllers/token_pair.hpp"
#include "app/accounts/models/accounts.hpp"
#include "app/common/failure.hpp"
#include "db/operations.hpp"
#include "json/answer.hpp"
#include "json/bind.hpp"

namespace velbrook::app::accounts {

namespace {

constexpr struct {
  Answer mismatch{400, "new_password and confirm_password do not match"};
  Answer wrongPassword{400, "current password is incorrect"};
  Answer unknownUser{401, "invalid user"};
  Answer fetchFailed{500, "could not load user"};
  Answer hashFailed{500, "could not process password"};
  Answer failed{500, "could not change password"};
} kChangePassword;

}  // namespace

void ChangePassword(db::Database& database, web::Context& ctx) {
  auto request = json::bindBody<ChangePasswordRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  if (request->NewPassword != request->ConfirmPassword) {
    return respondAnswer(ctx, kChangePassword.mismatch);
  }
  auto user = db::findByID<User>(database, signedIn(ctx).UserID);
  if (!user) {
    return respondFailure(ctx, user.error(), kChangePassword.fetchFailed,
                          kChangePassword.unknownUser);
  }
  // An account made by social sign-in has no password to confirm.
  if (!user->Password.empty() && !checkPassword(request->CurrentPassword, user->Password)) {
    return respondAnswer(ctx, kChangePassword.wrongPassword);
  }
  auto hash = hashPassword(request->NewPassword);
  if (!hash) return respondAnswer(ctx, kChangePassword.hashFailed);
  user->Password = *hash;
  // One transaction, so the new password is not stored while the old refresh tokens stay usable.
  auto changed = database.transaction([&](db::Session& session) -> core::Result<void> {
    // Only the Password column is named, so the other fields read earlier are not written back.
    auto updated = db::counted(db::updateColumns(session, *user, db::columns(&User::Password)));
    if (!updated) return updated;
    return revokeRefreshTokens(session, *user);
  });
  if (!changed) {
    return respondFailure(ctx, changed.error(), kChangePassword.failed,
                          kChangePassword.unknownUser);
  }
  // Reached only after the transaction succeeded, so a failed change hands out no tokens.
  respondTokenPair(ctx, *user);
}

}  // namespace velbrook::app::accounts
