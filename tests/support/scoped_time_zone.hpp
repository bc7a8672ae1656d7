#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "core/clock.hpp"

namespace velbrook::test {

// The process's time zone for one scope; the one before comes back at its end.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    core::setTimeZone(zone);
  }
  ~ScopedTimeZone() { core::setTimeZone(previous_ ? previous_->c_str() : nullptr); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace velbrook::test
