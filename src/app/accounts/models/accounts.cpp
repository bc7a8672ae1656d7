/*
 * Defines the tables behind the accounts records and runs two hand-written statements on users.
 * Each model() ties a struct's members to column names, SQL types, indexes and foreign keys, and
 * db::withBase wraps the record's own columns. The two query functions take the table name from
 * User::model() but spell out the column names in their SQL, so renaming a column means changing
 * both places. Both pass over rows whose deleted_at is set, and both hand a session error back to
 * the caller.
 */
#include "app/accounts/models/accounts.hpp"

#include <fmt/format.h>

#include "core/clock.hpp"
#include "db/sql.hpp"

namespace velbrook::app::accounts {

using db::column;

const db::Model<User>& User::model() {
  // Built on the first call and shared afterwards; C++ makes the initialisation of a
  // function-local static thread-safe. The password, email_verify_token and tokens_valid_after
  // columns carry no json() mark, unlike their neighbours. The unique index covers email alone, so
  // a soft-deleted user still holds its address.
  static const db::Model<User> model{
      "users",
      db::withBase<User>({
          column("user_name", "varchar(255)", &User::UserName).json("username"),
          column("email", "varchar(255)", &User::Email)
              .notNull()
              .uniqueIndex("idx_users_email")
              .json(),
          column("password", "varchar(255)", &User::Password),
          column("email_verified", "boolean", &User::EmailVerified).defaults("false").json(),
          column("email_verify_token", "varchar(255)", &User::EmailVerifyToken)
              .index("idx_users_email_verify_token"),
          column("email_verified_at", "datetime(3)", &User::EmailVerifiedAt).omitEmptyJson(),
          column("is_admin", "boolean", &User::IsAdmin).defaults("false").json(),
          column("tokens_valid_after", "datetime(3)", &User::TokensValidAfter),
      }),
      {},
  };
  return model;
}

const db::Model<SocialAccount>& SocialAccount::model() {
  // provider and provider_id name the same unique index, so the pair must be unique, not either
  // column alone: ("a", "42") and ("b", "42") can both be stored, a second ("a", "42") cannot.
  static const db::Model<SocialAccount> model{
      "social_accounts",
      db::withBase<SocialAccount>({
          column("user_id", "bigint unsigned", &SocialAccount::UserID).notNull().index().json(),
          column("provider", "varchar(32)", &SocialAccount::Provider)
              .notNull()
              .uniqueIndex("idx_social_provider_identity")
              .json(),
          column("provider_id", "varchar(191)", &SocialAccount::ProviderID)
              .notNull()
              .uniqueIndex("idx_social_provider_identity")
              .json(),
          column("email", "varchar(255)", &SocialAccount::Email).json(),
          column("name", "varchar(255)", &SocialAccount::Name).omitEmptyJson(),
          column("avatar_url", "varchar(255)", &SocialAccount::AvatarURL).omitEmptyJson(),
      }),
      {{.name = "fk_users_social_accounts", .column = "user_id", .refTable = "users"}},
  };
  return model;
}

const db::Model<Profile>& Profile::model() {
  // The index on user_id is a plain one, so the table itself does not stop a user from having
  // several profiles.
  static const db::Model<Profile> model{
      "profiles",
      db::withBase<Profile>({
          column("user_id", "bigint unsigned", &Profile::UserID).notNull().index().json(),
          column("avatar_url", "varchar(255)", &Profile::AvatarURL).omitEmptyJson(),
          column("first_name", "varchar(255)", &Profile::FirstName).json(),
          column("last_name", "varchar(255)", &Profile::LastName).json(),
      }),
      {{.name = "fk_users_profile", .column = "user_id", .refTable = "users"}},
  };
  return model;
}

const db::Model<PasswordReset>& PasswordReset::model() {
  // The unique index on user_id is what holds a user to one pending reset: a second request has to
  // replace the stored row, as a second insert would fail. No column here is marked for JSON.
  static const db::Model<PasswordReset> model{
      "password_resets",
      db::withBase<PasswordReset>({
          column("user_id", "bigint unsigned", &PasswordReset::UserID)
              .notNull()
              .uniqueIndex("idx_password_resets_user"),
          column("token_digest", "varchar(64)", &PasswordReset::TokenDigest)
              .notNull()
              .uniqueIndex("idx_password_resets_token_digest"),
          column("expires_at", "datetime(3)", &PasswordReset::ExpiresAt).notNull(),
      }),
      {{.name = "fk_users_password_resets", .column = "user_id", .refTable = "users"}},
  };
  return model;
}

core::Result<bool> findIsAdmin(db::Session& session, std::uint64_t userID) {
  static const std::string sql = fmt::format(
      "SELECT `id`,`is_admin` FROM {} WHERE `id` = ? AND `deleted_at` IS NULL ORDER BY `id` "
      "LIMIT 1",
      db::quoteIdentifier(User::model().table));
  // The flag is read by position: id is column 0 and is_admin column 1, so the order of the SELECT
  // list must stay as it is.
  auto rows = session.query(sql, {userID});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return core::fail(std::string(db::kRecordNotFound), core::ErrorKind::NotFound);
  // NULL reads as 0: not an administrator.
  return db::asSigned(rows->front().at(1)) != 0;
}

core::Result<std::uint64_t> verifyEmailByToken(db::Session& session, const std::string& digest) {
  static const std::string sql = fmt::format(
      "UPDATE {} SET `email_verified` = ?, `email_verify_token` = ?, `email_verified_at` = ?, "
      "`updated_at` = ? WHERE `email_verify_token` = ? AND `deleted_at` IS NULL",
      db::quoteIdentifier(User::model().table));
  // Read once, so email_verified_at and updated_at get the same instant.
  core::Time now = core::nowMillis();
  // The values fill the placeholders in order, the digest last, for the WHERE clause. Finding and
  // changing the row is one statement, so an unknown digest is no error here but a count of 0,
  // which the caller has to check.
  auto updated = session.exec(sql, {true, std::string(), now, now, digest});
  if (!updated) return std::unexpected(updated.error());
  return updated->affectedRows;
}

}  // namespace velbrook::app::accounts
