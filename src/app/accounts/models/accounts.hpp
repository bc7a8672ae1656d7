#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/model.hpp"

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

  bool IsEmailVerified() const { return EmailVerified.value_or(false); }
  static const db::Model<User>& model();
};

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

}  // namespace velbrook::app::accounts
