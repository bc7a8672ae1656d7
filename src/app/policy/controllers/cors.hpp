#pragma once

#include "app/policy/counting/refusals.hpp"
#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::app::policy {

// The database-driven CORS policy: an active block-list row refuses the origin (403), an active
// allow-list row marks it trusted ("origin_whitelisted", which the rate limiter honours), and
// every origin that is not blocked gets the CORS headers; a preflight is answered 204 here.
// Lookups that fail let the request pass (fail open). CORS_DEBUG is read once, now.
// Each refusal is counted in `refusals`.
web::Handler DynamicCORS(db::Database& database, Refusals& refusals);

}  // namespace velbrook::app::policy
