/*
 * Sets mail variables in the process environment and checks what envBool and readConfig make of
 * them. Each test first creates an EnvGuard, so values from the surrounding environment neither
 * leak in nor get lost.
 */
#include "pkg/mailer/config.hpp"

#include <gtest/gtest.h>

#include "unit/pkg/mailer/env_guard.hpp"

namespace velbrook::mailer {
namespace {

TEST(MailerEnvBool, AcceptsOnlyTheTrueSpellings) {
  test::EnvGuard guard;
  // Surrounding white space is ignored but case is not free: "True" and "TRUE" count, "tRUE" does
  // not, and words such as "yes" and "on" mean false.
  const std::pair<const char*, bool> cases[] = {
      {"1", true},    {"t", true},     {"T", true},      {"TRUE", true},
      {"true", true}, {"True", true},  {" TRUE ", true}, {"\ttrue\n", true},
      {"0", false},   {"f", false},    {"false", false}, {"yes", false},
      {"on", false},  {"tRUE", false}, {"2", false},     {"", false},
  };
  for (const auto& [text, expected] : cases) {
    setenv("EMAIL_USE_SSL", text, 1);
    EXPECT_EQ(envBool("EMAIL_USE_SSL"), expected) << '"' << text << '"';
  }
  // An unset variable reads as false, just like an empty one.
  unsetenv("EMAIL_USE_SSL");
  EXPECT_FALSE(envBool("EMAIL_USE_SSL"));
}

TEST(MailerConfig, ReadsEveryVariableTrimmed) {
  test::EnvGuard guard;
  setenv("EMAIL_HOST", " smtp.example.com ", 1);
  setenv("EMAIL_PORT", "587\n", 1);
  setenv("EMAIL_FROM", "\tnoreply@example.com", 1);
  setenv("EMAIL_HOST_USER", " mailer ", 1);
  // Only the ends are trimmed; the blank inside the password must survive.
  setenv("EMAIL_HOST_PASSWORD", " pass word ", 1);
  setenv("EMAIL_USE_SSL", "False", 1);
  setenv("EMAIL_USE_TLS", " t ", 1);
  setenv("EMAIL_CA_FILE", " /tmp/ca.pem ", 1);
  Config config = readConfig();
  EXPECT_EQ(config.host, "smtp.example.com");
  EXPECT_EQ(config.port, "587");
  EXPECT_EQ(config.from, "noreply@example.com");
  EXPECT_EQ(config.user, "mailer");
  EXPECT_EQ(config.password, "pass word");
  EXPECT_FALSE(config.useSSL);
  EXPECT_TRUE(config.useTLS);
  EXPECT_EQ(config.caFile, "/tmp/ca.pem");
}

}  // namespace
}  // namespace velbrook::mailer
