#pragma once

// The request policy's stored rows: the CORS allow and block lists and the rate-limit rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>
#include "core/error.hpp"

#include "db/model.hpp"
#include "db/session.hpp"

namespace velbrook::app::policy {

struct CorsWhitelist : db::RecordBase {
  std::string Origin;
  std::string Description;
  bool IsActive = false;
  std::string CreatedBy;

  static const db::Model<CorsWhitelist>& model();
};
BOOST_DESCRIBE_STRUCT(CorsWhitelist, (db::RecordBase), (Origin, Description, IsActive, CreatedBy))

struct CorsBlacklist : db::RecordBase {
  std::string Origin;
  std::string Reason;
  bool IsActive = false;
  std::string CreatedBy;

  static const db::Model<CorsBlacklist>& model();
};
BOOST_DESCRIBE_STRUCT(CorsBlacklist, (db::RecordBase), (Origin, Reason, IsActive, CreatedBy))

struct RateLimitSetting : db::RecordBase {
  std::string Name;
  std::string Description;
  std::int64_t MaxRequests = 0;
  std::int64_t WindowSeconds = 0;
  bool IsActive = false;
  std::string UpdatedBy;

  static const db::Model<RateLimitSetting>& model();
};
BOOST_DESCRIBE_STRUCT(RateLimitSetting, (db::RecordBase),
                      (Name, Description, MaxRequests, WindowSeconds, IsActive, UpdatedBy))

enum class OriginListing { Blocked, Whitelisted, NotListed };

// What counting takes of a stored rate-limit rule.
struct RateLimitRule {
  std::string Name;
  std::int64_t MaxRequests = 0;
  std::int64_t WindowSeconds = 0;
};

// The active rule named `name`, else the active rule named `fallback`, else none; one round trip.
core::Result<std::optional<RateLimitRule>> findRateLimitRule(db::Session& session,
                                                             std::string_view name,
                                                             std::string_view fallback);

// What the policy reads for a request with an Origin.
struct PolicyLookup {
  // How the active rows of both lists name the origin; a block-list row outranks an allow-list
  // row.
  OriginListing listing = OriginListing::NotListed;
  // As findRateLimitRule finds it.
  std::optional<RateLimitRule> rule;
};

// The origin's listing and the rate-limit rule together, in one round trip.
core::Result<PolicyLookup> findPolicy(db::Session& session, const std::string& origin,
                                      std::string_view ruleName, std::string_view fallback);

}  // namespace velbrook::app::policy
