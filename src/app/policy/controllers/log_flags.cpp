/*
 * Turns an environment variable into a boolean. The value is only a view, so the lowered text
 * stays in a local that lives through both loops.
 */
#include "app/policy/controllers/log_flags.hpp"

#include "core/env.hpp"
#include "core/text.hpp"

namespace velbrook::app::policy {

bool envBool(const char* name, bool fallback) {
  std::string lowered = core::toLower(core::getEnv(name));
  std::string_view value = core::trimSpace(lowered);
  for (std::string_view yes : {"1", "true", "yes", "on"}) {
    if (value == yes) return true;
  }
  for (std::string_view no : {"0", "false", "no", "off"}) {
    if (value == no) return false;
  }
  return fallback;
}

}  // namespace velbrook::app::policy
