/*
 * Copies a fixed list of environment variables and unsets them on construction, then restores them
 * on destruction, so a test does not see mail settings inherited from its surroundings.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velbrook::mailer::test {

// Clears the mail variables for one test and puts their old values back afterwards.
class EnvGuard {
 public:
  EnvGuard() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // Copied because getenv's pointer may not survive the unset below; nullopt keeps "not set"
      // apart from "set to empty".
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  // A copy would restore the variables a second time.
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  static constexpr const char* kNames[] = {
      "EMAIL_HOST",          "EMAIL_PORT",    "EMAIL_FROM",    "EMAIL_HOST_USER",
      "EMAIL_HOST_PASSWORD", "EMAIL_USE_SSL", "EMAIL_USE_TLS", "EMAIL_CA_FILE"};

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace velbrook::mailer::test
