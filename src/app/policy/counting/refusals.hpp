#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velbrook::app::policy {

// Requests the request policy refused so far: for a blocked origin, and over each rate-limit
// rule by its name; for the service's metrics.
class Refusals {
 public:
  void blockedOrigin() { blockedOrigins_.fetch_add(1, std::memory_order_relaxed); }
  void overLimit(const std::string& rule);

  std::uint64_t blockedOrigins() const { return blockedOrigins_.load(std::memory_order_relaxed); }
  std::vector<std::pair<std::string, std::uint64_t>> overLimitByRule() const;

 private:
  std::atomic<std::uint64_t> blockedOrigins_{0};
  mutable std::mutex mutex_;  // taken only for a refusal and a scrape
  std::map<std::string, std::uint64_t, std::less<>> overLimit_;
};

}  // namespace velbrook::app::policy
