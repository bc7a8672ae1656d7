/*
 * Tallies over-limit refusals by rule name; readers get a copy made under the lock, ordered by
 * name.
 */
#include "app/policy/counting/refusals.hpp"

namespace velbrook::app::policy {

void Refusals::overLimit(const std::string& rule) {
  std::lock_guard lock(mutex_);
  ++overLimit_[rule];
}

std::vector<std::pair<std::string, std::uint64_t>> Refusals::overLimitByRule() const {
  std::lock_guard lock(mutex_);
  return {overLimit_.begin(), overLimit_.end()};
}

}  // namespace velbrook::app::policy
