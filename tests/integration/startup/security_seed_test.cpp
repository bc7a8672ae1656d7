/*
 * Runs SeedSecurityDefaults on real tables and compares the rows it leaves in the allow list, the
 * block list and the rate limits. The fixture first unsets the bootstrap variables, each test sets
 * the ones it needs, and seed() does the work. Tests of repeated seeding take a snapshot of all
 * three tables, seed again and expect the same text. The last test moves one table aside at a time
 * to see how a failure is reported.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startup/security_seed.hpp"
#include "support/policy_fixture.hpp"

namespace velbrook::app::policy {
namespace {

using startup::ScopedEnv;
using startup::SeedSecurityDefaults;

// A bootstrap variable missing from this list would leak from the developer's environment into the
// expected rows.
constexpr const char* kSeedVariables[] = {
    "CORS_BOOTSTRAP_WHITELIST_ORIGINS",
    "CORS_BOOTSTRAP_BLACKLIST_ORIGINS",
    "APP_BASE_URL",
    "SOCIAL_AUTH_GOOGLE_REDIRECT_URL",
    "SOCIAL_AUTH_GITHUB_REDIRECT_URL",
    "RL_BOOTSTRAP_LOGIN_MAX_REQUESTS",
    "RL_BOOTSTRAP_LOGIN_WINDOW_SECONDS",
    "RL_BOOTSTRAP_REGISTER_MAX_REQUESTS",
    "RL_BOOTSTRAP_REGISTER_WINDOW_SECONDS",
    "RL_BOOTSTRAP_API_MAX_REQUESTS",
    "RL_BOOTSTRAP_API_WINDOW_SECONDS",
    "RL_BOOTSTRAP_MAIL_MAX_REQUESTS",
    "RL_BOOTSTRAP_MAIL_WINDOW_SECONDS",
};

// Every test starts from empty tables and none of the seed variables set.
class SecuritySeed : public PolicyDatabase {
 protected:
  // A fatal assertion in the base SetUp returns only from that function, so its failure has to be
  // checked here before going on.
  void SetUp() override {
    PolicyDatabase::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : kSeedVariables)
      unset_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }

  // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
  // calling test continues with its next line.
  static void seed() {
    auto seeded = SeedSecurityDefaults(db());
    ASSERT_TRUE(seeded) << seeded.error().message;
  }

  // The rows of the three tables, every column as text, by id.
  static std::vector<std::string> allowList() {
    // CONCAT_WS skips NULL arguments, which would shift the later columns unnoticed; IFNULL keeps
    // each nullable column in its place. The timestamps are included so that a rewrite which only
    // moved updated_at would show as a difference.
    return column(
        "SELECT CONCAT_WS('|', id, origin, is_active, IFNULL(description, '<null>'), "
        "IFNULL(created_by, '<null>'), created_at, updated_at, IFNULL(deleted_at, 'live')) "
        "FROM cors_whitelists ORDER BY id");
  }
  static std::vector<std::string> blockList() {
    return column(
        "SELECT CONCAT_WS('|', id, origin, is_active, IFNULL(reason, '<null>'), "
        "IFNULL(created_by, '<null>'), created_at, updated_at, IFNULL(deleted_at, 'live')) "
        "FROM cors_blacklists ORDER BY id");
  }
  static std::vector<std::string> rules() {
    return column(
        "SELECT CONCAT_WS('|', id, name, IFNULL(description, '<null>'), max_requests, "
        "window_seconds, is_active, IFNULL(updated_by, '<null>'), created_at, updated_at, "
        "IFNULL(deleted_at, 'live')) FROM rate_limit_settings ORDER BY id");
  }
  // The order of the tables and of the ids within them is fixed, so two snapshots can be compared
  // directly as vectors.
  static std::vector<std::string> snapshot() {
    std::vector<std::string> rows;
    for (auto table : {allowList(), blockList(), rules()})
      rows.insert(rows.end(), table.begin(), table.end());
    return rows;
  }

 private:
  // Holds the variables unset for as long as the fixture lives; a ScopedEnv local to SetUp would
  // end before the test body ran.
  std::vector<std::unique_ptr<ScopedEnv>> unset_;
};

TEST_F(SecuritySeed, WithNothingConfiguredTheMinimalPolicyIsWritten) {
  seed();
  EXPECT_EQ(column("SELECT CONCAT_WS('|', origin, is_active, IFNULL(description, '<null>'), "
                   "IFNULL(created_by, '<null>'), deleted_at IS NULL, created_at IS NOT NULL) "
                   "FROM cors_whitelists ORDER BY id"),
            (std::vector<std::string>{
                "http://localhost:8080|1|||1|1",
                "http://localhost:3000|1|||1|1",
                "http://localhost:5173|1|||1|1",
                "http://127.0.0.1:8080|1|||1|1",
                "http://127.0.0.1:3000|1|||1|1",
                "http://127.0.0.1:5173|1|||1|1",
            }));
  // Unlike the allow list, the block list has no built-in entries.
  EXPECT_EQ(blockList(), std::vector<std::string>{});
  EXPECT_EQ(column("SELECT CONCAT_WS('|', name, IFNULL(description, '<null>'), max_requests, "
                   "window_seconds, is_active, IFNULL(updated_by, '<null>'), deleted_at IS NULL) "
                   "FROM rate_limit_settings ORDER BY id"),
            (std::vector<std::string>{
                "api/v1/auth/login|Bootstrap login rate limit|10|60|1||1",
                "api/v1/auth/register|Bootstrap register rate limit|5|60|1||1",
                "api|Bootstrap default API rate limit|120|60|1||1",
                "api/v1/auth/password/forgot|Bootstrap password reset mail rate limit|5|3600|1||1",
                "api/v1/auth/verify-email/resend|Bootstrap verification mail rate limit|5|3600|1||"
                "1",
            }));
}

TEST_F(SecuritySeed, ConfiguredOriginsAndCountsAreWritten) {
  ScopedEnv allow("CORS_BOOTSTRAP_WHITELIST_ORIGINS",
                  "https://Shop.Example/cart,'https://admin.example'");
  ScopedEnv base("APP_BASE_URL", "http://localhost:8080/api");
  ScopedEnv block("CORS_BOOTSTRAP_BLACKLIST_ORIGINS",
                  "https://Bad.Example/x?y=1, https://bad.example/, http://evil.test:8081");
  // The padded " 15 " is read as 15, while a window of "0" is not taken and the login rule keeps
  // its 60 seconds. The single mail maximum of 2 applies to both mail rules, password reset and
  // verification.
  ScopedEnv apiMax("RL_BOOTSTRAP_API_MAX_REQUESTS", " 15 ");
  ScopedEnv loginWindow("RL_BOOTSTRAP_LOGIN_WINDOW_SECONDS", "0");
  ScopedEnv mailMax("RL_BOOTSTRAP_MAIL_MAX_REQUESTS", "2");
  seed();
  EXPECT_EQ(column("SELECT origin FROM cors_whitelists ORDER BY id"),
            (std::vector<std::string>{"https://shop.example", "https://admin.example",
                                      "http://localhost:8080", "http://localhost:3000",
                                      "http://localhost:5173", "http://127.0.0.1:8080",
                                      "http://127.0.0.1:3000", "http://127.0.0.1:5173"}));
  // The duplicate in the block-list variable finds the row its first occurrence wrote.
  EXPECT_EQ(column("SELECT CONCAT_WS('|', origin, is_active, IFNULL(reason, '<null>'), "
                   "IFNULL(created_by, '<null>')) FROM cors_blacklists ORDER BY id"),
            (std::vector<std::string>{"https://bad.example|1||", "http://evil.test:8081|1||"}));
  EXPECT_EQ(column("SELECT CONCAT_WS('|', name, max_requests, window_seconds) "
                   "FROM rate_limit_settings ORDER BY id"),
            (std::vector<std::string>{"api/v1/auth/login|10|60", "api/v1/auth/register|5|60",
                                      "api|15|60", "api/v1/auth/password/forgot|2|3600",
                                      "api/v1/auth/verify-email/resend|2|3600"}));
}

// Seeds over untouched rows first, then over edited ones, since a seed that updated existing rows
// could pass the first comparison if it wrote the same values.
TEST_F(SecuritySeed, SeedingAgainChangesNothingAnAdministratorDid) {
  ScopedEnv block("CORS_BOOTSTRAP_BLACKLIST_ORIGINS", "https://bad.example");
  seed();
  const std::vector<std::string> untouched = snapshot();
  seed();
  EXPECT_EQ(snapshot(), untouched);

  exec("UPDATE cors_whitelists SET is_active = 0 WHERE origin = 'http://localhost:3000'");
  exec("UPDATE cors_blacklists SET is_active = 0, reason = 'false alarm'");
  exec(
      "UPDATE rate_limit_settings SET max_requests = 99, window_seconds = 30, "
      "description = 'edited' WHERE name = 'api'");
  // These rows match no seed entry, so they show that seeding does not clear out what it did not
  // write.
  addAllowed("https://own.example");
  addRule("api/v1/own", 3);
  const std::vector<std::string> administered = snapshot();
  seed();
  EXPECT_EQ(snapshot(), administered);
}

// Equal snapshots rule out two outcomes at once: the deleted row being revived, and a second live
// row being added beside it.
TEST_F(SecuritySeed, ASoftDeletedSeedRowStaysDeletedAndStartUpGoesOn) {
  ScopedEnv block("CORS_BOOTSTRAP_BLACKLIST_ORIGINS", "https://bad.example");
  seed();
  exec("UPDATE rate_limit_settings SET deleted_at = NOW(3) WHERE name = 'api'");
  exec("UPDATE cors_whitelists SET deleted_at = NOW(3) WHERE origin = 'http://127.0.0.1:5173'");
  exec("UPDATE cors_blacklists SET deleted_at = NOW(3) WHERE origin = 'https://bad.example'");
  const std::vector<std::string> deleted = snapshot();
  seed();
  EXPECT_EQ(snapshot(), deleted);
  // Had the UPDATE matched no row, the snapshots would be equal without testing anything; the
  // count shows that the rule really was deleted.
  EXPECT_EQ(column("SELECT COUNT(*) FROM rate_limit_settings WHERE deleted_at IS NOT NULL"),
            std::vector<std::string>{"1"});
}

TEST_F(SecuritySeed, ADatabaseFailureNamesTheStepAndTheItem) {
  // Gives the block-list step an item to fail on, as that list is empty by default.
  ScopedEnv block("CORS_BOOTSTRAP_BLACKLIST_ORIGINS", "https://bad.example");
  struct Case {
    const char* table;
    const char* context;
  };
  const Case cases[] = {
      {"cors_whitelists", "seed cors whitelist (http://localhost:8080): "},
      {"cors_blacklists", "seed cors blacklist (https://bad.example): "},
      {"rate_limit_settings", "seed rate limit (api/v1/auth/login): "},
  };
  for (const Case& c : cases) {
    const std::string table = c.table;
    exec("RENAME TABLE " + table + " TO " + table + "_aside");
    auto seeded = SeedSecurityDefaults(db());
    // The table gets its name back before any assertion can leave the test, and before the next
    // case needs it.
    exec("RENAME TABLE " + table + "_aside TO " + table);
    ASSERT_FALSE(seeded) << table;
    EXPECT_TRUE(seeded.error().message.starts_with(c.context)) << seeded.error().message;
    // The context says "cors whitelist" with a space, so finding "cors_whitelists" means the
    // database's own error text was kept behind it.
    EXPECT_NE(seeded.error().message.find(table), std::string::npos) << seeded.error().message;
  }
}

}  // namespace
}  // namespace velbrook::app::policy
