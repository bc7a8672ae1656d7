/*
 * Mints and validates three-part tokens signed with an HMAC. Minting joins the encoded header and
 * claims with a dot, signs that text and appends the encoded signature. Validation goes the other
 * way: it splits and decodes the parts, picks the digest named by the header, recomputes the
 * signature over the received text and then checks the times. Claims are parsed before the
 * signature is compared, but are returned only after all checks have passed.
 */
#include "pkg/jwt/jwt.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <boost/json.hpp>
#include <optional>

#include "core/env.hpp"
#include "core/text.hpp"
#include "pkg/jwt/base64url.hpp"

namespace velbrook::jwt {

namespace {

constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

// Pairs a header's algorithm name with the OpenSSL getter for its digest; the getter is called
// only once a name has matched.
struct HmacAlgorithm {
  std::string_view name;
  const EVP_MD* (*digest)();
};

constexpr std::array kHmacAlgorithms = {
    HmacAlgorithm{"HS256", EVP_sha256},
    HmacAlgorithm{"HS384", EVP_sha384},
    HmacAlgorithm{"HS512", EVP_sha512},
};

// Known algorithms that do not sign with a shared secret: named, but never accepted.
constexpr std::array<std::string_view, 11> kOtherAlgorithms = {
    "RS256", "RS384", "RS512", "PS256", "PS384", "PS512",
    "ES256", "ES384", "ES512", "EdDSA", "none",
};

// The result is raw bytes, not text: 32 for SHA-256, 48 for SHA-384 and 64 for SHA-512. It is
// empty only when OpenSSL reports a failure.
std::optional<std::string> hmac(const EVP_MD* digest, std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (!HMAC(digest, key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
            &length)) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// Shared by both kinds of token, which differ only in the secret's variable and the lifetime.
core::Result<std::string> mint(const char* secretVariable, std::chrono::seconds lifetime,
                               std::uint64_t userID, const std::string& email,
                               const std::string& userName, core::Time now) {
  std::string secret = core::getEnv(secretVariable);
  // An empty key would still produce a signature, one that anybody could reproduce, so minting
  // stops here.
  if (secret.empty()) return core::fail(std::string(secretVariable) + " is empty");
  // Expiry is counted from the floored second: a token minted at 1000.7 with a lifetime of 900 has
  // iat 1000 and exp 1900.
  NumericDate issuedAt = std::chrono::floor<std::chrono::seconds>(now);
  Claims claims;
  claims.UserID = userID;
  claims.Email = email;
  claims.UserName = userName;
  claims.ExpiresAt = issuedAt + lifetime;
  claims.IssuedAt = issuedAt;
  std::string token = encodeSegment(kHeader);
  token.append(".").append(encodeSegment(encodeClaims(claims)));
  // At this point token holds exactly "header.payload", the text the signature must cover; the
  // second dot and the signature are appended only afterwards.
  std::optional<std::string> signature = hmac(EVP_sha256(), secret, token);
  if (!signature) return core::fail("token signing failed");
  token.append(".").append(encodeSegment(*signature));
  return token;
}

// Only alg is read; other header members, typ included, have no influence on validation.
core::Result<std::string> readAlgorithm(std::string_view header) {
  boost::system::error_code error;
  boost::json::value parsed = boost::json::parse(header, error);
  if (error || !parsed.is_object()) return core::fail("header is not a JSON object");
  const boost::json::value* alg = parsed.get_object().if_contains("alg");
  if (!alg || !alg->is_string()) return core::fail("header has no alg");
  return std::string(alg->get_string());
}

// Both kinds of miss are errors and differ only in their message, so a header can choose among the
// HMAC digests and nothing else.
core::Result<const EVP_MD*> hmacDigest(std::string_view algorithm) {
  for (const HmacAlgorithm& known : kHmacAlgorithms) {
    if (known.name == algorithm) return known.digest();
  }
  if (std::ranges::find(kOtherAlgorithms, algorithm) != kOtherAlgorithms.end()) {
    return core::fail("unexpected signing method");
  }
  return core::fail("unknown signing method");
}

// Marks errors about the token's form; errors about the algorithm, signature or times are returned
// without this prefix.
core::Error malformed(const core::Error& cause) {
  return core::wrap("malformed token", cause);
}

}  // namespace

core::Result<std::string> GenerateAccessToken(std::uint64_t userID, const std::string& email,
                                              const std::string& userName, core::Time now) {
  return mint("JWT_SECRET", kAccessTokenLifetime, userID, email, userName, now);
}

core::Result<std::string> GenerateRefreshToken(std::uint64_t userID, const std::string& email,
                                               const std::string& userName, core::Time now) {
  return mint("JWT_REFRESH_SECRET", kRefreshTokenLifetime, userID, email, userName, now);
}

core::Result<Claims> ValidateToken(std::string_view token, std::string_view secret,
                                   core::Time now) {
  // Checked before the token is looked at, since with an empty key anyone could compute a matching
  // signature.
  if (secret.empty()) return core::fail("empty signing secret");
  std::vector<std::string_view> parts = core::split(token, '.');
  if (parts.size() != 3) return std::unexpected(malformed({"token must have three parts"}));
  std::optional<std::string> header = decodeSegment(parts[0]);
  std::optional<std::string> payload = decodeSegment(parts[1]);
  std::optional<std::string> signature = decodeSegment(parts[2]);
  if (!header || !payload || !signature) {
    return std::unexpected(malformed({"segment is not base64url"}));
  }
  core::Result<std::string> algorithm = readAlgorithm(*header);
  if (!algorithm) return std::unexpected(malformed(algorithm.error()));
  core::Result<Claims> claims = decodeClaims(*payload);
  if (!claims) return std::unexpected(malformed(claims.error()));
  // Reached only with readable claims, so a token with both a bad payload and a foreign algorithm
  // is reported as malformed.
  core::Result<const EVP_MD*> digest = hmacDigest(*algorithm);
  if (!digest) return std::unexpected(digest.error());

  // Takes the text as received instead of encoding the parts again. With parts of 2 and 3
  // characters the length is 2 + 1 + 3 = 6, which includes the first dot but not the second.
  std::string_view signingInput = token.substr(0, parts[0].size() + 1 + parts[1].size());
  std::optional<std::string> expected = hmac(*digest, secret, signingInput);
  // The sizes must match before the comparison, which reads expected->size() bytes from both. A
  // signature mismatch and the time checks below share one message, so the caller can't tell which
  // of them failed.
  if (!expected || expected->size() != signature->size() ||
      CRYPTO_memcmp(expected->data(), signature->data(), expected->size()) != 0) {
    return core::fail("invalid token");
  }
  // The claims hold whole seconds, so comparing whole seconds decides exactly.
  NumericDate second = std::chrono::floor<std::chrono::seconds>(now);
  // With exp 1900, a call at 1899.9 is floored to 1899 and accepted, while 1900.0 is refused. A
  // token without exp or nbf skips that check.
  if (claims->ExpiresAt && second >= *claims->ExpiresAt) return core::fail("invalid token");
  if (claims->NotBefore && second < *claims->NotBefore) return core::fail("invalid token");
  return claims;
}

}  // namespace velbrook::jwt
