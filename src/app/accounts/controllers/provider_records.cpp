/*
 * Turns the providers' JSON answers into plain records. Each decoder parses the body, checks that
 * the outer value is an object or array, and lets a MemberReader copy the wanted members. The
 * reader does not stop at a bad member but remembers it, so a decoder must ask ok() before it uses
 * the record. Apart from the token, whether a needed field is present is left to the caller.
 */
#include "app/accounts/controllers/provider_records.hpp"

#include <boost/json.hpp>

namespace velbrook::app::accounts {

// Not "json": in a unity batch the alias would hide velbrook::json from the files after this one.
namespace bj = boost::json;

namespace {

// Reads members of one JSON object into record fields, remembering whether any had the wrong
// kind.
class MemberReader {
 public:
  // Keeps a reference, so the parsed object must outlive the reader.
  explicit MemberReader(const bj::object& object) : object_(object) {}

  // {"name": null} leaves `out` as it was, while {"name": 5} leaves it and marks the reader as
  // failed. Returning the reader allows the calls to be chained.
  MemberReader& text(std::string_view key, std::string& out) {
    if (const bj::value* value = present(key)) {
      if (value->is_string()) {
        out = std::string(value->get_string());
      } else {
        ok_ = false;
      }
    }
    return *this;
  }

  MemberReader& flag(std::string_view key, bool& out) {
    if (const bj::value* value = present(key)) {
      if (value->is_bool()) {
        out = value->get_bool();
      } else {
        ok_ = false;
      }
    }
    return *this;
  }

  // Whole numbers within the signed 64-bit range only.
  MemberReader& integer(std::string_view key, std::int64_t& out) {
    if (const bj::value* value = present(key)) {
      // Boost.JSON stores 5 as int64, 5.0 as a double and numbers above the signed range as
      // uint64, so the last two fail here.
      if (value->is_int64()) {
        out = value->get_int64();
      } else {
        ok_ = false;
      }
    }
    return *this;
  }

  bool ok() const { return ok_; }

 private:
  // Treats a missing key and a null alike, which is why neither counts as a wrong kind.
  const bj::value* present(std::string_view key) const {
    const bj::value* value = object_.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
  }

  const bj::object& object_;
  // Once false it stays false, so one check at the end covers the whole chain.
  bool ok_ = true;
};

core::Result<bj::value> parse(std::string_view body) {
  boost::system::error_code error;
  // The overload with an error code reports bad input there instead of throwing; text after the
  // JSON value is an error too.
  bj::value value = bj::parse(body, error);
  if (error) return core::fail("decode provider answer: not JSON");
  return value;
}

core::Result<bj::object> parseObject(std::string_view body) {
  auto value = parse(body);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return core::fail("decode provider answer: not a JSON object");
  return std::move(value->get_object());
}

std::unexpected<core::Error> wrongKind() {
  return core::fail("decode provider answer: a value of the wrong kind");
}

}  // namespace

core::Result<ProviderToken> decodeProviderToken(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return std::unexpected(object.error());
  ProviderToken token;
  std::string error;
  MemberReader reader(*object);
  reader.text("access_token", token.AccessToken)
      .text("token_type", token.TokenType)
      .text("error", error);
  if (!reader.ok()) return wrongKind();
  // The provider's own error text is not kept: it must not reach an answer or a log.
  if (!error.empty()) return core::fail("token request refused by the provider");
  if (token.AccessToken.empty()) return core::fail("token answer without an access token");
  return token;
}

core::Result<googleUserInfo> decodeGoogleUserInfo(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return std::unexpected(object.error());
  googleUserInfo info;
  MemberReader reader(*object);
  reader.text("sub", info.Sub)
      .text("email", info.Email)
      .flag("email_verified", info.EmailVerified)
      .text("name", info.Name)
      .text("picture", info.Picture)
      .text("given_name", info.GivenName)
      .text("family_name", info.FamilyName);
  if (!reader.ok()) return wrongKind();
  // An answer without "sub" or "email" still succeeds, with those fields empty.
  return info;
}

core::Result<githubUserInfo> decodeGitHubUserInfo(std::string_view body) {
  auto object = parseObject(body);
  if (!object) return std::unexpected(object.error());
  githubUserInfo info;
  MemberReader reader(*object);
  // A missing id stays 0, which githubProfileFrom later refuses.
  reader.integer("id", info.ID)
      .text("login", info.Login)
      .text("name", info.Name)
      .text("email", info.Email)
      .text("avatar_url", info.AvatarURL);
  if (!reader.ok()) return wrongKind();
  return info;
}

core::Result<std::vector<githubEmailInfo>> decodeGitHubEmails(std::string_view body) {
  auto value = parse(body);
  if (!value) return std::unexpected(value.error());
  if (!value->is_array()) return core::fail("decode provider answer: not a JSON array");
  std::vector<githubEmailInfo> emails;
  for (const bj::value& item : value->get_array()) {
    // One bad entry fails the whole list rather than being skipped; an empty array is a valid,
    // empty list.
    if (!item.is_object()) return wrongKind();
    githubEmailInfo info;
    MemberReader reader(item.get_object());
    reader.text("email", info.Email).flag("verified", info.Verified).flag("primary", info.Primary);
    if (!reader.ok()) return wrongKind();
    emails.push_back(std::move(info));
  }
  return emails;
}

}  // namespace velbrook::app::accounts
