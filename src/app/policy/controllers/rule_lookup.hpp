#pragma once

// Which rate-limit rule counts a request, and the rule read for it, handed from the CORS step
// (which reads it together with the origin lists) to the rate-limit step.

#include <optional>
#include <string_view>

#include "app/policy/models/policy.hpp"
#include "web/context.hpp"

namespace velbrook::app::policy {

// The rule that counts a request whose own rule is absent.
inline constexpr std::string_view kFallbackRule = "api";

// The name of a request's own rule: the matched route pattern (or, without one, the URL path)
// without its leading "/".
std::string_view ruleNameOf(const web::Context& ctx);

// Leaves the outcome of a successful rule lookup for the rate-limit step.
void keepRule(web::Context& ctx, const std::optional<RateLimitRule>& rule);

// The outcome left by keepRule: nothing when no lookup was kept, else the rule found, if any.
std::optional<std::optional<RateLimitRule>> keptRule(const web::Context& ctx);

}  // namespace velbrook::app::policy
