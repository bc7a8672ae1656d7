/*
 * Handles accounts that sign in with a password: registering, proving the address, signing in,
 * renewing the access token, reading the caller's own data and signing out. Registration stores a
 * token's digest and mails the token itself; following the link hashes it again to find the
 * account, and both signing in and renewing refuse an account that is not verified. Signing out
 * moves the user's token cutoff, which renewing then checks. The answers are grouped per handler
 * in the constants below.
 */
#include "app/accounts/controllers/user.hpp"

#include <fmt/format.h>

#include <string>

#include "app/accounts/controllers/base_url.hpp"
#include "app/accounts/controllers/guards.hpp"
#include "app/accounts/controllers/mail_after_answer.hpp"
#include "app/accounts/controllers/password.hpp"
#include "app/accounts/controllers/requests.hpp"
#include "app/accounts/controllers/secrets.hpp"
#include "app/accounts/controllers/token_cutoff.hpp"
#include "app/accounts/controllers/token_pair.hpp"
#include "app/accounts/models/accounts.hpp"
#include "app/common/failure.hpp"
#include "core/env.hpp"
#include "core/text.hpp"
#include "db/operations.hpp"
#include "json/answer.hpp"
#include "json/apply.hpp"
#include "json/bind.hpp"
#include "pkg/crypto/hex_digest.hpp"
#include "pkg/jwt/jwt.hpp"
#include "pkg/mailer/mailer.hpp"

namespace velbrook::app::accounts {

namespace {

// Each handler's answers, step by step.
constexpr struct {
  Answer mismatch{400, "password and confirm_password do not match"};
  Answer hashFailed{500, "could not process password"};
  Answer tokenFailed{500, "could not generate verification token"};
  Answer taken{409, "email already in use"};
  Answer mailFailed{500, "failed to send verification email"};
} kRegister;

constexpr struct {
  Answer noToken{400, "verification token is required"};
  Answer failed{500, "could not verify email"};
  Answer unknownToken{400, "invalid or expired verification token"};
} kVerifyEmail;

constexpr struct {
  Answer unknownUser{401, "invalid user"};
  Answer failed{500, "could not sign out"};
} kLogout;

constexpr struct {
  Answer refused{401, "invalid email or password"};
  Answer unverified{403, "email is not verified"};
} kLogin;

constexpr struct {
  Answer invalidToken{401, "invalid or expired refresh token"};
  Answer invalidUser{401, "invalid user"};
  Answer unverified{403, "email is not verified"};
  Answer accessFailed{500, "could not generate access token"};
} kRefresh;

std::string verificationMail(const std::string& userName, const std::string& link) {
  return fmt::format(
      "Hello {},\n\nPlease verify your email by clicking the link below:\n{}\n\nIf you did not "
      "create this account, you can ignore this email.",
      userName, link);
}

// The link must lead to VerifyEmail, which reads the same token parameter. The token is
// hexadecimal, so it needs no escaping in the address.
core::Result<void> sendVerificationMail(const mailer::Mailer& mailer, const User& user,
                                        const std::string& token) {
  std::string link = fmt::format("{}/api/v1/auth/verify-email?token={}", appBaseURL(), token);
  return mailer.send(user.Email, "Verify your email", verificationMail(user.UserName, link));
}

// A new verification token for an unverified account, replacing the old one (whose link stops
// working), and the verification mail with its link.
core::Result<void> mailNewVerification(db::Database& database, const mailer::Mailer& mailer,
                                       User& user) {
  // An account already verified counts as success: its row stays as it is and no mail goes out.
  if (user.IsEmailVerified()) return {};
  auto token = generateEmailVerifyToken();
  if (!token) return std::unexpected(token.error());
  user.EmailVerifyToken = crypto::sha256Hex(*token);
  // Stored before mailing, so that a mailed link already has its digest in the row. If the mail
  // then fails, the old link is dead all the same and another request is needed.
  auto stored =
      db::counted(db::updateColumns(database, user, db::columns(&User::EmailVerifyToken)));
  if (!stored) return stored;
  return sendVerificationMail(mailer, user, *token);
}

}  // namespace

void Register(db::Database& database, const mailer::Mailer& mailer, web::Context& ctx) {
  auto request = json::bindBody<RegisterRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  if (request->Password != request->ConfirmPassword) return respondAnswer(ctx, kRegister.mismatch);
  auto hash = hashPassword(request->Password);
  if (!hash) return respondAnswer(ctx, kRegister.hashFailed);
  auto token = generateEmailVerifyToken();
  if (!token) return respondAnswer(ctx, kRegister.tokenFailed);

  // The request supplies only the name and address. The password hash, the verified flag and the
  // token digest are set here, so a body cannot choose them.
  User user = json::recordFrom(*request);
  user.Password = *hash;
  user.EmailVerified = false;
  // Only the digest is stored: the database never holds a usable verification link.
  user.EmailVerifyToken = crypto::sha256Hex(*token);
  if (!db::create(database, user)) return respondAnswer(ctx, kRegister.taken);

  if (!sendVerificationMail(mailer, user, *token)) {
    // The account was never usable: removing it keeps the address free for a new attempt.
    (void)db::hardDelete<User>(database, user.ID);
    return respondAnswer(ctx, kRegister.mailFailed);
  }
  json::respondForm(ctx, 201, Registered{"user created. please verify your email", user.ID});
}

void VerifyEmail(db::Database& database, web::Context& ctx) {
  std::string raw = ctx.query("token");
  std::string_view token = core::trimSpace(raw);
  if (token.empty()) return respondAnswer(ctx, kVerifyEmail.noToken);
  // The row holds a digest, so the token from the link is hashed the same way before the search. A
  // result of 0 is no database failure but a token that matched nothing, hence 400 instead of 500.
  auto updated = verifyEmailByToken(database, crypto::sha256Hex(token));
  if (!updated) return respondAnswer(ctx, kVerifyEmail.failed);
  if (*updated == 0) return respondAnswer(ctx, kVerifyEmail.unknownToken);
  json::respondMessage(ctx, 200, "email verified successfully");
}

void Login(db::Database& database, web::Context& ctx) {
  auto request = json::bindBody<LoginRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  auto user = db::findFirst<User>(database, db::where(&User::Email, request->Email));
  // An unknown address gets the same answer as a wrong password, so the text does not tell which
  // of the two was wrong.
  if (!user) return respondAnswer(ctx, kLogin.refused);
  if (!user->IsEmailVerified()) return respondAnswer(ctx, kLogin.unverified);
  if (!checkPassword(request->Password, user->Password)) return respondAnswer(ctx, kLogin.refused);
  respondTokenPair(ctx, *user);
}

void RefreshToken(db::Database& database, web::Context& ctx) {
  auto request = json::bindBody<RefreshRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  auto claims = jwt::ValidateToken(request->RefreshToken, core::getEnv("JWT_REFRESH_SECRET"));
  if (!claims) return respondAnswer(ctx, kRefresh.invalidToken);
  // The row is read afresh because the token alone cannot show that its user was deleted, signed
  // out since, or is not verified.
  auto user = db::findByID<User>(database, claims->UserID);
  if (!user) return respondAnswer(ctx, kRefresh.invalidUser);
  if (revokedFor(*claims, *user)) return respondAnswer(ctx, kRefresh.invalidToken);
  if (!user->IsEmailVerified()) return respondAnswer(ctx, kRefresh.unverified);
  // The name in the token wins; the stored one fills in only when the token has none. The address
  // below comes from the row, so a changed one reaches the new access token.
  const std::string& userName = claims->UserName.empty() ? user->UserName : claims->UserName;
  auto access = jwt::GenerateAccessToken(claims->UserID, user->Email, userName);
  if (!access) return respondAnswer(ctx, kRefresh.accessFailed);
  // Only the access token is renewed: the client goes on using the refresh token it sent.
  json::respondForm(ctx, 200, AccessToken{.Token = std::move(*access)});
}

void Me(db::Database& database, web::Context& ctx) {
  SignedIn caller = signedIn(ctx);
  // The database is asked only when the caller's sign-in carries no name. If that lookup fails,
  // the answer is still 200, with the name left empty.
  if (caller.UserName.empty()) {
    if (auto user = db::findByID<User>(database, caller.UserID)) caller.UserName = user->UserName;
  }
  json::respondForm(
      ctx, 200, CurrentUser{std::move(caller.Email), caller.UserID, std::move(caller.UserName)});
}

void ResendVerification(db::Database& database, const mailer::Mailer& mailer,
                        core::BackgroundQueue& background, web::Context& ctx) {
  // The answer is worded as a condition, so it does not say whether the address has an account or
  // is already verified. The lambda holds database and mailer by reference, so both must outlive
  // whatever runs it.
  answerThenMail(
      database, background, ctx, "if the address needs verifying, a new link has been sent",
      "verification mail",
      [&database, &mailer](User& user) { return mailNewVerification(database, mailer, user); });
}

void Logout(db::Database& database, web::Context& ctx) {
  auto user = db::findByID<User>(database, signedIn(ctx).UserID);
  if (!user) return respondFailure(ctx, user.error(), kLogout.failed, kLogout.unknownUser);
  // Moving the cutoff ends every refresh token the user has been issued so far, not just the one
  // of this session.
  if (auto revoked = revokeRefreshTokens(database, *user); !revoked) {
    return respondFailure(ctx, revoked.error(), kLogout.failed, kLogout.unknownUser);
  }
  json::respondMessage(ctx, 200, "signed out");
}

}  // namespace velbrook::app::accounts
