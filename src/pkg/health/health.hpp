#pragma once

// Probes for load balancers and orchestrators. They are entered as engine probes, not routes:
// no CORS or rate-limit lookups, and no place in the API description.

#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::health {

// GET /healthz: 200 {"status":"ok"} while the process serves; touches nothing else.
void Healthz(web::Context& ctx);

// GET /readyz: 200 {"database":"ok","status":"ok"} when a pooled database connection answers a
// ping within 2 s, else 503 {"database":"unavailable","status":"unavailable"}.
void Readyz(db::Database& database, web::Context& ctx);

}  // namespace velbrook::health
