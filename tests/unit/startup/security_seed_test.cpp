/*
 * Checks how start-up seeds are built from environment variables: origins are reduced to scheme,
 * host and port and merged into a whitelist, and counts are read with a fallback and fill the rate
 * limit rules. The environment belongs to the whole process, so tests that depend on it use the
 * SeedEnv fixture, which clears its list of names around each test. A variable newly set in a test
 * has to join that list, or it leaks into the tests that follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "startup/security_seed.hpp"

namespace velbrook::startup {
namespace {

// Sets variables for one test and removes every variable the seed reads afterwards.
class SeedEnv : public ::testing::Test {
 protected:
  // Clearing beforehand as well drops values inherited from the shell that started the tests. They
  // are not restored later.
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    for (const char* name :
         {"CORS_BOOTSTRAP_WHITELIST_ORIGINS", "CORS_BOOTSTRAP_BLACKLIST_ORIGINS", "APP_BASE_URL",
          "SOCIAL_AUTH_GOOGLE_REDIRECT_URL", "SOCIAL_AUTH_GITHUB_REDIRECT_URL", "VB_TEST_COUNT",
          "RL_BOOTSTRAP_LOGIN_MAX_REQUESTS", "RL_BOOTSTRAP_API_WINDOW_SECONDS",
          "RL_BOOTSTRAP_MAIL_MAX_REQUESTS", "RL_BOOTSTRAP_MAIL_WINDOW_SECONDS"}) {
      unsetenv(name);
    }
  }
};

// The order counts, since the tests compare whole vectors.
const std::vector<std::string> kLoopback = {"http://localhost:8080", "http://localhost:3000",
                                            "http://localhost:5173", "http://127.0.0.1:8080",
                                            "http://127.0.0.1:3000", "http://127.0.0.1:5173"};

TEST(NormalizeOrigin, Table) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Quotes are stripped before spaces are trimmed. Spaces inside the quotes therefore vanish, but
  // a space before the opening quote shields that quote, and the value is refused. An origin needs
  // both a scheme and a host: "example.com" lacks the scheme, and "localhost:3000" reads as the
  // scheme "localhost" without a host.
  const Case cases[] = {
      {"https://Example.COM/path?q=1#frag", "https://example.com"},
      {"HTTP://Shop.Example.com:8443/x", "http://shop.example.com:8443"},
      {"https://user:pw@example.com:9000/", "https://example.com:9000"},
      {"'https://quoted.example'", "https://quoted.example"},
      {"\"'https://mixed.example\"'", "https://mixed.example"},
      {"  https://spaced.example  ", "https://spaced.example"},
      {"\" https://inner-space.example \"", "https://inner-space.example"},
      {" 'https://space-before-quote.example'", ""},
      {"example.com", ""},
      {"localhost:3000", ""},
      {"", ""},
      {"''", ""},
      {"https://", ""},
      {"http://[::1]:3000/a", "http://[::1]:3000"},
      {"not a url", ""},
      {"mailto:someone@example.com", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeOrigin(c.input), c.expected) << c.input;
}

TEST(ParseOriginList, KeepsOrderAndDuplicatesDropsEmpties) {
  EXPECT_TRUE(parseOriginList("").empty());
  EXPECT_EQ(
      parseOriginList("https://a.example, ,bad,https://A.example/x,https://b.example"),
      (std::vector<std::string>{"https://a.example", "https://a.example", "https://b.example"}));
}

TEST_F(SeedEnv, WhitelistWithNothingSetIsTheSixLoopbackOrigins) {
  EXPECT_EQ(bootstrapWhitelistOrigins(), kLoopback);
}

TEST_F(SeedEnv, WhitelistMergesConfiguredBaseAndCallbacksOnce) {
  // The first appearance of an origin fixes its place. The list gives site.example and
  // localhost:3000, the base URL adds nothing, both callbacks reduce to one api.example, and five
  // of the six loopback origins are still new: 2 + 1 + 5 = 8 entries.
  setenv("CORS_BOOTSTRAP_WHITELIST_ORIGINS",
         "https://Site.example/path,https://site.example/,http://localhost:3000", 1);
  setenv("APP_BASE_URL", "https://site.example", 1);
  setenv("SOCIAL_AUTH_GOOGLE_REDIRECT_URL", "https://api.example/api/v1/auth/google/callback", 1);
  setenv("SOCIAL_AUTH_GITHUB_REDIRECT_URL", "https://api.example/api/v1/auth/github/callback?x", 1);
  std::vector<std::string> expected = {"https://site.example",  "http://localhost:3000",
                                       "https://api.example",   "http://localhost:8080",
                                       "http://localhost:5173", "http://127.0.0.1:8080",
                                       "http://127.0.0.1:3000", "http://127.0.0.1:5173"};
  EXPECT_EQ(bootstrapWhitelistOrigins(), expected);
}

TEST_F(SeedEnv, CountsFallBackUnlessPositiveIntegers) {
  struct Case {
    const char* value;
    std::int64_t expected;
  };
  // Surrounding spaces and a plus sign are accepted, but trailing letters are not. A number too
  // large for 64 bits falls back to 7 and is not clamped, while the largest 64-bit value itself is
  // kept.
  const Case cases[] = {{"0", 7},
                        {"-5", 7},
                        {"abc", 7},
                        {"12.5", 7},
                        {" 15 ", 15},
                        {"+15", 15},
                        {"", 7},
                        {"15x", 7},
                        {"99999999999999999999", 7},
                        {"9223372036854775807", INT64_MAX}};
  for (const Case& c : cases) {
    setenv("VB_TEST_COUNT", c.value, 1);
    // Both readers must agree on each row, so envIntOr also has to return the full 64-bit maximum.
    EXPECT_EQ(envIntOr("VB_TEST_COUNT", 7), c.expected) << "'" << c.value << "'";
    EXPECT_EQ(envInt64Or("VB_TEST_COUNT", 7), c.expected) << "'" << c.value << "'";
  }
  // An unset variable is a separate case from the empty string in the table; both give the
  // fallback.
  unsetenv("VB_TEST_COUNT");
  EXPECT_EQ(envIntOr("VB_TEST_COUNT", 7), 7);
}

TEST_F(SeedEnv, RateLimitRulesDefaultsAndOverrides) {
  auto rules = bootstrapRateLimitRules();
  ASSERT_EQ(rules.size(), 5u);
  EXPECT_EQ(rules[0].Name, "api/v1/auth/login");
  EXPECT_EQ(rules[0].Description, "Bootstrap login rate limit");
  EXPECT_EQ(rules[1].Name, "api/v1/auth/register");
  EXPECT_EQ(rules[2].Name, "api");
  EXPECT_EQ(rules[2].Description, "Bootstrap default API rate limit");
  EXPECT_EQ(rules[3].Name, "api/v1/auth/password/forgot");
  EXPECT_EQ(rules[4].Name, "api/v1/auth/verify-email/resend");
  // Reduces the rules to pairs of maximum requests and window seconds, so one comparison covers
  // the numbers and order of the whole list.
  const auto counts = [](const std::vector<rateLimitSeedRule>& list) {
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (const auto& rule : list)
      pairs.emplace_back(rule.MaxRequests, rule.WindowSeconds);
    return pairs;
  };
  EXPECT_EQ(counts(rules), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                               {10, 60}, {5, 60}, {120, 60}, {5, 3600}, {5, 3600}}));

  // Each value is overridden on its own: login becomes 3 requests but keeps its 60 seconds. The
  // API window of 0 is not positive, so 60 stays. The two MAIL variables drive both the password
  // and the resend rule, so {2, 600} appears twice.
  setenv("RL_BOOTSTRAP_LOGIN_MAX_REQUESTS", "3", 1);
  setenv("RL_BOOTSTRAP_API_WINDOW_SECONDS", "0", 1);
  setenv("RL_BOOTSTRAP_MAIL_MAX_REQUESTS", "2", 1);
  setenv("RL_BOOTSTRAP_MAIL_WINDOW_SECONDS", "600", 1);
  EXPECT_EQ(counts(bootstrapRateLimitRules()),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{
                {3, 60}, {5, 60}, {120, 60}, {2, 600}, {2, 600}}));
}

}  // namespace
}  // namespace velbrook::startup
