/*
 * Collects the mail settings from the environment into a new Config on each call. Nothing is
 * judged here: an empty host, port or sender passes through and is refused by the mailer before it
 * connects.
 */
#include "pkg/mailer/config.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/env.hpp"
#include "core/limits.hpp"
#include "core/text.hpp"

namespace velbrook::mailer {

namespace {

// Copies the trimmed text within the same expression, so the result owns its characters.
std::string trimmedEnv(const char* name) {
  return std::string(core::trimSpace(core::getEnv(name)));
}

}  // namespace

bool envBool(const char* name) {
  // The match is exact, so spellings outside the list, such as "yes" or "tRUE", read as false.
  constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  return std::ranges::find(kTrue, trimmedEnv(name)) != kTrue.end();
}

Config readConfig() {
  Config config;
  config.host = trimmedEnv("EMAIL_HOST");
  config.port = trimmedEnv("EMAIL_PORT");
  config.from = trimmedEnv("EMAIL_FROM");
  config.user = trimmedEnv("EMAIL_HOST_USER");
  config.password = trimmedEnv("EMAIL_HOST_PASSWORD");
  config.useSSL = envBool("EMAIL_USE_SSL");
  config.useTLS = envBool("EMAIL_USE_TLS");
  config.caFile = trimmedEnv("EMAIL_CA_FILE");
  config.timeout = core::envSeconds("EMAIL_TIMEOUT_SECONDS", config.timeout);
  return config;
}

}  // namespace velbrook::mailer
