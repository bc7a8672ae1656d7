#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace velbrook::redis {

// Where a Redis server is and how to sign in to it.
struct Address {
  std::string host;
  std::uint16_t port = 6379;
  std::string username;  // empty: the default user
  std::string password;  // empty: no AUTH
  unsigned database = 0;
};

// Parses "redis://[[user]:password@]host[:port][/database]". Error texts never hold the
// password.
core::Result<Address> parseUrl(std::string_view url);

// "host:port/database", for log lines; never the credentials.
std::string describe(const Address& address);

}  // namespace velbrook::redis
