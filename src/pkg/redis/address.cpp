/*
 * Turns a Redis URL into an Address and an Address back into text for logs. Parts the URL leaves
 * out keep the defaults of Address, while a part that is present but malformed fails the whole
 * parse.
 */
#include "pkg/redis/address.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <charconv>
#include <limits>

namespace velbrook::redis {

namespace {

// A decimal number made of digits only, within [min, max].
template <class Number>
bool parseNumber(std::string_view text, Number min, Number max, Number& out) {
  // Ten digits are enough for the largest 32-bit number, 4294967295.
  if (text.empty() || text.size() > 10) return false;
  unsigned long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must use up the whole text: "12a" stops at the "a" and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // The range is checked before narrowing; 70000 cast to 16 bits would otherwise turn into port
  // 4464.
  if (value < min || value > max) return false;
  out = static_cast<Number>(value);
  return true;
}

}  // namespace

core::Result<Address> parseUrl(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return core::fail("not a valid URL");
  const boost::urls::url_view& view = *parsed;
  if (view.scheme() != "redis") return core::fail("the scheme must be redis://");
  Address address;
  address.host = view.host_address();
  if (address.host.empty()) return core::fail("no host");
  if (view.has_port() &&
      !parseNumber<std::uint16_t>(view.port(), 1, std::numeric_limits<std::uint16_t>::max(),
                                  address.port)) {
    return core::fail("the port must be a number from 1 to 65535");
  }
  if (view.has_userinfo()) {
    // Both accessors undo percent-encoding, so "p%40ss" is stored as "p@ss".
    address.username = view.user();
    address.password = view.password();
  }
  std::string_view path = view.encoded_path();
  // "/2" selects database 2; no path or a bare "/" keeps 0.
  if (!path.empty() && path != "/" &&
      !parseNumber<unsigned>(path.substr(1), 0, std::numeric_limits<int>::max(),
                             address.database)) {
    return core::fail("the path must be a database number");
  }
  if (view.has_query() || view.has_fragment()) return core::fail("no query or fragment allowed");
  return address;
}

std::string describe(const Address& address) {
  // The host is stored without brackets, so an IPv6 address gets them back: "[::1]:6379/0".
  bool ipv6 = address.host.find(':') != std::string::npos;
  std::string host = ipv6 ? "[" + address.host + "]" : address.host;
  return host + ":" + std::to_string(address.port) + "/" + std::to_string(address.database);
}

}  // namespace velbrook::redis
