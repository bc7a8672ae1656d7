#pragma once

// The bodies of the policy administration handlers, each declared with the stored field it
// writes.

#include <cstdint>
#include <string>

#include "app/policy/models/policy.hpp"
#include "json/request.hpp"

namespace velbrook::app::policy {

struct UpsertCorsWhitelistRequest {
  std::string Origin;
  std::string Description;
  bool IsActive = false;
  std::string CreatedBy;

  static const json::RequestModel<UpsertCorsWhitelistRequest, CorsWhitelist>& model() {
    using R = UpsertCorsWhitelistRequest;
    using json::field;
    static const json::RequestModel<R, CorsWhitelist> model{
        "UpsertCorsWhitelistRequest",
        {
            field("origin", "Origin", &R::Origin, "required,max=255").into(&CorsWhitelist::Origin),
            field("description", "Description", &R::Description, "omitempty,max=255")
                .into(&CorsWhitelist::Description),
            field("is_active", "IsActive", &R::IsActive).into(&CorsWhitelist::IsActive),
            field("created_by", "CreatedBy", &R::CreatedBy, "omitempty,max=255")
                .into(&CorsWhitelist::CreatedBy),
        }};
    return model;
  }
};

struct UpsertCorsBlacklistRequest {
  std::string Origin;
  std::string Reason;
  bool IsActive = false;
  std::string CreatedBy;

  static const json::RequestModel<UpsertCorsBlacklistRequest, CorsBlacklist>& model() {
    using R = UpsertCorsBlacklistRequest;
    using json::field;
    static const json::RequestModel<R, CorsBlacklist> model{
        "UpsertCorsBlacklistRequest",
        {
            field("origin", "Origin", &R::Origin, "required,max=255").into(&CorsBlacklist::Origin),
            field("reason", "Reason", &R::Reason, "omitempty,max=255").into(&CorsBlacklist::Reason),
            field("is_active", "IsActive", &R::IsActive).into(&CorsBlacklist::IsActive),
            field("created_by", "CreatedBy", &R::CreatedBy, "omitempty,max=255")
                .into(&CorsBlacklist::CreatedBy),
        }};
    return model;
  }
};

struct UpsertRateLimitRequest {
  std::string Name;
  std::string Description;
  std::int64_t MaxRequests = 0;
  std::int64_t WindowSeconds = 0;
  bool IsActive = false;
  std::string UpdatedBy;

  static const json::RequestModel<UpsertRateLimitRequest, RateLimitSetting>& model() {
    using R = UpsertRateLimitRequest;
    using S = RateLimitSetting;
    using json::field;
    static const json::RequestModel<R, S> model{
        "UpsertRateLimitRequest",
        {
            field("name", "Name", &R::Name, "required,max=100").into(&S::Name),
            field("description", "Description", &R::Description, "omitempty,max=255")
                .into(&S::Description),
            field("max_requests", "MaxRequests", &R::MaxRequests, "required,min=1")
                .into(&S::MaxRequests),
            field("window_seconds", "WindowSeconds", &R::WindowSeconds, "required,min=1")
                .into(&S::WindowSeconds),
            field("is_active", "IsActive", &R::IsActive).into(&S::IsActive),
            field("updated_by", "UpdatedBy", &R::UpdatedBy, "omitempty,max=255")
                .into(&S::UpdatedBy),
        }};
    return model;
  }
};

}  // namespace velbrook::app::policy
