#include "app/accounts/models/accounts.hpp"

namespace velbrook::app::accounts {

using db::column;

const db::Model<User>& User::model() {
  static const db::Model<User> model{
      "users",
      db::withBase<User>({
          column("user_name", "varchar(255)", &User::UserName).json("username"),
          column("email", "varchar(255)", &User::Email)
              .notNull()
              .uniqueIndex("idx_users_email")
              .json("email"),
          column("password", "varchar(255)", &User::Password),
          column("email_verified", "boolean", &User::EmailVerified)
              .defaults("false")
              .json("email_verified"),
          column("email_verify_token", "varchar(255)", &User::EmailVerifyToken)
              .index("idx_users_email_verify_token"),
          column("email_verified_at", "datetime(3)", &User::EmailVerifiedAt)
              .omitEmptyJson("email_verified_at"),
          column("is_admin", "boolean", &User::IsAdmin).defaults("false").json("is_admin"),
      }),
      {},
  };
  return model;
}

const db::Model<SocialAccount>& SocialAccount::model() {
  static const db::Model<SocialAccount> model{
      "social_accounts",
      db::withBase<SocialAccount>({
          column("user_id", "bigint unsigned", &SocialAccount::UserID)
              .notNull()
              .index()
              .json("user_id"),
          column("provider", "varchar(32)", &SocialAccount::Provider)
              .notNull()
              .uniqueIndex("idx_social_provider_identity")
              .json("provider"),
          column("provider_id", "varchar(191)", &SocialAccount::ProviderID)
              .notNull()
              .uniqueIndex("idx_social_provider_identity")
              .json("provider_id"),
          column("email", "varchar(255)", &SocialAccount::Email).json("email"),
          column("name", "varchar(255)", &SocialAccount::Name).omitEmptyJson("name"),
          column("avatar_url", "varchar(255)", &SocialAccount::AvatarURL)
              .omitEmptyJson("avatar_url"),
      }),
      {{.name = "fk_users_social_accounts", .column = "user_id", .refTable = "users"}},
  };
  return model;
}

const db::Model<Profile>& Profile::model() {
  static const db::Model<Profile> model{
      "profiles",
      db::withBase<Profile>({
          column("user_id", "bigint unsigned", &Profile::UserID).notNull().index().json("user_id"),
          column("avatar_url", "varchar(255)", &Profile::AvatarURL).omitEmptyJson("avatar_url"),
          column("first_name", "varchar(255)", &Profile::FirstName).json("first_name"),
          column("last_name", "varchar(255)", &Profile::LastName).json("last_name"),
      }),
      {{.name = "fk_users_profile", .column = "user_id", .refTable = "users"}},
  };
  return model;
}

}  // namespace velbrook::app::accounts
