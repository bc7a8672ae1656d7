#pragma once

#include <string>

#include "core/error.hpp"

namespace velbrook::mailer {

// The service's outgoing mail, handed to the handlers that send it.
class Mailer {
 public:
  // Sends one plain-text mail to one recipient through the SMTP server named by the EMAIL_*
  // variables (read at every call), over a connection of its own that is closed before
  // returning. "email configuration is incomplete" when EMAIL_HOST, EMAIL_PORT or EMAIL_FROM is
  // empty (no connection is made); every network, TLS or SMTP failure comes back as an error
  // value.
  core::Result<void> send(const std::string& to, const std::string& subject,
                          const std::string& body) const;
};

}  // namespace velbrook::mailer
