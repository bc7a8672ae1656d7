#pragma once

#include "app/policy/counting/counters.hpp"
#include "app/policy/counting/refusals.hpp"
#include "db/database.hpp"
#include "metrics/registry.hpp"
#include "pkg/mailer/mailer.hpp"
#include "web/engine.hpp"

namespace velbrook::routes {

// What /metrics shows of the service's parts besides its requests: database statements
// (count, failures, latency), the pool's connections in use, idle and awaited, the worker queue's
// depth and "server is busy" refusals, the request policy's refusals, mails sent and failed,
// Redis fall-backs and the process's own figures. Statements are recorded as they run; the rest
// is read from its part when scraped. Once, before serving; every part must outlive `registry`'s
// scrapes.
void addServiceMetrics(metrics::Registry& registry, db::Database& database,
                       const web::Engine& engine, const mailer::Mailer& mailer,
                       const app::policy::RateLimitCounters& counters,
                       const app::policy::Refusals& refusals);

}  // namespace velbrook::routes
