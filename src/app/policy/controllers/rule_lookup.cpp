/*
 * Derives a request's rule name and carries a looked-up rule from one step to a later one through
 * the context's values. The writer and the reader share the four keys below and must agree on the
 * type stored under each.
 */
#include "app/policy/controllers/rule_lookup.hpp"

#include <cstdint>

namespace velbrook::app::policy {

namespace {

constexpr std::string_view kRuleRead = "rule_read";
constexpr std::string_view kRuleName = "rule_name";
constexpr std::string_view kRuleMax = "rule_max";
constexpr std::string_view kRuleWindow = "rule_window";

}  // namespace

std::string_view ruleNameOf(const web::Context& ctx) {
  std::string_view path = ctx.fullPath();
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Reached without a matched pattern and also for the pattern "/", which is empty once stripped.
  // A pattern "/users/:id" gives "users/:id" and never gets here.
  if (path.empty()) {
    path = ctx.path();
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  }
  return path;
}

void keepRule(web::Context& ctx, const std::optional<RateLimitRule>& rule) {
  // Set even when there is no rule, so that a finished lookup that found nothing differs from no
  // lookup.
  ctx.set(std::string(kRuleRead), true);
  if (!rule) return;
  ctx.set(std::string(kRuleName), rule->Name);
  // Request-scoped values hold unsigned numbers; the conversion back restores negative ones.
  ctx.set(std::string(kRuleMax), static_cast<std::uint64_t>(rule->MaxRequests));
  ctx.set(std::string(kRuleWindow), static_cast<std::uint64_t>(rule->WindowSeconds));
}

std::optional<std::optional<RateLimitRule>> keptRule(const web::Context& ctx) {
  if (!ctx.getBool(kRuleRead)) return std::nullopt;
  const web::Value* name = ctx.get(kRuleName);
  // The marker without a name yields a filled outer optional around an empty one.
  if (name == nullptr) return std::optional<RateLimitRule>{};
  return RateLimitRule{std::get<std::string>(*name),
                       static_cast<std::int64_t>(ctx.getUint(kRuleMax)),
                       static_cast<std::int64_t>(ctx.getUint(kRuleWindow))};
}

}  // namespace velbrook::app::policy
