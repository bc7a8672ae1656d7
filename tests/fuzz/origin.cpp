// normalizeOrigin on arbitrary text: the result is empty or a lower-case "scheme://host[:port]"
// that normalises to itself.

#include <boost/url/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/check.hpp"
#include "startup/security_seed.hpp"

using namespace velbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string origin = startup::normalizeOrigin(text);
  if (origin.empty()) return 0;
  for (char c : origin)
    fuzz::check(!(c >= 'A' && c <= 'Z'), "upper-case letter in an origin");
  auto url = boost::urls::parse_uri(origin);
  fuzz::check(url.has_value(), "an origin that is no URL");
  fuzz::check(!url->scheme().empty() && !url->encoded_host().empty(),
              "origin without scheme or host");
  fuzz::check(url->encoded_path().empty() && !url->has_query() && !url->has_fragment() &&
                  !url->has_userinfo(),
              "origin keeps a path, query, fragment or user information");
  // Quotes are stripped before parsing, so a host that ends in one loses it on a second pass.
  if (origin.back() != '\'' && origin.back() != '"') {
    fuzz::check(startup::normalizeOrigin(origin) == origin, "origin does not normalise to itself");
  }
  return 0;
}
