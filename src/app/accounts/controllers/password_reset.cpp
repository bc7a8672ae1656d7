/*
 * Lets someone who forgot a password choose a new one through a mailed link. The first request
 * stores the digest of a random token and mails the token itself; the second sends the token back,
 * and its digest finds the stored row. That row is the only state the two requests share: it
 * carries the expiry, limits how often mail goes out and is deleted on use. Database work on the
 * second request runs in one transaction.
 */
#include "app/accounts/controllers/password_reset.hpp"

#include <fmt/format.h>

#include <chrono>
#include <string>

#include "app/accounts/controllers/base_url.hpp"
#include "app/accounts/controllers/mail_after_answer.hpp"
#include "app/accounts/controllers/password.hpp"
#include "app/accounts/controllers/requests.hpp"
#include "app/accounts/controllers/token_cutoff.hpp"
#include "app/accounts/models/accounts.hpp"
#include "app/common/failure.hpp"
#include "core/env.hpp"
#include "core/limits.hpp"
#include "core/text.hpp"
#include "db/operations.hpp"
#include "json/answer.hpp"
#include "json/bind.hpp"
#include "pkg/crypto/hex_digest.hpp"

namespace velbrook::app::accounts {

namespace {

constexpr struct {
  Answer mismatch{400, "password and confirm_password do not match"};
  Answer invalidToken{400, "invalid or expired reset token"};
  Answer hashFailed{500, "could not process password"};
  Answer failed{500, "could not reset password"};
} kReset;

// Worded with "if" because the same text is sent whether or not the address has an account.
constexpr const char* kForgotMessage = "if the address is registered, a reset link has been sent";

// One reset mail per address per minute, whoever asks.
constexpr std::chrono::seconds kMailInterval{60};

// PASSWORD_RESET_TTL_MINUTES, at most a week.
std::chrono::minutes resetLifetime() {
  // 7 * 24 * 60 = 10080 minutes.
  constexpr std::size_t kWeek = 7 * 24 * 60;
  return std::chrono::minutes(core::envCount("PASSWORD_RESET_TTL_MINUTES", 30, kWeek));
}

std::string resetLink(const std::string& token) {
  std::string base = core::getEnv("PASSWORD_RESET_URL");
  // A value of blanks only counts as unset.
  if (core::trimSpace(base).empty()) base = appBaseURL() + "/reset-password";
  // The token is plain hex, so it needs no escaping in the query.
  return base + "?token=" + token;
}

std::string resetMail(const std::string& userName, const std::string& link) {
  return fmt::format(
      "Hello {},\n\nTo choose a new password, open the link below:\n{}\n\nThe link works once. If "
      "you did not ask for it, you can ignore this email.",
      userName, link);
}

// Stores the digest of a new token for the user, replacing an earlier one; false when the
// user's last reset mail is less than kMailInterval old.
core::Result<bool> replaceReset(db::Session& session, std::uint64_t userID,
                                const std::string& digest) {
  // One clock reading serves both the interval check and the new expiry.
  const core::Time now = core::nowMillis();
  auto reset = db::findFirst<PasswordReset>(session, db::where(&PasswordReset::UserID, userID));
  // NotFound only means that the user has no reset row yet; any other error ends the call.
  if (!reset && reset.error().kind != core::ErrorKind::NotFound) {
    return std::unexpected(reset.error());
  }
  // A row touched 59 s ago stops here and its earlier link keeps working; at exactly 60 s a new
  // token is made. A row without UpdatedAt does not hold the mail back.
  if (reset && reset->UpdatedAt && now - *reset->UpdatedAt < kMailInterval) return false;
  // Starts from the existing row so that the update below hits the same record. Overwriting its
  // digest is what makes the earlier link stop working.
  PasswordReset next = reset.value_or(PasswordReset{});
  next.UserID = userID;
  next.TokenDigest = digest;
  next.ExpiresAt = now + resetLifetime();
  if (!reset) {
    if (auto created = db::create(session, next); !created) return std::unexpected(created.error());
    return true;
  }
  auto updated = db::counted(db::updateColumns(
      session, next, db::columns(&PasswordReset::TokenDigest, &PasswordReset::ExpiresAt)));
  if (!updated) return std::unexpected(updated.error());
  return true;
}

// A new reset token for the account and the mail with its link; nothing while the account's
// last reset mail is younger than kMailInterval.
core::Result<void> mailReset(db::Database& database, const mailer::Mailer& mailer,
                             const User& user) {
  auto token = crypto::randomHex(32);
  if (!token) return std::unexpected(token.error());
  // Only the digest goes to the database; the token itself leaves in the mail alone, so stored
  // rows cannot be turned back into links.
  auto replaced = replaceReset(database, user.ID, crypto::sha256Hex(*token));
  if (!replaced) return std::unexpected(replaced.error());
  if (!*replaced) return {};
  // Sent after the digest is stored, so the link works as soon as it arrives. If sending fails,
  // nothing here takes the stored digest back.
  return mailer.send(user.Email, "Reset your password",
                     resetMail(user.UserName, resetLink(*token)));
}

// Uses the reset up, sets the password, counts the address as verified and revokes the user's
// refresh tokens, all or nothing. NotFound when the token is unknown, used or expired.
core::Result<void> applyReset(db::Session& session, const std::string& digest,
                              const std::string& hash) {
  auto reset =
      db::findFirst<PasswordReset>(session, db::where(&PasswordReset::TokenDigest, digest));
  if (!reset) return std::unexpected(reset.error());
  const core::Time now = core::nowMillis();
  // A token is already expired at the exact moment of ExpiresAt, and a row without an expiry is
  // never accepted.
  if (!reset->ExpiresAt || *reset->ExpiresAt <= now) {
    // The NotFound kind makes ResetPassword give the same answer as for an unknown token.
    return core::fail("reset token expired", core::ErrorKind::NotFound);
  }
  // Deleting decides which of two concurrent uses wins.
  if (auto used = db::counted(db::hardDelete<PasswordReset>(session, reset->ID)); !used) {
    return used;
  }
  auto user = db::findByID<User>(session, reset->UserID);
  if (!user) return std::unexpected(user.error());
  user->Password = hash;
  // The token was mailed to this address, so presenting it shows control of the mailbox.
  user->EmailVerified = true;
  user->EmailVerifyToken.clear();
  // An address verified earlier keeps its first verification time.
  if (!user->EmailVerifiedAt) user->EmailVerifiedAt = now;
  auto updated =
      db::counted(db::updateColumns(session, *user,
                                    db::columns(&User::Password, &User::EmailVerified,
                                                &User::EmailVerifyToken, &User::EmailVerifiedAt)));
  if (!updated) return updated;
  return revokeRefreshTokens(session, *user, now);
}

}  // namespace

void ForgotPassword(db::Database& database, const mailer::Mailer& mailer,
                    core::BackgroundQueue& background, web::Context& ctx) {
  // The lambda holds references to the database and the mailer, and the mail work runs after the
  // answer, so both must outlive the queued job.
  answerThenMail(database, background, ctx, kForgotMessage, "password reset",
                 [&database, &mailer](User& user) { return mailReset(database, mailer, user); });
}

void ResetPassword(db::Database& database, web::Context& ctx) {
  auto request = json::bindBody<ResetPasswordRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  if (request->Password != request->ConfirmPassword) return respondAnswer(ctx, kReset.mismatch);
  // bcrypt is slow on purpose, so it runs before the transaction opens rather than inside it.
  auto hash = hashPassword(request->Password);
  if (!hash) return respondAnswer(ctx, kReset.hashFailed);
  // Must be the same digest that mailReset stores, or no row would match.
  const std::string digest = crypto::sha256Hex(request->Token);
  auto applied = database.transaction(
      [&](db::Session& session) { return applyReset(session, digest, *hash); });
  if (!applied) {
    if (applied.error().kind == core::ErrorKind::NotFound) {
      return respondAnswer(ctx, kReset.invalidToken);
    }
    return respondFailure(ctx, applied.error(), kReset.failed);
  }
  // No tokens are issued here; the user still has to sign in with the new password.
  json::respondMessage(ctx, 200, "password updated");
}

}  // namespace velbrook::app::accounts
