/*
 * Checks that the values of token, code and state are masked in a query or a full target while the
 * rest stays as it was, and which header names count as secret. Names are compared without regard
 * to case.
 */
#include "web/redact.hpp"

#include <gtest/gtest.h>

namespace velbrook::web {
namespace {

TEST(RedactTest, HidesTheValuesOfSecretQueryParametersOnly) {
  // A value runs from the first "=" to the next "&", so "a=b" is masked as a whole, while the
  // empty pair and the bare "x" after it stay.
  const std::pair<const char*, const char*> cases[] = {
      {"token=abc123", "token=REDACTED"},
      {"code=4%2F0Ad&state=f00d&scope=email", "code=REDACTED&state=REDACTED&scope=email"},
      {"page=2&token=x&page_size=10", "page=2&token=REDACTED&page_size=10"},
      {"Token=abc&STATE=def", "Token=REDACTED&STATE=REDACTED"},
      {"%74oken=abc", "%74oken=REDACTED"},  // the name handlers read once decoded
      {"token=a=b&&x", "token=REDACTED&&x"},
      {"token", "token"},  // no value to hide
      {"tokens=abc&mycode=1", "tokens=abc&mycode=1"},
      {"q=token%3Dabc", "q=token%3Dabc"},  // a value that merely mentions a name
      {"", ""},
  };
  for (const auto& [query, expected] : cases) {
    EXPECT_EQ(redactQuery(query), expected) << query;
  }
  EXPECT_EQ(redactTarget("/api/v1/auth/verify-email?token=abc"),
            "/api/v1/auth/verify-email?token=REDACTED");
  EXPECT_EQ(redactTarget("/api/v1/posts"), "/api/v1/posts");
}

TEST(RedactTest, KnowsTheCredentialHeaders) {
  for (const char* name :
       {"Authorization", "authorization", "Cookie", "COOKIE", "Proxy-Authorization"}) {
    EXPECT_TRUE(isSecretHeader(name)) << name;
  }
  // The whole name has to match: X-Authorization-Hint contains a secret name and is still not one.
  for (const char* name : {"Origin", "Set-Cookie2", "X-Authorization-Hint", "Content-Type"}) {
    EXPECT_FALSE(isSecretHeader(name)) << name;
  }
}

}  // namespace
}  // namespace velbrook::web
