#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/describe/class.hpp>

#include "core/error.hpp"
#include "db/model.hpp"
#include "db/session.hpp"

namespace velbrook::app::accounts {

using db::Time;

struct User : db::RecordBase {
  std::string UserName;
  std::string Email;
  std::string Password;  // bcrypt hash; empty for accounts made by social sign-in
  std::optional<bool> EmailVerified;
  std::string EmailVerifyToken;
  std::optional<Time> EmailVerifiedAt;
  std::optional<bool> IsAdmin;
  // Refresh tokens issued before this whole second are refused (sign-out, password change).
  std::optional<Time> TokensValidAfter;

  bool IsEmailVerified() const { return EmailVerified.value_or(false); }
  static const db::Model<User>& model();
};
BOOST_DESCRIBE_STRUCT(User, (db::RecordBase),
                      (UserName, Email, Password, EmailVerified, EmailVerifyToken, EmailVerifiedAt,
                       IsAdmin, TokensValidAfter))

struct SocialAccount : db::RecordBase {
  std::uint64_t UserID = 0;
  std::string Provider;
  std::string ProviderID;
  std::string Email;
  std::string Name;
  std::string AvatarURL;

  static const db::Model<SocialAccount>& model();
};

// Migrated for the site's own use; no operation of the service reads or writes it.
struct Profile : db::RecordBase {
  std::uint64_t UserID = 0;
  std::string AvatarURL;
  std::string FirstName;
  std::string LastName;

  static const db::Model<Profile>& model();
};

// A pending password reset: one per user, the mailed token held only as its SHA-256 digest.
struct PasswordReset : db::RecordBase {
  std::uint64_t UserID = 0;
  std::string TokenDigest;
  std::optional<Time> ExpiresAt;

  static const db::Model<PasswordReset>& model();
};

// Whether the live user `userID` is an administrator (an unset flag is not); an error of kind
// NotFound when there is no such user. A missing user is an answer, not a failure: it is not
// logged.
core::Result<bool> findIsAdmin(db::Session& session, std::uint64_t userID);

// Marks the live user holding the verification token digest verified, the token used up; the
// number of rows matched (0: no live user holds that digest).
core::Result<std::uint64_t> verifyEmailByToken(db::Session& session, const std::string& digest);

}  // namespace velbrook::app::accounts
