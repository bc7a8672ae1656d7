/*
 * Mints access and refresh tokens under secrets held in the environment, then checks them against
 * a fixed string, by their decoded bytes and by passing them to ValidateToken. The kKinds table
 * runs the same test bodies over both minters, and the fixture sets both secrets so that a test
 * overrides only the one it studies. Each test passes the time in, so no result depends on the
 * clock.
 */
#include <gtest/gtest.h>

#include "pkg/jwt/jwt.hpp"
#include "unit/pkg/jwt/token_support.hpp"

namespace velbrook::jwt {
namespace {

using test::at;
using test::ScopedEnv;

using Minter = core::Result<std::string> (*)(std::uint64_t, const std::string&, const std::string&,
                                             core::Time);

// Ties a minter to the variable its secret is read from and to the seconds between iat and exp.
struct Kind {
  const char* name;
  Minter mint;
  const char* secretVariable;
  std::int64_t lifetime;
};

// 900 seconds are 15 minutes and 604800 seconds are 7 days.
const Kind kKinds[] = {
    {"access", GenerateAccessToken, "JWT_SECRET", 900},
    {"refresh", GenerateRefreshToken, "JWT_REFRESH_SECRET", 604800},
};

// The two secrets must differ, or the test that tries each token under the other kind's secret
// would prove nothing.
class MintTest : public ::testing::Test {
 protected:
  ScopedEnv access_{"JWT_SECRET", "access-secret"};
  ScopedEnv refresh_{"JWT_REFRESH_SECRET", "refresh-secret"};
};

// Computed independently (Python's hmac and base64 modules) for user 42 at 1700000000.7.
TEST_F(MintTest, AccessTokenMatchesAnIndependentlyComputedToken) {
  // This local hides the fixture's value and is destroyed before the fixture's members, so the old
  // values come back in the right order.
  ScopedEnv secret("JWT_SECRET", "test-secret");
  auto token = GenerateAccessToken(42, "ada@example.com", "ada", at(1700000000, 700));
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(*token,
            "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
            "eyJ1c2VyX2lkIjo0MiwiZW1haWwiOiJhZGFAZXhhbXBsZS5jb20iLCJ1c2VybmFtZSI6ImFkYSIsImV4cCI6MT"
            "cwMDAwMDkwMCwiaWF0IjoxNzAwMDAwMDAwfQ.oRB3oWE4mprv0D_-zzd9yTWcqS1ACzdXc3G3AlVDBPU");
}

TEST_F(MintTest, HeaderAndPayloadBytesAreExact) {
  struct Case {
    std::string userName;
    const char* payloadFormat;  // %lld: exp then iat
  };
  // The largest user id shows that it never passes through a signed or floating type, the quote in
  // the address must be escaped, and an empty user name drops the whole member.
  const Case cases[] = {
      {"ada",
       R"({"user_id":18446744073709551615,"email":"a\"b@example.com","username":"ada","exp":%lld,"iat":%lld})"},
      {"", R"({"user_id":18446744073709551615,"email":"a\"b@example.com","exp":%lld,"iat":%lld})"},
  };
  for (const Kind& kind : kKinds) {
    for (const Case& c : cases) {
      // The 999 milliseconds are cut off, not rounded up: iat stays 1700000000.
      auto token = kind.mint(UINT64_MAX, "a\"b@example.com", c.userName, at(1700000000, 999));
      ASSERT_TRUE(token) << kind.name;
      test::Parts parts = test::decodeParts(*token);
      EXPECT_EQ(parts.header, R"({"alg":"HS256","typ":"JWT"})") << kind.name;
      char expected[256];
      std::snprintf(expected, sizeof expected, c.payloadFormat, 1700000000LL + kind.lifetime,
                    1700000000LL);
      EXPECT_EQ(parts.payload, expected) << kind.name;
    }
  }
}

TEST_F(MintTest, EachKindValidatesOnlyUnderItsOwnSecret) {
  for (const Kind& kind : kKinds) {
    core::Time now = at(1700000000, 300);
    auto token = kind.mint(7, "u@example.com", "", now);
    ASSERT_TRUE(token) << kind.name;
    auto claims = ValidateToken(*token, std::getenv(kind.secretVariable), now);
    ASSERT_TRUE(claims) << kind.name << ": " << claims.error().message;
    EXPECT_EQ(claims->UserID, 7u);
    EXPECT_EQ(claims->Email, "u@example.com");
    EXPECT_EQ(claims->UserName, "");
    ASSERT_TRUE(claims->GetIssuedAt() && claims->GetExpirationTime());
    EXPECT_EQ((*claims->GetExpirationTime() - *claims->GetIssuedAt()).count(), kind.lifetime);
    // Comparing with a std::string compares the text; two plain char pointers would compare
    // addresses.
    const char* other =
        kind.secretVariable == std::string("JWT_SECRET") ? "refresh-secret" : "access-secret";
    auto refused = ValidateToken(*token, other, now);
    ASSERT_FALSE(refused) << kind.name;
    EXPECT_EQ(refused.error().message, "invalid token");
  }
}

TEST_F(MintTest, SecretIsUsedByteForByte) {
  ScopedEnv secret("JWT_SECRET", " spaced ");
  auto token = GenerateAccessToken(1, "e", "n", at(1700000000));
  ASSERT_TRUE(token);
  EXPECT_TRUE(ValidateToken(*token, " spaced ", at(1700000000)));
  EXPECT_FALSE(ValidateToken(*token, "spaced", at(1700000000)));
}

TEST_F(MintTest, EmptySecretRefusesMinting) {
  for (const Kind& kind : kKinds) {
    // A null value stands for a cleared variable and "" for one set to nothing; both must give the
    // same error, which names the variable.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
      ScopedEnv secret(kind.secretVariable, value);
      auto token = kind.mint(1, "e@example.com", "n", at(1700000000));
      ASSERT_FALSE(token) << kind.name;
      EXPECT_EQ(token.error().message, std::string(kind.secretVariable) + " is empty");
    }
  }
}

}  // namespace
}  // namespace velbrook::jwt
