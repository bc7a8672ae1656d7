/*
 * Checks, as tables, which host names count as loopback and which Transport planTransport derives
 * from a Config. The two meet in the rows that have a user and neither flag set: a loopback host
 * stays Opportunistic, while the same settings for a remote host become Required.
 */
#include "pkg/mailer/transport.hpp"

#include <gtest/gtest.h>

namespace velbrook::mailer {
namespace {

TEST(MailTransport, LoopbackHosts) {
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true},
      {"LocalHost", true},
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"::1", true},
      {"[::1]", true},
      {"128.0.0.1", false},
      {"192.0.2.1", false},
      {"smtp.example.com", false},
      {"localhost.evil.com", false},
      {"127.0.0.1.evil.com", false},
      {"", false},
  };
  for (const auto& [host, loopback] : cases)
    EXPECT_EQ(isLoopbackHost(host), loopback) << host;
}

TEST(MailTransport, ChoosesTheConnectionSecurity) {
  struct Case {
    const char* host;
    bool ssl;
    bool tls;
    const char* user;
    Security security;
  };
  const Case cases[] = {
      {"smtp.example.com", true, false, "", Security::Implicit},
      {"smtp.example.com", true, true, "u", Security::Implicit},
      {"smtp.example.com", false, true, "", Security::Required},
      {"127.0.0.1", false, true, "u", Security::Required},
      {"smtp.example.com", false, false, "", Security::Opportunistic},
      {"127.0.0.1", false, false, "u", Security::Opportunistic},
      {"localhost", false, false, "u", Security::Opportunistic},
      // Credentials for another machine never go out in clear text.
      {"smtp.example.com", false, false, "u", Security::Required},
      {"192.0.2.1", false, false, "u", Security::Required},
  };
  for (const Case& c : cases) {
    Config config;
    config.host = c.host;
    config.useSSL = c.ssl;
    config.useTLS = c.tls;
    config.user = c.user;
    // Set in each row, even with an empty user, so the authenticate check below shows that the
    // user alone decides it.
    config.password = "secret";
    Transport transport = planTransport(config);
    EXPECT_EQ(transport.security, c.security)
        << c.host << " ssl=" << c.ssl << " tls=" << c.tls << " user=" << c.user;
    EXPECT_EQ(transport.authenticate, *c.user != '\0') << c.host;
  }
}

}  // namespace
}  // namespace velbrook::mailer
