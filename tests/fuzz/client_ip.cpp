// The client-address walk over X-Forwarded-For and X-Real-IP. Input: peer, then the two header
// values, separated by line feeds. The answer is the peer, or, only when the peer is the trusted
// 127.0.0.1, an entry of one of the headers that is an IP address.

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "fuzz/check.hpp"
#include "web/client_ip.hpp"

using namespace velbrook;

namespace {

bool isAddress(const std::string& text) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

bool isEntryOf(std::string_view header, std::string_view client) {
  for (std::string_view entry : core::split(header, ',')) {
    if (core::trimSpace(entry) == client) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const web::TrustedProxies trusted = *web::TrustedProxies::parse({"127.0.0.1"});
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view peer = fuzz::take(rest, '\n');
  std::string_view forwardedFor = fuzz::take(rest, '\n');
  std::string_view realIP = rest;

  std::string client = web::clientIP(peer, forwardedFor, realIP, trusted);
  if (!trusted.contains(peer)) {
    fuzz::check(client == peer, "an untrusted peer's headers were believed");
    return 0;
  }
  if (client == peer) return 0;
  fuzz::check(isAddress(client), "the client address is no IP address");
  fuzz::check(isEntryOf(forwardedFor, client) || isEntryOf(realIP, client),
              "the client address is in neither header");
  // The same headers behind the same trusted peer give the same answer.
  fuzz::check(web::clientIP("127.0.0.1", forwardedFor, realIP, trusted) == client,
              "the answer depends on more than the headers");
  return 0;
}
