/*
 * Describes how JSON bodies become policy records. Each type wraps one stored record and offers a
 * model listing the record fields that a body writes, with a validation rule where one applies.
 * The text limits equal the column widths in the table models, so the two have to change together.
 */
#pragma once

// The bodies of the policy administration handlers, each declared with the stored field it
// writes.

#include <cstdint>
#include <string>

#include "app/policy/models/policy.hpp"
#include "json/request.hpp"

namespace velbrook::app::policy {

// Origin must be present, while Description and CreatedBy may be left out. IsActive is listed
// without a validation rule.
struct UpsertCorsWhitelistRequest {
  CorsWhitelist record;  // the stored fields it writes

  static const json::RequestModel<UpsertCorsWhitelistRequest, CorsWhitelist>& model() {
    using R = UpsertCorsWhitelistRequest;
    // Built once, on the first call, and initialised safely even when several threads arrive
    // together; the returned reference stays valid until the program ends.
    static const json::RequestModel<R, CorsWhitelist> model{
        "UpsertCorsWhitelistRequest",
        &R::record,
        {
            json::writes(&CorsWhitelist::Origin, "required,max=255"),
            json::writes(&CorsWhitelist::Description, "omitempty,max=255"),
            json::writes(&CorsWhitelist::IsActive),
            json::writes(&CorsWhitelist::CreatedBy, "omitempty,max=255"),
        }};
    return model;
  }
};

// Follows the allow-list body, with Reason as the free text in place of Description.
struct UpsertCorsBlacklistRequest {
  CorsBlacklist record;  // the stored fields it writes

  static const json::RequestModel<UpsertCorsBlacklistRequest, CorsBlacklist>& model() {
    using R = UpsertCorsBlacklistRequest;
    static const json::RequestModel<R, CorsBlacklist> model{
        "UpsertCorsBlacklistRequest",
        &R::record,
        {
            json::writes(&CorsBlacklist::Origin, "required,max=255"),
            json::writes(&CorsBlacklist::Reason, "omitempty,max=255"),
            json::writes(&CorsBlacklist::IsActive),
            json::writes(&CorsBlacklist::CreatedBy, "omitempty,max=255"),
        }};
    return model;
  }
};

// The minimum of 1 matters for both numbers: a limit of 0 would refuse even the first request of a
// window. Neither has an upper bound here; the counting code caps very long windows itself.
struct UpsertRateLimitRequest {
  RateLimitSetting record;  // the stored fields it writes

  static const json::RequestModel<UpsertRateLimitRequest, RateLimitSetting>& model() {
    using R = UpsertRateLimitRequest;
    using S = RateLimitSetting;
    static const json::RequestModel<R, S> model{
        "UpsertRateLimitRequest",
        &R::record,
        {
            json::writes(&RateLimitSetting::Name, "required,max=100"),
            json::writes(&RateLimitSetting::Description, "omitempty,max=255"),
            json::writes(&RateLimitSetting::MaxRequests, "required,min=1"),
            json::writes(&RateLimitSetting::WindowSeconds, "required,min=1"),
            json::writes(&RateLimitSetting::IsActive),
            json::writes(&RateLimitSetting::UpdatedBy, "omitempty,max=255"),
        }};
    return model;
  }
};

}  // namespace velbrook::app::policy
