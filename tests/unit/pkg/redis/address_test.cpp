/*
 * Checks that parseUrl turns a Redis URL into its parts or into one fixed error text, and that
 * describe turns the parts back into a short label. Both tests walk a table, one of accepted and
 * one of refused URLs.
 */
#include "pkg/redis/address.hpp"

#include <gtest/gtest.h>

namespace velbrook::redis {
namespace {

TEST(RedisAddress, ParsesHostPortCredentialsAndDatabase) {
  struct Case {
    const char* url;
    const char* host;
    std::uint16_t port;
    const char* username;
    const char* password;
    unsigned database;
    const char* described;
  };
  // A missing port becomes 6379, and a missing or bare "/" path becomes database 0. Percent
  // escapes are decoded, so "s%40cret" gives "s@cret". The label leaves out user and password and
  // puts the brackets back around an IPv6 host.
  const Case cases[] = {
      {"redis://127.0.0.1:6379/0", "127.0.0.1", 6379, "", "", 0, "127.0.0.1:6379/0"},
      {"redis://cache.internal", "cache.internal", 6379, "", "", 0, "cache.internal:6379/0"},
      {"redis://cache.internal/", "cache.internal", 6379, "", "", 0, "cache.internal:6379/0"},
      {"redis://:s%40cret@10.0.0.5:7000/3", "10.0.0.5", 7000, "", "s@cret", 3, "10.0.0.5:7000/3"},
      {"redis://limiter:pw@10.0.0.5/15", "10.0.0.5", 6379, "limiter", "pw", 15, "10.0.0.5:6379/15"},
      {"redis://[::1]:6380/1", "::1", 6380, "", "", 1, "[::1]:6380/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto address = parseUrl(c.url);
    ASSERT_TRUE(address) << address.error().message;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->username, c.username);
    EXPECT_EQ(address->password, c.password);
    EXPECT_EQ(address->database, c.database);
    EXPECT_EQ(describe(*address), c.described);
  }
}

TEST(RedisAddress, RefusesWhatItCannotUseWithoutShowingThePassword) {
  struct Case {
    const char* url;
    const char* error;
  };
  const Case cases[] = {
      {"localhost:6379", "the scheme must be redis://"},
      {"127.0.0.1:6379", "not a valid URL"},
      {"rediss://:hunter2@cache:6379/0", "the scheme must be redis://"},
      {"redis://:hunter2@/0", "no host"},
      {"redis://:hunter2@cache:0/0", "the port must be a number from 1 to 65535"},
      {"redis://:hunter2@cache:65536/0", "the port must be a number from 1 to 65535"},
      {"redis://:hunter2@cache:6379/x", "the path must be a database number"},
      {"redis://:hunter2@cache:6379/0/1", "the path must be a database number"},
      {"redis://:hunter2@cache:6379/-1", "the path must be a database number"},
      {"redis://:hunter2@cache:6379/0?timeout=1", "no query or fragment allowed"},
      {"redis://:hunter2@ca che:6379/0", "not a valid URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto address = parseUrl(c.url);
    ASSERT_FALSE(address);
    // Comparing the whole message also proves that no part of the URL, such as the password, is
    // quoted in it.
    EXPECT_EQ(address.error().message, c.error);
  }
}

}  // namespace
}  // namespace velbrook::redis
