#pragma once

// What the stress clients saw: answers counted by route and status, and the answers that no rule
// of the traffic table admits, kept for the failure message.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velbrook::stress {

struct Tally {
  // route ("POST /api/v1/shop/cart/items") -> status -> answers; status 0 counts requests that
  // got no answer (the connection failed or closed mid-request).
  std::map<std::string, std::map<int, std::uint64_t>> answers;
  std::uint64_t unexpectedCount = 0;
  std::vector<std::string> unexpected;  // the first few, described

  void count(const std::string& route, int status) { ++answers[route][status]; }

  void reject(std::string description) {
    ++unexpectedCount;
    if (unexpected.size() < 20) unexpected.push_back(std::move(description));
  }

  void merge(const Tally& other) {
    for (const auto& [route, statuses] : other.answers) {
      for (const auto& [status, n] : statuses)
        answers[route][status] += n;
    }
    unexpectedCount += other.unexpectedCount;
    for (const std::string& text : other.unexpected) {
      if (unexpected.size() < 20) unexpected.push_back(text);
    }
  }

  std::uint64_t total() const {
    std::uint64_t sum = 0;
    for (const auto& [route, statuses] : answers) {
      for (const auto& [status, n] : statuses)
        sum += n;
    }
    return sum;
  }

  // Answers of one status over every route.
  std::uint64_t withStatus(int status) const {
    std::uint64_t sum = 0;
    for (const auto& [route, statuses] : answers) {
      if (auto found = statuses.find(status); found != statuses.end()) sum += found->second;
    }
    return sum;
  }
};

}  // namespace velbrook::stress
