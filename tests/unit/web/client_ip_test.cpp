/*
 * Checks how clientIP picks the client's address from the connection's peer and two forwarding
 * headers, and how the set of trusted proxies behind that choice is parsed, searched and read from
 * the environment. Headers count only if the peer is in the set; otherwise the peer itself is the
 * answer.
 */
#include "web/client_ip.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velbrook::web {
namespace {

TEST(ClientIPTest, WalksForwardingHeadersOnlyForTrustedPeers) {
  TrustedProxies loopback = TrustedProxies::parse({"127.0.0.1"}).value();
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* realIP;
    const char* client;
  };
  const Case cases[] = {
      {"127.0.0.1", "203.0.113.7, 127.0.0.1", "", "203.0.113.7"},
      {"192.0.2.10", "203.0.113.7, 127.0.0.1", "", "192.0.2.10"},
      {"127.0.0.1", "not-an-address", "198.51.100.2", "198.51.100.2"},
      {"127.0.0.1", "", "", "127.0.0.1"},
      {"127.0.0.1", "1.1.1.1,2.2.2.2", "", "2.2.2.2"},
      {"127.0.0.1", " 203.0.113.7 ,  127.0.0.1 ", "", "203.0.113.7"},
      // The leftmost entry counts even when it is a trusted peer.
      {"127.0.0.1", "127.0.0.1, 127.0.0.1", "", "127.0.0.1"},
      // A bad entry anywhere on the walk spoils the whole header.
      {"127.0.0.1", "203.0.113.7, junk, 127.0.0.1", "", "127.0.0.1"},
      {"127.0.0.1", "203.0.113.7, junk, 127.0.0.1", "198.51.100.2", "198.51.100.2"},
      {"127.0.0.1", "", "198.51.100.2, 127.0.0.1", "198.51.100.2"},
      {"127.0.0.1", "2001:db8::1", "", "2001:db8::1"},
      // IPv6 loopback is not trusted.
      {"::1", "203.0.113.7", "198.51.100.2", "::1"},
      // The same peer reached through an IPv4-mapped IPv6 address is.
      {"::ffff:127.0.0.1", "203.0.113.7", "", "203.0.113.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.peer) + " | " + c.forwardedFor + " | " + c.realIP);
    EXPECT_EQ(clientIP(c.peer, c.forwardedFor, c.realIP, loopback), c.client);
  }
}

TEST(ClientIPTest, TrustsNobodyByDefault) {
  EXPECT_EQ(clientIP("127.0.0.1", "203.0.113.7", "", TrustedProxies()), "127.0.0.1");
}

TEST(TrustedProxiesTest, ParsesAddressesAndNetworks) {
  TrustedProxies proxies =
      TrustedProxies::parse({"10.0.0.0/8", "2001:db8::/32", "192.0.2.7"}).value();
  EXPECT_TRUE(proxies.contains("10.200.3.4"));
  EXPECT_FALSE(proxies.contains("11.0.0.1"));
  EXPECT_TRUE(proxies.contains("2001:db8:1::5"));
  EXPECT_FALSE(proxies.contains("2001:db9::5"));
  EXPECT_TRUE(proxies.contains("192.0.2.7"));
  EXPECT_FALSE(proxies.contains("192.0.2.8"));
  // Text that is no address is simply not contained; it raises no error.
  EXPECT_FALSE(proxies.contains("garbage"));
}

TEST(TrustedProxiesTest, RejectsEntriesThatDoNotParse) {
  // A slash in the entry decides which message is given. An IPv4 prefix ends at 32, so /33 fails.
  const std::pair<const char*, const char*> cases[] = {
      {"localhost", "invalid IP address: localhost"},
      {"127.0.0.1/33", "invalid CIDR address: 127.0.0.1/33"},
      {"10.0.0.0/", "invalid CIDR address: 10.0.0.0/"},
      {"300.0.0.1", "invalid IP address: 300.0.0.1"},
      {"", "invalid IP address: "},
  };
  for (const auto& [entry, message] : cases) {
    // The valid first entry shows that one bad entry fails the whole list.
    auto parsed = TrustedProxies::parse({"127.0.0.1", entry});
    ASSERT_FALSE(parsed.has_value()) << entry;
    EXPECT_EQ(parsed.error().message, message);
  }
}

TEST(ClientIPTest, TrustedProxiesSettingListsItsEntriesOrTheLoopbackAddress) {
  // Unset and empty both mean the loopback address, but a value of only commas and spaces gives an
  // empty list, which trusts nobody.
  const struct {
    const char* value;  // nullptr: unset
    std::vector<std::string> entries;
  } cases[] = {
      {nullptr, {"127.0.0.1"}},
      {"", {"127.0.0.1"}},
      {" ,  ", {}},
      {"10.0.0.0/8", {"10.0.0.0/8"}},
      {" 10.1.2.3 , fd00::/8,,::1 ", {"10.1.2.3", "fd00::/8", "::1"}},
  };
  for (const auto& c : cases) {
    if (c.value) {
      setenv("TRUSTED_PROXIES", c.value, 1);
    } else {
      unsetenv("TRUSTED_PROXIES");
    }
    EXPECT_EQ(trustedProxiesSetting(), c.entries) << (c.value ? c.value : "unset");
  }
  unsetenv("TRUSTED_PROXIES");
}

}  // namespace
}  // namespace velbrook::web
