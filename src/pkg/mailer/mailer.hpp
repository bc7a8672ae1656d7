#pragma once

#include <atomic>
#include <cstdint>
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

  // Sends that succeeded and sends that failed so far.
  struct Counts {
    std::uint64_t sent = 0;
    std::uint64_t failed = 0;
  };
  Counts counts() const;

 private:
  core::Result<void> transmit(const std::string& to, const std::string& subject,
                              const std::string& body) const;

  mutable std::atomic<std::uint64_t> sent_{0};
  mutable std::atomic<std::uint64_t> failed_{0};
};

}  // namespace velbrook::mailer
