#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "pkg/jwt/claims.hpp"

namespace velbrook::jwt {

inline constexpr std::chrono::seconds kAccessTokenLifetime{900};
inline constexpr std::chrono::seconds kRefreshTokenLifetime{604800};

// HS256 token for the user, signed with JWT_SECRET (read at every call), valid from `now` for
// kAccessTokenLifetime. Fails when the secret is empty. `now` is a parameter so tests can pin it.
core::Result<std::string> GenerateAccessToken(std::uint64_t userID, const std::string& email,
                                              const std::string& userName,
                                              core::Time now = std::chrono::system_clock::now());

// The same, signed with JWT_REFRESH_SECRET and valid for kRefreshTokenLifetime.
core::Result<std::string> GenerateRefreshToken(std::uint64_t userID, const std::string& email,
                                               const std::string& userName,
                                               core::Time now = std::chrono::system_clock::now());

// The token's claims when it is well formed, signed with HS256, HS384 or HS512 under `secret`,
// not expired (`now` strictly before exp) and not early (`now` not before nbf).
core::Result<Claims> ValidateToken(std::string_view token, std::string_view secret,
                                   core::Time now = std::chrono::system_clock::now());

}  // namespace velbrook::jwt
