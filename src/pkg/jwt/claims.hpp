#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace velbrook::jwt {

// Token times are whole seconds since the Unix epoch.
using NumericDate = std::chrono::sys_seconds;

// The payload of access and refresh tokens. JSON keys in field order: user_id, email, username,
// then the registered claims iss, sub, aud, exp, nbf, iat, jti; empty ones are left out (user_id
// and email are always written).
struct Claims {
  std::uint64_t UserID = 0;
  std::string Email;
  std::string UserName;

  std::string Issuer;
  std::string Subject;
  std::vector<std::string> Audience;
  std::optional<NumericDate> ExpiresAt;
  std::optional<NumericDate> NotBefore;
  std::optional<NumericDate> IssuedAt;
  std::string ID;

  // What validation reads; an absent claim comes back empty.
  const std::vector<std::string>& GetAudience() const { return Audience; }
  std::optional<NumericDate> GetExpirationTime() const { return ExpiresAt; }
  std::optional<NumericDate> GetIssuedAt() const { return IssuedAt; }
  const std::string& GetIssuer() const { return Issuer; }
  std::optional<NumericDate> GetNotBefore() const { return NotBefore; }
  const std::string& GetSubject() const { return Subject; }
};

// Compact JSON (no white space) in the key order above.
std::string encodeClaims(const Claims& claims);

// Reads a payload object. Unknown keys are ignored and null counts as absent; a value of the
// wrong JSON kind (user_id not a non-negative integer, a string date, ...) is an error.
core::Result<Claims> decodeClaims(std::string_view json);

}  // namespace velbrook::jwt
