#pragma once

#include <string>

#include "metrics/registry.hpp"
#include "web/client_ip.hpp"
#include "web/context.hpp"

namespace velbrook::metrics {

// Who may read the figures: with a token, only requests bearing it as "Authorization: Bearer
// <token>"; without one, only peers on the loopback addresses.
struct ScrapeAccess {
  std::string token;
};

// METRICS_TOKEN, read once, now.
ScrapeAccess scrapeAccessFromEnv();

// Answers with every figure of `registry` in the Prometheus text format 0.0.4; anyone else than
// `access` allows gets the same 404 as a path nothing serves, so the figures' existence is not
// shown to them either.
web::Handler scrape(const Registry& registry, ScrapeAccess access);

}  // namespace velbrook::metrics
