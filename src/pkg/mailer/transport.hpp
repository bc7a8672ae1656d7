#pragma once

#include <string>
#include <string_view>

#include "pkg/mailer/config.hpp"

namespace velbrook::mailer {

enum class Security {
  Implicit,       // TLS from the first byte (smtps)
  Required,       // plain connect, STARTTLS must succeed before anything else
  Opportunistic,  // STARTTLS when the server offers it
};

struct Transport {
  Security security = Security::Opportunistic;
  bool authenticate = false;
};

// "localhost", an IPv4 address in 127.0.0.0/8, or ::1 (bracketed or not).
bool isLoopbackHost(std::string_view host);

// EMAIL_USE_SSL wins over EMAIL_USE_TLS. Credentials never travel in clear text to another
// machine: with a user set and neither flag, a non-loopback server must accept STARTTLS (the
// send fails when it does not offer it) rather than being refused up front, so a server that
// offers STARTTLS still works unflagged.
Transport planTransport(const Config& config);

}  // namespace velbrook::mailer
