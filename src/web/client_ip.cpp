/*
 * Works out which address a request came from when proxies may stand in between.
 * trustedProxiesSetting reads the configured entries, TrustedProxies::parse turns them into
 * networks, and clientIP consults those networks first for the peer and then for the entries of
 * the forwarding headers. Addresses pass through parseAddress on both sides, so an IPv4 address
 * and its IPv6-mapped form compare as equal.
 */
#include "web/client_ip.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <optional>

#include "core/env.hpp"
#include "core/text.hpp"

namespace velbrook::web {

namespace {

// An IPv4 address fills the first 4 bytes and leaves the other 12 zero; IPv6 uses all 16.
struct Address {
  bool v4 = false;
  std::array<std::uint8_t, 16> bytes{};
};

// IPv4 addresses, and IPv6 ones that merely carry an IPv4 address, are read as IPv4.
std::optional<Address> parseAddress(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise. The length limit leaves
  // room in the zeroed buffer for the final null.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  char buffer[INET6_ADDRSTRLEN] = {};
  std::memcpy(buffer, text.data(), text.size());
  Address address;
  if (inet_pton(AF_INET, buffer, address.bytes.data()) == 1) {
    address.v4 = true;
    return address;
  }
  if (inet_pton(AF_INET6, buffer, address.bytes.data()) != 1) return std::nullopt;
  static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(address.bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0) {
    std::memmove(address.bytes.data(), address.bytes.data() + 12, 4);
    std::memset(address.bytes.data() + 4, 0, 12);
    address.v4 = true;
  }
  return address;
}

// Compares the leading bits only, at most 128. For 20 bits, two whole bytes must match and then
// the third under mask 0xf0; 0 bits match everything.
bool prefixEqual(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b,
                 unsigned bits) {
  unsigned whole = bits / 8;
  if (std::memcmp(a.data(), b.data(), whole) != 0) return false;
  unsigned rest = bits % 8;
  // Returning here also keeps a 128-bit prefix from reading a seventeenth byte.
  if (rest == 0) return true;
  auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

// The walk over one forwarding header; empty when the header yields no address.
std::string_view walkHeader(std::string_view header, const TrustedProxies& trusted) {
  std::vector<std::string_view> entries = core::split(header, ',');
  for (std::size_t i = entries.size(); i-- > 0;) {
    std::string_view entry = core::trimSpace(entries[i]);
    if (!parseAddress(entry)) return {};
    if (i == 0 || !trusted.contains(entry)) return entry;
  }
  return {};
}

}  // namespace

core::Result<TrustedProxies> TrustedProxies::parse(const std::vector<std::string>& entries) {
  TrustedProxies proxies;
  for (const std::string& entry : entries) {
    std::size_t slash = entry.find('/');
    std::string_view ip = std::string_view(entry).substr(0, slash);
    std::optional<Address> address = parseAddress(ip);
    // An IPv6 text that only carries an IPv4 address still counts as IPv6 for its prefix.
    bool v6Text = ip.find(':') != std::string_view::npos;
    if (slash == std::string::npos) {
      if (!address) return core::fail("invalid IP address: " + entry);
      // A bare address becomes a network whose prefix covers all its bits.
      proxies.networks_.push_back({address->v4, address->bytes, address->v4 ? 32u : 128u});
      continue;
    }
    std::string_view bitsText = std::string_view(entry).substr(slash + 1);
    unsigned bits = 0;
    auto [end, ec] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
    unsigned width = v6Text ? 128 : 32;
    if (!address || bitsText.empty() || ec != std::errc() ||
        end != bitsText.data() + bitsText.size() || bits > width) {
      return core::fail("invalid CIDR address: " + entry);
    }
    if (address->v4 && v6Text) bits = bits > 96 ? bits - 96 : 0;
    // Host bits may remain set, since matching ignores what lies beyond the prefix.
    proxies.networks_.push_back({address->v4, address->bytes, bits});
  }
  return proxies;
}

bool TrustedProxies::contains(std::string_view ip) const {
  std::optional<Address> address = parseAddress(ip);
  if (!address) return false;
  for (const Network& network : networks_) {
    if (network.v4 == address->v4 && prefixEqual(network.bytes, address->bytes, network.prefix)) {
      return true;
    }
  }
  return false;
}

std::string clientIP(std::string_view peer, std::string_view forwardedFor, std::string_view realIP,
                     const TrustedProxies& trusted) {
  // An untrusted peer's headers are ignored. The peer must be a bare address: with a port attached
  // it does not parse and counts as untrusted.
  if (trusted.contains(peer)) {
    for (std::string_view header : {forwardedFor, realIP}) {
      std::string_view client = walkHeader(header, trusted);
      if (!client.empty()) return std::string(client);
    }
  }
  return std::string(peer);
}

std::vector<std::string> trustedProxiesSetting() {
  const std::string raw = core::getEnv("TRUSTED_PROXIES");
  std::vector<std::string> entries;
  for (std::string_view entry : core::split(raw, ',')) {
    entry = core::trimSpace(entry);
    if (!entry.empty()) entries.emplace_back(entry);
  }
  // The default applies only to a blank setting; a lone "," leaves the list empty, so nobody is
  // trusted.
  if (core::trimSpace(raw).empty()) entries = {"127.0.0.1"};
  return entries;
}

}  // namespace velbrook::web
