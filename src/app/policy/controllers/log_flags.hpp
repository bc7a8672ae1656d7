#pragma once

#include <fmt/format.h>

#include <string_view>

#include "core/log.hpp"

namespace velbrook::app::policy {

// The request policy's boolean reader: "1", "true", "yes", "on" / "0", "false", "no", "off"
// after lower-casing and trimming; anything else gives the fallback.
bool envBool(const char* name, bool fallback);

// One standard-log line when the policy's debug flag is on; nothing is formatted otherwise.
template <class... Args>
void policyLogf(bool enabled, fmt::format_string<Args...> format, Args&&... args) {
  if (!enabled) return;
  core::logLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace velbrook::app::policy
