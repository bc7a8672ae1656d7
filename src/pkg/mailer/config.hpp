#pragma once

#include <chrono>
#include <string>

namespace velbrook::mailer {

// Mail settings, read from the environment at every send, each value with surrounding white
// space removed.
struct Config {
  std::string host;      // EMAIL_HOST: server, TLS server name and host credentials are bound to
  std::string port;      // EMAIL_PORT
  std::string from;      // EMAIL_FROM: From header and envelope sender
  std::string user;      // EMAIL_HOST_USER: empty means no authentication
  std::string password;  // EMAIL_HOST_PASSWORD
  bool useSSL = false;   // EMAIL_USE_SSL: implicit TLS
  bool useTLS = false;   // EMAIL_USE_TLS: STARTTLS required
  // EMAIL_CA_FILE: a PEM bundle of extra trusted roots (for a private CA). It never turns
  // certificate checks off.
  std::string caFile;
  // EMAIL_TIMEOUT_SECONDS: the whole conversation, connecting included; running into it is a
  // failure of the send.
  std::chrono::seconds timeout{30};
};

// This module's own strict reader: after trimming, "1", "t", "T", "TRUE", "true" and "True" are
// true; anything else, unset included, is false.
bool envBool(const char* name);

Config readConfig();

}  // namespace velbrook::mailer
