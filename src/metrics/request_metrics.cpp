/*
 * Creates the counters and histograms up front, then picks and updates one set for each request
 * that has run. The constructor makes the fallback sets and addRoutes() those of routes and
 * probes; the handler from recorder() finds the right one through figuresOf(). The sets point into
 * the registry and the handler holds this object's address, so both must outlive serving.
 */
#include "metrics/request_metrics.hpp"

#include <chrono>

#include "web/path.hpp"

namespace velbrook::metrics {

namespace {

// "OTHER" must stay last: unmatched_ is filled in this order, and figuresOf() falls back to its
// last entry.
constexpr const char* kMethods[] = {"GET",    "HEAD",    "POST",  "PUT",
                                    "DELETE", "OPTIONS", "PATCH", "OTHER"};
constexpr const char* kProbeMethods[] = {"GET", "HEAD"};

}  // namespace

RequestMetrics::RequestMetrics(Registry& registry)
    : registry_(registry),
      requests_(
          registry.counters("velbrook_http_requests_total",
                            "Requests answered, by route pattern, method and status class.")) {
  for (const char* method : kMethods)
    unmatched_.emplace_back(method, make(method, "unmatched"));
}

RequestMetrics::Figures RequestMetrics::make(const std::string& method, const std::string& route) {
  Figures figures;
  for (int i = 0; i < 5; ++i) {
    figures.byClass[i] = &requests_.Add(
        {{"route", route}, {"method", method}, {"status_class", std::to_string(i + 1) + "xx"}});
  }
  figures.latency = &registry_.histogram("velbrook_http_request_duration_seconds",
                                         "Time from a request's parse to its answer, in seconds.",
                                         {{"route", route}, {"method", method}}, kLatencyBounds);
  return figures;
}

void RequestMetrics::addRoutes(const web::Engine& engine) {
  // The order matters: figuresOf() uses a request's route index as the position in routes_.
  for (const web::RouteInfo& route : engine.routes())
    routes_.push_back(make(route.method, web::templatedPath(route.pattern)));
  for (const std::string& path : engine.probePaths()) {
    for (const char* method : kProbeMethods)
      probes_.push_back({method, path, make(method, path)});
  }
}

const RequestMetrics::Figures& RequestMetrics::figuresOf(const web::Context& ctx) const {
  if (auto index = ctx.routeIndex(); index && *index < routes_.size()) return routes_[*index];
  const std::string& method = ctx.method();
  for (const Probe& probe : probes_) {
    if (probe.path == ctx.fullPath() && probe.method == method) return probe.figures;
  }
  // Neither a route nor a probe matched: a GET gets the "unmatched" set for GET, a method not
  // listed in kMethods the one for "OTHER".
  for (const auto& [known, figures] : unmatched_) {
    if (known == method) return figures;
  }
  return unmatched_.back().second;
}

web::Handler RequestMetrics::recorder() {
  return [this](web::Context& ctx) {
    auto started = std::chrono::steady_clock::now();
    // An exception that leaves next() skips all the recording below.
    ctx.next();
    const Figures& figures = figuresOf(ctx);
    int statusClass = ctx.status() / 100;
    // Status 404 gives class 4 and so index 3, "4xx". A status outside 100 to 599 is not counted,
    // but its latency is still observed.
    if (statusClass >= 1 && statusClass <= 5) figures.byClass[statusClass - 1]->Increment();
    figures.latency->observe(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  };
}

}  // namespace velbrook::metrics
