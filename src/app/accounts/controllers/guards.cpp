/*
 * Guards that run ahead of a handler and either let the request through or answer it and abort the
 * context. The first checks the bearer token and stores its claims in the context; the second
 * reads the user id back from there and asks the database whether that user is an admin. The admin
 * guard therefore has to run after the token guard, or it sees user id 0 and refuses with 401.
 */
#include "app/accounts/controllers/guards.hpp"

#include <string>

#include "app/accounts/models/accounts.hpp"
#include "app/common/failure.hpp"
#include "core/env.hpp"
#include "pkg/jwt/jwt.hpp"

namespace velbrook::app::accounts {

namespace {

constexpr std::string_view kBearer = "Bearer ";
// Where AuthRequired leaves the token's claims in the context.
constexpr const char* kUserID = "user_id";
constexpr const char* kEmail = "email";
constexpr const char* kUserName = "username";

// The guards' refusals.
constexpr struct {
  Answer noBearer{401, "authorization header missing or malformed"};
  Answer badToken{401, "invalid or expired access token"};
  Answer noUser{401, "unauthorized"};
  Answer unknownUser{401, "invalid user"};
  Answer notAdmin{403, "admin role required"};
} kRefusals;

void refuse(web::Context& ctx, const Answer& answer) {
  respondAnswer(ctx, answer);
  ctx.abort();
}

}  // namespace

web::Handler AuthRequired() {
  return [](web::Context& ctx) {
    std::string authorization = ctx.firstHeader("Authorization");
    if (!authorization.starts_with(kBearer)) {
      refuse(ctx, kRefusals.noBearer);
      return;
    }
    // The view points into the local authorization string, which must outlive the validation.
    std::string_view token = std::string_view(authorization).substr(kBearer.size());
    auto claims = jwt::ValidateToken(token, core::getEnv("JWT_SECRET"));
    if (!claims) {
      refuse(ctx, kRefusals.badToken);
      return;
    }
    ctx.set(kUserID, claims->UserID);
    ctx.set(kEmail, claims->Email);
    ctx.set(kUserName, claims->UserName);
  };
}

SignedIn signedIn(const web::Context& ctx) {
  return {ctx.getUint(kUserID), ctx.getString(kEmail), ctx.getString(kUserName)};
}

web::Handler AdminRequired(db::Database& database) {
  // The handler keeps a reference, so the database must outlive it.
  return [&database](web::Context& ctx) {
    std::uint64_t userID = signedIn(ctx).UserID;
    if (userID == 0) {
      refuse(ctx, kRefusals.noUser);
      return;
    }
    auto isAdmin = findIsAdmin(database, userID);
    // An absent result gives 401, whereas a user found without the role gets 403 below.
    if (!isAdmin) {
      refuse(ctx, kRefusals.unknownUser);
      return;
    }
    if (!*isAdmin) refuse(ctx, kRefusals.notAdmin);
  };
}

}  // namespace velbrook::app::accounts
