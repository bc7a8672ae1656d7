/*
 * Maps token claims to and from a JSON object. Encoding adds members one after another, and their
 * order of insertion is the order in the text. Decoding parses the whole text, then hands each
 * non-null member to a reader chosen by its key; the first reader that refuses its value ends the
 * decoding with an error naming the claim.
 */
#include "pkg/jwt/claims.hpp"

#include <boost/json.hpp>
#include <cmath>

namespace velbrook::jwt {

// Not "json": in a unity batch the alias would hide velbrook::json from the files after this one.
namespace bj = boost::json;

namespace {

// Writes the count of whole seconds since the epoch; a date that is not set adds no member.
void putDate(bj::object& object, std::string_view key, const std::optional<NumericDate>& date) {
  if (date) object.emplace(key, date->time_since_epoch().count());
}

void putText(bj::object& object, std::string_view key, const std::string& text) {
  if (!text.empty()) object.emplace(key, text);
}

bool readText(const bj::value& value, std::string& out) {
  if (!value.is_string()) return false;
  out.assign(value.get_string().begin(), value.get_string().end());
  return true;
}

bool readUserID(const bj::value& value, std::uint64_t& out) {
  if (value.is_uint64()) {
    out = value.get_uint64();
    return true;
  }
  if (value.is_int64() && value.get_int64() >= 0) {
    out = static_cast<std::uint64_t>(value.get_int64());
    return true;
  }
  return false;
}

// RFC 7519 allows fractional dates; they are cut to the whole second like the ones we mint.
bool readDate(const bj::value& value, std::optional<NumericDate>& out) {
  // An integer too large for a signed 64-bit value is parsed as unsigned, so it fails this test
  // and the double test below.
  if (value.is_int64()) {
    out = NumericDate(std::chrono::seconds(value.get_int64()));
    return true;
  }
  // The bound keeps the seconds count inside a signed 64-bit integer.
  constexpr double kLimit = 9.0e18;
  if (!value.is_double() || !std::isfinite(value.get_double()) ||
      std::fabs(value.get_double()) >= kLimit) {
    return false;
  }
  // floor rounds towards the past for negative dates too: 1000.9 becomes 1000 and -1.5 becomes -2,
  // where a plain cast would give -1.
  out =
      NumericDate(std::chrono::seconds(static_cast<std::int64_t>(std::floor(value.get_double()))));
  return true;
}

// A single audience may be written as a bare string.
bool readAudience(const bj::value& value, std::vector<std::string>& out) {
  if (value.is_string()) {
    out.emplace_back(value.get_string());
    return true;
  }
  if (!value.is_array()) return false;
  for (const bj::value& item : value.get_array()) {
    if (!item.is_string()) return false;
    out.emplace_back(item.get_string());
  }
  return true;
}

// Returns false only for a known key with a value of the wrong kind; an unknown key falls through
// to true, so extra claims don't fail the token.
bool readMember(std::string_view key, const bj::value& value, Claims& claims) {
  if (key == "user_id") return readUserID(value, claims.UserID);
  if (key == "email") return readText(value, claims.Email);
  if (key == "username") return readText(value, claims.UserName);
  if (key == "iss") return readText(value, claims.Issuer);
  if (key == "sub") return readText(value, claims.Subject);
  if (key == "aud") return readAudience(value, claims.Audience);
  if (key == "exp") return readDate(value, claims.ExpiresAt);
  if (key == "nbf") return readDate(value, claims.NotBefore);
  if (key == "iat") return readDate(value, claims.IssuedAt);
  if (key == "jti") return readText(value, claims.ID);
  return true;
}

}  // namespace

std::string encodeClaims(const Claims& claims) {
  bj::object object;
  object.emplace("user_id", claims.UserID);
  object.emplace("email", claims.Email);
  putText(object, "username", claims.UserName);
  putText(object, "iss", claims.Issuer);
  putText(object, "sub", claims.Subject);
  // One audience is written as a bare string and several as an array; readAudience takes both
  // forms, so either survives a round trip.
  if (claims.Audience.size() == 1) {
    object.emplace("aud", claims.Audience.front());
  } else if (!claims.Audience.empty()) {
    bj::array audience;
    for (const std::string& item : claims.Audience)
      audience.emplace_back(item);
    object.emplace("aud", std::move(audience));
  }
  putDate(object, "exp", claims.ExpiresAt);
  putDate(object, "nbf", claims.NotBefore);
  putDate(object, "iat", claims.IssuedAt);
  putText(object, "jti", claims.ID);
  return bj::serialize(object);
}

core::Result<Claims> decodeClaims(std::string_view text) {
  boost::system::error_code error;
  bj::value parsed = bj::parse(text, error);
  // Valid JSON of another kind, such as an array or a number, gets the same error as text that
  // doesn't parse.
  if (error || !parsed.is_object()) return core::fail("payload is not a JSON object");
  Claims claims;
  for (const bj::key_value_pair& member : parsed.get_object()) {
    // Skipping null here leaves the field at its default, and spares the readers from having to
    // allow for it.
    if (member.value().is_null()) continue;
    if (!readMember(member.key(), member.value(), claims)) {
      return core::fail("claim " + std::string(member.key()) + " has the wrong type");
    }
  }
  return claims;
}

}  // namespace velbrook::jwt
