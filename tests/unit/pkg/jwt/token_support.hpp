#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "support/scoped_env.hpp"

namespace velbrook::jwt::test {

// A moment given as Unix seconds plus milliseconds.
inline core::Time at(std::int64_t seconds, int millis = 0) {
  return core::Time(std::chrono::seconds(seconds) + std::chrono::milliseconds(millis));
}

using velbrook::test::ScopedEnv;

// A compact token over the given header and payload JSON texts, signed with HMAC under `digest`
// ("SHA256", "SHA384", "SHA512"), or with an empty signature when `digest` is empty. Built
// here with OpenSSL directly, so the tests do not trust the signer they check.
std::string forge(std::string_view header, std::string_view payload, std::string_view digest,
                  std::string_view secret);

// The decoded header and payload texts of a token.
struct Parts {
  std::string header;
  std::string payload;
};
Parts decodeParts(std::string_view token);

}  // namespace velbrook::jwt::test
