#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace velbrook::web {

// The peers allowed to name the client in X-Forwarded-For and X-Real-IP.
class TrustedProxies {
 public:
  // Trusts nobody.
  TrustedProxies() = default;

  // Each entry is an IP address (a network of one) or a CIDR network; an entry that does not
  // parse is an error.
  static core::Result<TrustedProxies> parse(const std::vector<std::string>& entries);

  bool contains(std::string_view ip) const;

 private:
  struct Network {
    bool v4 = false;
    std::array<std::uint8_t, 16> bytes{};
    unsigned prefix = 0;
  };
  std::vector<Network> networks_;
};

// The entries of TRUSTED_PROXIES (comma-separated addresses and CIDR networks, white space
// around each ignored); the loopback address 127.0.0.1 when it is unset or blank.
std::vector<std::string> trustedProxiesSetting();

// The client address: the peer, unless the peer is trusted and X-Forwarded-For (else
// X-Real-IP) yields an address. A header is walked from the right: an entry that is no IP
// address makes it unusable, a trusted entry is skipped unless it is the leftmost one, and the
// first entry not skipped is the answer.
std::string clientIP(std::string_view peer, std::string_view forwardedFor, std::string_view realIP,
                     const TrustedProxies& trusted);

}  // namespace velbrook::web
