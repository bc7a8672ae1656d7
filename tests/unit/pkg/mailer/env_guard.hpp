#pragma once

#include <memory>
#include <vector>

#include "support/scoped_env.hpp"

namespace velbrook::mailer::test {

// Clears the mail variables for one test and puts their old values back afterwards.
class EnvGuard {
 public:
  EnvGuard() {
    for (const char* name : kNames) {
      cleared_.push_back(std::make_unique<velbrook::test::ScopedEnv>(name, nullptr));
    }
  }

  static constexpr const char* kNames[] = {
      "EMAIL_HOST",          "EMAIL_PORT",    "EMAIL_FROM",    "EMAIL_HOST_USER",
      "EMAIL_HOST_PASSWORD", "EMAIL_USE_SSL", "EMAIL_USE_TLS", "EMAIL_CA_FILE"};

 private:
  std::vector<std::unique_ptr<velbrook::test::ScopedEnv>> cleared_;
};

}  // namespace velbrook::mailer::test
