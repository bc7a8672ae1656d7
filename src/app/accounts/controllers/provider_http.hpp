#pragma once

// HTTPS requests to the OAuth providers over libcurl, bounded in time.

#include <chrono>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace velbrook::app::accounts {

// The end of one provider call: every request the call makes must finish by then.
class ProviderDeadline {
 public:
  explicit ProviderDeadline(std::chrono::seconds limit)
      : end_(std::chrono::steady_clock::now() + limit) {}
  std::chrono::milliseconds remaining() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

struct ProviderRequest {
  std::string url{};
  std::vector<std::string> headers{};  // "Name: value" lines
  // Sent as an application/x-www-form-urlencoded POST when not empty; otherwise a GET.
  std::string form{};
};

struct ProviderReply {
  long status = 0;
  std::string body;
};

// One HTTPS request with certificate and host-name checks on, the system roots (plus
// `extraRoots`, PEM text, when given), a connect limit of 10 s and no redirects. A transport
// failure or the deadline passing is an error; any HTTP status is a reply.
core::Result<ProviderReply> sendProviderRequest(const ProviderRequest& request,
                                                const ProviderDeadline& deadline,
                                                const std::string& extraRoots);

}  // namespace velbrook::app::accounts
