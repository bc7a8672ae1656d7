/*
 * Decides from the mail configuration how a connection is secured and whether it signs in.
 */
#include "pkg/mailer/transport.hpp"

#include <arpa/inet.h>

#include "core/text.hpp"

namespace velbrook::mailer {

bool isLoopbackHost(std::string_view host) {
  if (core::equalsIgnoreCase(host, "localhost")) return true;
  if (host == "::1" || host == "[::1]") return true;
  in_addr address{};
  // Only a full dotted IPv4 address parses; another host name ends here as not loopback.
  if (inet_pton(AF_INET, std::string(host).c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

Transport planTransport(const Config& config) {
  Transport transport;
  transport.authenticate = !config.user.empty();
  if (config.useSSL) {
    transport.security = Security::Implicit;
  } else if (config.useTLS || (transport.authenticate && !isLoopbackHost(config.host))) {
    transport.security = Security::Required;
  }
  return transport;
}

}  // namespace velbrook::mailer
